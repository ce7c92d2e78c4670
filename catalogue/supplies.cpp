#include "catalogue/supplies.h"

#include <array>

namespace korvane::catalogue {

namespace {

constexpr std::array<Supply, 2> SupplyTable{Supply::FiveVolts, Supply::ThreePointThreeVolts};

}  // namespace

std::span<const Supply> Supplies() { return SupplyTable; }

std::string_view SupplyVolts(Supply supply) { return supply == Supply::FiveVolts ? "5" : "3.3"; }

std::string_view SupplyName(Supply supply) { return supply == Supply::FiveVolts ? "5V" : "3.3V"; }

std::string_view SupplyText(Supply supply) { return supply == Supply::FiveVolts ? "5 V" : "3.3 V"; }

std::uint32_t SupplyMillivolts(Supply supply) { return supply == Supply::FiveVolts ? 5000 : 3300; }

std::optional<Supply> ParseSupply(std::string_view text) {
    if (text.ends_with('V') || text.ends_with('v')) text.remove_suffix(1);
    if (text == "5") return Supply::FiveVolts;
    if (text == "3.3") return Supply::ThreePointThreeVolts;
    return std::nullopt;
}

std::uint32_t FastestCrystal(ChipFamily family, Supply supply) {
    const chips::Family& facts = chips::FamilyFacts(family);
    return supply == Supply::FiveVolts ? facts.fastestCrystalAt5V : facts.fastestCrystalAt3V3;
}

bool CrystalAllowed(ChipFamily family, std::uint32_t crystalHz, Supply supply) {
    return crystalHz <= FastestCrystal(family, supply);
}

std::string LowVoltagePart(const Chip& chip, Supply supply) {
    if (supply == Supply::FiveVolts || !chip.Facts().lowVoltageParts) return "";
    return "PIC16L" + std::string(chip.name.substr(2));  // "16F877A" -> "PIC16LF877A"
}

}  // namespace korvane::catalogue
