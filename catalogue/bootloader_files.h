// --bootloader: the bootloader HEX files that come with korvane-cli, one for
// each chip, supply, crystal and workable rate, and their table. What there
// is to show comes back as text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace korvane::catalogue {

// Where the catalogue is looked for, in this order: "firmware" beside the
// program (the Windows package), then the data folder relative to the
// program ("../share/korvane/firmware" from "bin", as installed, and as in
// the build tree, where the build puts the catalogue it assembles).
std::vector<std::string> CatalogueFolderCandidates(const std::string& programFolder);

// The chip, crystal, rate and supply a user asked for, or why there is no such
// bootloader: an unknown chip lists the known ones, a crystal outside the
// catalogue the catalogue's crystals, a crystal faster than the chip allows
// at the supply the fastest it allows and the crystals of the catalogue up to
// it, a rate the crystal can't make within 2 % how far off it is and the
// nearest rates that work. crystal "internal16MHz", "internal32MHz" (any
// case; "internal" alone is the first of the family's internal clocks)
// takes the internal oscillator of an enhanced chip; a chip the table
// leaves out of the catalogue is refused with the table's reason.
struct BootloaderChoice {
    std::optional<catalogue::Entry> entry;
    std::string error;
};
BootloaderChoice ChooseBootloader(const std::string& chip, const std::string& crystal, const std::string& rate,
                                  catalogue::Supply supply);

// --bootloader list: the table of the catalogue found first in folders
// (only the lines of one supply when it is given); nothing, with error
// saying why, when there is none that can be read.
std::optional<std::string> BootloaderTable(const std::vector<std::string>& folders,
                                           std::optional<catalogue::Supply> supply, std::string& error);

// --bootloader CHIP ... --output FILE: the entry's file copied to output,
// and the line that says so; nothing, with error saying why, when it can't
// be. Only a regular file (or a link the user owns to one) is replaced, in
// one step; anything else at output is refused and left as it is.
std::optional<std::string> WriteBootloader(const std::vector<std::string>& folders, const catalogue::Entry& entry,
                                           const std::string& output, std::string& error);

}  // namespace korvane::catalogue
