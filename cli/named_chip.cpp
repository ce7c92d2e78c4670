#include "cli/named_chip.h"

#include "settings/settings_file.h"

namespace korvane::cli {

NamedChip ChipNamedFor(const std::optional<std::string>& option, const std::string& settingsPath) {
    if (option) {
        if (const chips::Chip* chip = chips::FindChip(*option)) return {chip, {}};
        return {nullptr, "unknown chip '" + *option + "': the catalogue has " + chips::ChipChoices()};
    }
    const std::string named = LoadTargetChip(settingsPath);
    if (named.empty()) return {};
    if (const chips::Chip* chip = chips::FindChip(named)) return {chip, {}};
    return {nullptr, "unknown chip '" + named + "' in Chip= of [Target] in " + settingsPath + ": the catalogue has " +
                         chips::ChipChoices()};
}

}  // namespace korvane::cli
