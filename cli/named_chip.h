// The chip a run or a plan is for: --chip, else Chip= in the [Target] section
// of korvane.ini; none when neither names one.
#pragma once

#include <optional>
#include <string>

#include "chips/chips.h"

namespace korvane::cli {

struct NamedChip {
    const chips::Chip* chip = nullptr;  // none named
    std::string error;                  // a name the catalogue does not know: the usage error's text
};

NamedChip ChipNamedFor(const std::optional<std::string>& option, const std::string& settingsPath);

}  // namespace korvane::cli
