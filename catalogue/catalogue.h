// The bootloader catalogue: one HEX file for every chip, supply, crystal the
// chip allows at that supply and workable rate, all in one folder with an
// index of what each file holds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/clocks.h"
#include "catalogue/supplies.h"
#include "chips/chips.h"

namespace korvane::catalogue {

struct Entry {
    const Chip* chip = nullptr;
    std::uint32_t crystalHz = 0;
    std::uint32_t rate = 0;
    Supply supply = Supply::FiveVolts;
    // Clocked by the chip's internal oscillator at crystalHz, no crystal.
    bool internalOscillator = false;
};

// "20MHz", "11.0592MHz" for a crystal; "internal16MHz" for the internal
// oscillator, as in the files' names.
std::string ClockName(const Entry& entry);
// "a 20MHz crystal", "the internal oscillator at 16MHz", as in texts.
std::string ClockText(const Entry& entry);

// Every chip at every supply with every crystal it allows there at every
// workable rate, then (where the family has one) its internal oscillator's
// clocks at every workable rate, in the tables' order; the chips the table
// leaves out of the catalogue (chips::Chip::leftOutOfCatalogue) have none.
std::vector<Entry> Entries();

// The entries the catalogue builds: those of the families whose bootloader
// source (chips::Family::bootloaderSource) is there, as sourceThere says of
// its name; a family whose source is yet to come is left out whole.
std::vector<Entry> BuiltEntries(const std::function<bool(std::string_view source)>& sourceThere);
// The same for the sources in firmwareFolder.
std::vector<Entry> BuiltEntries(const std::string& firmwareFolder);

// "korvane-bootloader-16F887-20MHz-19200-5V.hex",
// "korvane-bootloader-16F887-8MHz-19200-3.3V.hex",
// "korvane-bootloader-16F1825-internal16MHz-57600-5V.hex".
std::string FileNameOf(const Entry& entry);

// The folder's index, "index.tsv": a header line, then one line per file,
// its fields separated by tabs.
inline constexpr std::string_view IndexFileName = "index.tsv";

// What the build measured in one bootloader's HEX file.
struct BuiltBootloader {
    std::uint16_t firstWord = 0;  // its lowest program word above the reset words 0-3
    std::uint16_t words = 0;      // program words it occupies above the reset words
};

using CatalogueIndex = std::map<std::string, BuiltBootloader, std::less<>>;  // by file name

std::string IndexText(const std::vector<std::pair<Entry, BuiltBootloader>>& built);
// Nothing when the text is not such an index.
std::optional<CatalogueIndex> ParseIndex(std::string_view text);

}  // namespace korvane::catalogue
