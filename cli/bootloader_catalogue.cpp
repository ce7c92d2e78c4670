#include "cli/bootloader_catalogue.h"

#include <filesystem>
#include <string>

#include "cli/exit_codes.h"
#include "settings/settings_storage.h"

namespace korvane::cli {

using catalogue::Entry;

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

// The first folder whose index can be read; err says why there is none.
std::optional<FoundCatalogue> FindCatalogue(const std::vector<std::string>& folders, std::FILE* err) {
    for (const std::string& folder : folders) {
        std::string text;
        if (!ReadSettingsFile(folder + "/" + std::string(catalogue::IndexFileName), text)) continue;
        if (auto index = catalogue::ParseIndex(text)) return FoundCatalogue{folder, std::move(*index)};
        std::fprintf(err, "korvane-cli: the bootloader catalogue in %s has a damaged %s\n", folder.c_str(),
                     std::string(catalogue::IndexFileName).c_str());
        return std::nullopt;
    }
    std::fprintf(err,
                 "korvane-cli: no bootloader catalogue (looked in %s): it is built with the programs only where "
                 "gpasm (package gputils) is installed\n",
                 Joined(folders, " and ").c_str());
    return std::nullopt;
}

std::string RateList(const std::vector<std::uint32_t>& rates) {
    std::vector<std::string> texts;
    for (const std::uint32_t rate : rates) texts.push_back(std::to_string(rate));
    return Joined(texts, " or ");
}

}  // namespace

std::vector<std::string> CatalogueFolderCandidates(const std::string& programFolder) {
    const std::filesystem::path folder = programFolder.empty() ? "." : programFolder;
    return {(folder / "firmware").lexically_normal().string(),
            (folder / KORVANE_FIRMWARE_RELATIVE_DIR).lexically_normal().string()};
}

BootloaderChoice ChooseBootloader(const std::string& chipText, const std::string& crystalText,
                                  const std::string& rateText, catalogue::Supply supply) {
    const catalogue::Chip* chip = catalogue::FindChip(chipText);
    if (chip == nullptr)
        return {std::nullopt, "unknown chip '" + chipText + "': the catalogue has " + catalogue::ChipChoices()};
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
    const auto rate = static_cast<std::uint32_t>(std::stoul(rateText));
    const catalogue::UsartSetting usart = catalogue::UsartFor(*crystal, rate, chip->family);
    if (!usart.workable)
        return {std::nullopt, "a " + catalogue::CrystalName(*crystal) + " crystal makes " + rateText + " baud " +
                                  catalogue::PercentText(usart.errorPercent) + " off (" +
                                  std::to_string(usart.madeRate) +
                                  " baud), more than the 2 % the link allows; the nearest rates that work with it: " +
                                  RateList(catalogue::NearestWorkableRates(*crystal, rate, chip->family))};
    if (!usart.receivable)
        return {std::nullopt, "a " + catalogue::CrystalName(*crystal) + " crystal gives the bootloader " +
                                  std::to_string(10ULL * *crystal / (4ULL * rate)) + " instruction cycles a byte at " +
                                  rateText + " baud, fewer than the " +
                                  std::to_string(catalogue::ReceiveCyclesPerByte) +
                                  " it needs; the nearest rates that work with it: " +
                                  RateList(catalogue::NearestWorkableRates(*crystal, rate, chip->family))};
    return {Entry{chip, *crystal, rate, supply}, ""};
}

int ListBootloaders(const std::vector<std::string>& folders, std::optional<catalogue::Supply> supply, std::FILE* out,
                    std::FILE* err) {
    const std::optional<FoundCatalogue> found = FindCatalogue(folders, err);
    if (!found) return FileProblem;
    std::fprintf(out, "Bootloaders in %s:\n", found->folder.c_str());
    std::fprintf(out, "%-8s  %-6s  %-10s  %5s  %11s  %16s  %s\n", "chip", "supply", "crystal", "rate", "USART error",
                 "bootloader words", "words left to the program");
    for (const Entry& entry : catalogue::Entries()) {
        if (supply && entry.supply != *supply) continue;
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
        std::fprintf(
            out, "%-8s  %-6s  %-10s  %5u  %11s  %16s  %s\n", std::string(entry.chip->name).c_str(),
            std::string(catalogue::SupplyText(entry.supply)).c_str(), catalogue::CrystalName(entry.crystalHz).c_str(),
            static_cast<unsigned>(entry.rate),
            catalogue::PercentText(catalogue::UsartFor(entry.crystalHz, entry.rate, entry.chip->family).errorPercent)
                .c_str(),
            words.c_str(), left.c_str());
    }
    return Programmed;
}

int WriteBootloader(const std::vector<std::string>& folders, const Entry& entry, const std::string& output,
                    std::FILE* out, std::FILE* err) {
    const std::optional<FoundCatalogue> found = FindCatalogue(folders, err);
    if (!found) return FileProblem;
    const std::string source = found->folder + "/" + catalogue::FileNameOf(entry);
    std::string content;
    if (!found->index.contains(catalogue::FileNameOf(entry)) || !ReadSettingsFile(source, content)) {
        std::fprintf(err, "korvane-cli: the bootloader catalogue in %s lacks %s\n", found->folder.c_str(),
                     catalogue::FileNameOf(entry).c_str());
        return FileProblem;
    }
    SettingsRewrite rewrite(output);
    if (!rewrite.Opened() || !rewrite.Replace(content, {})) {
        std::fprintf(err,
                     "korvane-cli: cannot write %s: only a regular file is replaced, one that can be read and "
                     "written, of at most 1 MiB\n",
                     output.c_str());
        return FileProblem;
    }
    std::fprintf(out, "%s: the bootloader for the %s at %s with a %s crystal at %u baud (%s)\n", output.c_str(),
                 std::string(entry.chip->name).c_str(), std::string(catalogue::SupplyText(entry.supply)).c_str(),
                 catalogue::CrystalName(entry.crystalHz).c_str(), static_cast<unsigned>(entry.rate), source.c_str());
    return Programmed;
}

}  // namespace korvane::cli
