#include "tests/firmware/chips.h"

#include <cctype>
#include <stdexcept>

#include "chips/chips.h"

namespace {

std::string Pair(const Chip& chip, unsigned long xtal, unsigned baud) {
    return chip.Processor() + "-" + std::to_string(xtal) + "-" + std::to_string(baud) + ".hex";
}

}  // namespace

std::string Chip::Processor() const {
    std::string processor = "p";
    for (const char c : name) processor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return processor;
}

std::string Chip::BootloaderHex(unsigned long xtal, unsigned baud) const {
    return std::string(KORVANE_FIRMWARE_TEST_DIR) + "/bootloader-" + Pair(*this, xtal, baud);
}

std::string Chip::GreeterHex(unsigned long xtal, unsigned baud) const {
    return std::string(KORVANE_FIRMWARE_TEST_DIR) + "/greeter-" + Pair(*this, xtal, baud);
}

std::string Chip::ProgramHex(const std::string& program, unsigned long xtal, unsigned baud) const {
    return std::string(KORVANE_FIRMWARE_TEST_DIR) + "/" + program + "-" + Pair(*this, xtal, baud);
}

std::string Chip::OverlappingHex() const {
    return std::string(KORVANE_FIRMWARE_TEST_DIR) + "/overlaps-" + Processor() + ".hex";
}

// The replay's rule of each family of the chip table that firmware/bootloader.asm is built for.
WriteRule RuleOf(korvane::chips::ChipFamily family) {
    switch (family) {
        case korvane::chips::ChipFamily::F87xA: return WriteRule::FourWordLatches;
        case korvane::chips::ChipFamily::F87x: return WriteRule::OneWord;
        default: break;
    }
    return WriteRule::LatchesAndSixteenRow;
}

// The chips of firmware/bootloader.asm; the enhanced mid-range has a
// bootloader of its own, with tests of its own.
const std::vector<Chip>& AllChips() {
    static const std::vector<Chip> Chips = [] {
        std::vector<Chip> chips;
        for (const korvane::chips::Chip& chip : korvane::chips::Chips())
            if (chip.Facts().bootloaderSource == korvane::chips::ClassicBootloaderSource)
                chips.push_back({std::string(chip.name), chip.programWords, chip.eepromBytes, RuleOf(chip.family),
                                 chip.BootloaderFirstWord(), chip.Facts().bootloaderRowWords});
        return chips;
    }();
    return Chips;
}

const Chip& ChipNamed(const std::string& name) {
    for (const auto& chip : AllChips())
        if (chip.name == name) return chip;
    throw std::invalid_argument("no chip " + name);
}
