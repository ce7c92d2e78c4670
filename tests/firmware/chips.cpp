#include "tests/firmware/chips.h"

#include <cctype>
#include <stdexcept>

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

const std::vector<Chip>& AllChips() {
    static const std::vector<Chip> Chips{
        {"16F873A", 0x1000, 128, WriteRule::FourWordLatches},
        {"16F874A", 0x1000, 128, WriteRule::FourWordLatches},
        {"16F876A", 0x2000, 256, WriteRule::FourWordLatches},
        {"16F877A", 0x2000, 256, WriteRule::FourWordLatches},
        {"16F873", 0x1000, 128, WriteRule::OneWord},
        {"16F874", 0x1000, 128, WriteRule::OneWord},
        {"16F876", 0x2000, 256, WriteRule::OneWord},
        {"16F877", 0x2000, 256, WriteRule::OneWord},
        {"16F882", 0x0800, 128, WriteRule::LatchesAndSixteenRow},
        {"16F883", 0x1000, 256, WriteRule::LatchesAndSixteenRow},
        {"16F884", 0x1000, 256, WriteRule::LatchesAndSixteenRow},
        {"16F886", 0x2000, 256, WriteRule::LatchesAndSixteenRow},
        {"16F887", 0x2000, 256, WriteRule::LatchesAndSixteenRow},
    };
    return Chips;
}

const Chip& ChipNamed(const std::string& name) {
    for (const auto& chip : AllChips())
        if (chip.name == name) return chip;
    throw std::invalid_argument("no chip " + name);
}
