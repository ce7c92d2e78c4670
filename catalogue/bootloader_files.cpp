#include "catalogue/bootloader_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/windows_paths.h"
#include "settings/settings_storage.h"

namespace korvane::catalogue {

namespace {

struct FoundCatalogue {
    std::string folder;
    catalogue::CatalogueIndex index;
};

std::string Joined(const std::vector<std::string>& items, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? last : ", ";
        text += items[i];
    }
    return text;
}

#ifdef _WIN32
constexpr char Separator = '\\';

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(ForFileCalls(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The Windows package holds the catalogue in its "firmware" folder, beside
// the program: it is missing when only the program was copied elsewhere.
constexpr const char* NoCatalogueFolder = "the firmware folder that comes with korvane-cli.exe belongs beside it";
#else
constexpr char Separator = '/';

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

constexpr const char* NoCatalogueFolder =
    "it is built with the programs only where gpasm (package gputils) is installed";
#endif

std::string InFolder(const std::string& folder, const std::string& name) { return folder + Separator + name; }

// The first folder whose index can be read; error says why there is none.
std::optional<FoundCatalogue> FindCatalogue(const std::vector<std::string>& folders, std::string& error) {
    const std::string index(catalogue::IndexFileName);
    for (const std::string& folder : folders) {
        std::string text;
        if (!ReadSettingsFile(InFolder(folder, index), text)) continue;
        if (auto parsed = catalogue::ParseIndex(text)) return FoundCatalogue{folder, std::move(*parsed)};
        error = "the bootloader catalogue in " + folder + " has a damaged " + index;
        return std::nullopt;
    }
    for (const std::string& folder : folders) {
        if (!IsFolder(folder)) continue;
        error = "no bootloader catalogue: the folder " + folder + " holds no " + index + " that can be read";
        return std::nullopt;
    }
    error = "no bootloader catalogue (looked in " + Joined(folders, " and ") + "): " + NoCatalogueFolder;
    return std::nullopt;
}

std::string RateList(const std::vector<std::uint32_t>& rates) {
    std::vector<std::string> texts;
    for (const std::uint32_t rate : rates) texts.push_back(std::to_string(rate));
    return Joined(texts, " or ");
}

constexpr std::string_view InternalWord = "internal";

bool StartsWithInternal(std::string_view text) {
    return text.size() >= InternalWord.size() &&
           std::equal(InternalWord.begin(), InternalWord.end(), text.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// The entry at the rate asked for, or why the clock cannot take it.
BootloaderChoice ChooseRate(Entry entry, const std::string& rateText) {
    const chips::Chip* chip = entry.chip;
    const std::uint32_t clock = entry.crystalHz;
    const auto rate = static_cast<std::uint32_t>(std::stoul(rateText));
    const std::string clockText = catalogue::ClockText(entry);
    const std::string nearest = "; the nearest rates that work with it: " +
                                RateList(catalogue::NearestWorkableRates(clock, rate, chip->family));
    const catalogue::UsartSetting usart = catalogue::UsartFor(clock, rate, chip->family);
    if (!usart.rateAllowed)
        return {std::nullopt, "the " + std::string(chip->name) + "'s bootloader is built for rates up to " +
                                  std::to_string(chip->Facts().fastestRate) + " baud, not " + rateText + " (with " +
                                  clockText + ")" + nearest};
    if (!usart.workable)
        return {std::nullopt, clockText + " makes " + rateText + " baud " + catalogue::PercentText(usart.errorPercent) +
                                  " off (" + std::to_string(usart.madeRate) +
                                  " baud), more than the 2 % the link allows" + nearest};
    if (!usart.receivable)
        return {std::nullopt, clockText + " gives the bootloader " + std::to_string(10ULL * clock / (4ULL * rate)) +
                                  " instruction cycles a byte at " + rateText + " baud, fewer than the " +
                                  std::to_string(chip->Facts().receiveCyclesPerByte) + " it needs" + nearest};
    entry.rate = rate;
    return {entry, ""};
}

}  // namespace

std::vector<std::string> CatalogueFolderCandidates(const std::string& programFolder) {
#ifdef _WIN32
    // Through the wide interface: the folder is UTF-8, not the ANSI code page.
    const std::filesystem::path folder = programFolder.empty() ? L"." : WideFromUtf8(programFolder);
    auto text = [](const std::filesystem::path& path) { return Utf8FromWide(path.lexically_normal().wstring()); };
#else
    const std::filesystem::path folder = programFolder.empty() ? "." : programFolder;
    auto text = [](const std::filesystem::path& path) { return path.lexically_normal().string(); };
#endif
    return {text(folder / "firmware"), text(folder / KORVANE_FIRMWARE_RELATIVE_DIR)};
}

BootloaderChoice ChooseBootloader(const std::string& chipText, const std::string& crystalText,
                                  const std::string& rateText, catalogue::Supply supply) {
    const chips::Chip* chip = chips::FindChip(chipText);
    if (chip == nullptr)
        return {std::nullopt, "unknown chip '" + chipText + "': the catalogue has " + chips::ChipChoices()};
    if (!chip->leftOutOfCatalogue.empty())
        return {std::nullopt, "no bootloader for the " + std::string(chip->name) +
                                  " in the catalogue: " + std::string(chip->leftOutOfCatalogue)};
    const std::span<const std::uint32_t> internal = chip->Facts().internalClocks;
    if (StartsWithInternal(crystalText)) {
        const std::string clockText = crystalText.substr(InternalWord.size());
        const std::optional<std::uint32_t> clock =
            clockText.empty() ? std::optional<std::uint32_t>(internal.empty() ? 0 : internal.front())
                              : catalogue::ParseFrequency(clockText);
        std::vector<std::string> clocks;
        for (const std::uint32_t c : internal) clocks.push_back("internal" + catalogue::CrystalName(c));
        if (clocks.empty())
            return {std::nullopt, "no bootloader for the " + std::string(chip->name) +
                                      " on its internal oscillator: the catalogue has it with a crystal only"};
        if (!clock || std::find(internal.begin(), internal.end(), *clock) == internal.end())
            return {std::nullopt, "no bootloader for the " + std::string(chip->name) +
                                      " on the internal oscillator at '" + clockText + "': the catalogue has " +
                                      Joined(clocks, " or ") + " (internal alone is " + clocks.front() + ")"};
        const catalogue::Entry entry{chip, *clock, 0, supply, true};
        return ChooseRate(entry, rateText);
    }
    const std::optional<std::uint32_t> crystal = catalogue::ParseFrequency(crystalText);
    if (!crystal)
        return {std::nullopt, "--crystal takes a frequency in Hz or MHz, such as 20000000, 20MHz or 11.0592MHz, not '" +
                                  crystalText + "'"};
    if (!catalogue::IsCatalogueCrystal(*crystal))
        return {std::nullopt, "no bootloader for a " + catalogue::CrystalName(*crystal) +
                                  " crystal: the catalogue has " + catalogue::CrystalChoices()};
    if (!catalogue::CrystalAllowed(chip->family, *crystal, supply)) {
        std::vector<std::string> allowed;
        for (const std::uint32_t c : catalogue::Crystals())
            if (catalogue::CrystalAllowed(chip->family, c, supply)) allowed.push_back(catalogue::CrystalName(c));
        const std::string part = catalogue::LowVoltagePart(*chip, supply);
        return {std::nullopt,
                "no bootloader for the " + std::string(chip->name) + " with a " + catalogue::CrystalName(*crystal) +
                    " crystal at " + std::string(catalogue::SupplyText(supply)) + ": at " +
                    std::string(catalogue::SupplyText(supply)) + " its datasheet allows crystals up to " +
                    catalogue::CrystalName(catalogue::FastestCrystal(chip->family, supply)) +
                    (part.empty() ? std::string()
                                  : " (the " + part + "; the PIC" + std::string(chip->name) + " needs 4.0 V or more)") +
                    "; the catalogue has " + Joined(allowed, " or ")};
    }
    return ChooseRate(Entry{chip, *crystal, 0, supply}, rateText);
}

std::optional<std::string> BootloaderTable(const std::vector<std::string>& folders,
                                           std::optional<catalogue::Supply> supply, std::string& error) {
    const std::optional<FoundCatalogue> found = FindCatalogue(folders, error);
    if (!found) return std::nullopt;
    std::string table = "Bootloaders in " + found->folder + ":\n";
    char line[512];
    std::snprintf(line, sizeof line, "%-8s  %-15s  %-6s  %-13s  %6s  %11s  %16s  %s\n", "chip", "family", "supply",
                  "clock", "rate", "USART error", "bootloader words", "words left to the program");
    table += line;
    // A family the catalogue holds no file of is named once, after the table,
    // not in a line for each file it would have.
    std::set<chips::ChipFamily> held;
    for (const Entry& entry : catalogue::Entries())
        if (found->index.contains(catalogue::FileNameOf(entry))) held.insert(entry.chip->family);
    std::vector<std::string> missing;
    for (const Chip& chip : chips::Chips())
        if (!held.contains(chip.family) && chip.leftOutOfCatalogue.empty()) missing.emplace_back(chip.name);
    for (const Entry& entry : catalogue::Entries()) {
        if (supply && entry.supply != *supply) continue;
        if (!held.contains(entry.chip->family)) continue;
        const auto built = found->index.find(catalogue::FileNameOf(entry));
        std::string words = "not built";
        std::string left;
        if (built != found->index.end()) {
            char text[64];
            words = std::to_string(built->second.words);
            std::snprintf(text, sizeof text, "%u (%.1f %%)", static_cast<unsigned>(built->second.firstWord),
                          100.0 * built->second.firstWord / entry.chip->programWords);
            // A file that reaches past the chip's program memory is not a bootloader for it.
            left = built->second.firstWord + built->second.words > entry.chip->programWords
                       ? "none: it does not fit the chip's program memory"
                       : text;
        }
        std::snprintf(
            line, sizeof line, "%-8s  %-15s  %-6s  %-13s  %6u  %11s  %16s  %s\n", std::string(entry.chip->name).c_str(),
            std::string(entry.chip->Facts().name).c_str(), std::string(catalogue::SupplyText(entry.supply)).c_str(),
            catalogue::ClockName(entry).c_str(), static_cast<unsigned>(entry.rate),
            catalogue::PercentText(catalogue::UsartFor(entry.crystalHz, entry.rate, entry.chip->family).errorPercent)
                .c_str(),
            words.c_str(), left.c_str());
        table += line;
    }
    if (!missing.empty()) table += "No bootloaders in this catalogue for the " + Joined(missing, " and ") + "\n";
    for (const Chip& chip : chips::Chips())
        if (!chip.leftOutOfCatalogue.empty())
            table +=
                "No bootloader for the " + std::string(chip.name) + ": " + std::string(chip.leftOutOfCatalogue) + "\n";
    return table;
}

std::optional<std::string> WriteBootloader(const std::vector<std::string>& folders, const Entry& entry,
                                           const std::string& output, std::string& error) {
    const std::optional<FoundCatalogue> found = FindCatalogue(folders, error);
    if (!found) return std::nullopt;
    const std::string source = InFolder(found->folder, catalogue::FileNameOf(entry));
    std::string content;
    if (!found->index.contains(catalogue::FileNameOf(entry)) || !ReadSettingsFile(source, content)) {
        error = "the bootloader catalogue in " + found->folder + " lacks " + catalogue::FileNameOf(entry);
        return std::nullopt;
    }
    // A name that ends in a separator names a folder, one that may not be
    // there yet: refused as an existing folder is.
    const bool namesAFolder = !output.empty() && IsPathSeparator(output.back());
    SettingsRewrite rewrite(output);
    if (namesAFolder || !rewrite.Opened() || !rewrite.Replace(content, {})) {
        error = "cannot write " + output +
                ": only a regular file is replaced, one that can be read and written, of at most 1 MiB";
        return std::nullopt;
    }
    return output + ": the bootloader for the " + std::string(entry.chip->name) + " at " +
           std::string(catalogue::SupplyText(entry.supply)) + " with " + catalogue::ClockText(entry) + " at " +
           std::to_string(entry.rate) + " baud (" + source + ")\n";
}

}  // namespace korvane::catalogue
