// The supply voltages the bootloader is built for: each sets the brown-out
// reset in the configuration words and the crystals the chip may run at.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chips/chips.h"

namespace korvane::catalogue {

using chips::Chip;
using chips::ChipFamily;

enum class Supply {
    FiveVolts,             // brown-out reset at about 4 V, every crystal
    ThreePointThreeVolts,  // 16F88x: brown-out reset at 2.1 V; 16F87x(A): off; slower crystals only
};

// 5 V first: the supply when none is given.
std::span<const Supply> Supplies();

// "5", "3.3", as in the catalogue's index.
std::string_view SupplyVolts(Supply supply);
// "5V", "3.3V", as in the files' names.
std::string_view SupplyName(Supply supply);
// "5 V", "3.3 V", as in texts and tables.
std::string_view SupplyText(Supply supply);
// What the firmware's build takes as SUPPLY_MV: 5000 or 3300.
std::uint32_t SupplyMillivolts(Supply supply);

// "5", "3.3", "5V", "3.3v": the supply, or nothing.
std::optional<Supply> ParseSupply(std::string_view text);

// The fastest crystal the chip's datasheet allows at the supply, in Hz, as
// the chip table gives it for the family.
std::uint32_t FastestCrystal(ChipFamily family, Supply supply);
bool CrystalAllowed(ChipFamily family, std::uint32_t crystalHz, Supply supply);

// The part that runs at the supply, where it is not the chip itself: at 3.3 V
// "PIC16LF877A" for the 16F877A; empty for a family without such parts
// (the 16F88x) and at 5 V.
std::string LowVoltagePart(const Chip& chip, Supply supply);

}  // namespace korvane::catalogue
