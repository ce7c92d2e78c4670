#include "catalogue/catalogue.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace korvane::catalogue {

namespace {

constexpr std::string_view IndexHeader =
    "file\tchip\tfamily\tsupply_volts\toscillator\tclock_hz\trate\tusart_error_percent\tbootloader_first_word\t"
    "bootloader_words";

std::vector<std::string_view> FieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
    if (text.starts_with("0x")) text.remove_prefix(2);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::vector<Entry> Entries() {
    std::vector<Entry> entries;
    for (const Chip& chip : chips::Chips()) {
        if (!chip.leftOutOfCatalogue.empty()) continue;
        for (const Supply supply : Supplies()) {
            for (const std::uint32_t crystal : Crystals())
                for (const std::uint32_t rate : Rates())
                    if (CrystalAllowed(chip.family, crystal, supply) &&
                        UsartFor(crystal, rate, chip.family).Buildable())
                        entries.push_back({&chip, crystal, rate, supply});
            for (const std::uint32_t clock : chip.Facts().internalClocks)
                for (const std::uint32_t rate : Rates())
                    if (UsartFor(clock, rate, chip.family).Buildable())
                        entries.push_back({&chip, clock, rate, supply, true});
        }
    }
    return entries;
}

std::vector<Entry> BuiltEntries(const std::function<bool(std::string_view source)>& sourceThere) {
    std::vector<Entry> entries;
    for (const Entry& entry : Entries())
        if (sourceThere(entry.chip->Facts().bootloaderSource)) entries.push_back(entry);
    return entries;
}

std::vector<Entry> BuiltEntries(const std::string& firmwareFolder) {
    return BuiltEntries([&](std::string_view source) {
        std::error_code ec;
        return std::filesystem::is_regular_file(std::filesystem::path(firmwareFolder) / source, ec);
    });
}

std::string ClockName(const Entry& entry) {
    return (entry.internalOscillator ? "internal" : "") + CrystalName(entry.crystalHz);
}

std::string ClockText(const Entry& entry) {
    return entry.internalOscillator ? "the internal oscillator at " + CrystalName(entry.crystalHz)
                                    : "a " + CrystalName(entry.crystalHz) + " crystal";
}

std::string FileNameOf(const Entry& entry) {
    return "korvane-bootloader-" + std::string(entry.chip->name) + "-" + ClockName(entry) + "-" +
           std::to_string(entry.rate) + "-" + std::string(SupplyName(entry.supply)) + ".hex";
}

std::string IndexText(const std::vector<std::pair<Entry, BuiltBootloader>>& built) {
    std::string text = std::string(IndexHeader) + "\n";
    for (const auto& [entry, bootloader] : built) {
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, "\t%u\t%u\t%.2f\t0x%04X\t%u", static_cast<unsigned>(entry.crystalHz),
                      static_cast<unsigned>(entry.rate),
                      UsartFor(entry.crystalHz, entry.rate, entry.chip->family).errorPercent,
                      static_cast<unsigned>(bootloader.firstWord), static_cast<unsigned>(bootloader.words));
        text += FileNameOf(entry) + "\t" + std::string(entry.chip->name) + "\t" +
                std::string(entry.chip->Facts().name) + "\t" + std::string(SupplyVolts(entry.supply)) + "\t" +
                (entry.internalOscillator ? "internal" : "crystal") + numbers + "\n";
    }
    return text;
}

std::optional<CatalogueIndex> ParseIndex(std::string_view text) {
    CatalogueIndex index;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (header) {
            if (line != IndexHeader) return std::nullopt;
            header = false;
            continue;
        }
        const std::vector<std::string_view> fields = FieldsOf(line);
        BuiltBootloader bootloader;
        if (fields.size() != 10 || !ParseNumber(fields[8], bootloader.firstWord, 16) ||
            !ParseNumber(fields[9], bootloader.words))
            return std::nullopt;
        index.emplace(std::string(fields[0]), bootloader);
    }
    if (header) return std::nullopt;
    return index;
}

}  // namespace korvane::catalogue
