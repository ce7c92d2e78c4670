// The chips the bootloader is built for, as the tests see them (from the chip
// table, chips/chips.h): memory sizes, where the bootloader sits, and how the
// chip writes its own program memory (what a silicon replay of the firmware's
// writes must follow).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum class WriteRule {
    FourWordLatches,      // 16F87xA: the write of a word at ...11 erases and programs the 4-word block
    OneWord,              // 16F87x: every write erases and programs its word
    LatchesAndSixteenRow  // 16F88x: latched blocks, 16-word rows erased by the write of the row's first block
};

struct Chip {
    std::string name;  // "16F887"
    std::uint32_t programWords;
    std::uint32_t eepromBytes;
    WriteRule rule;
    std::uint32_t bootloaderStart;  // the first word of the bootloader's page
    std::uint32_t rowWords;         // the words the bootloader writes as one row

    std::string Processor() const;  // "p16f887"
    std::uint32_t BootloaderStart() const { return bootloaderStart; }
    std::uint32_t UserVector() const { return programWords - 8; }  // the user's words 0-3
    // The HEX files tests/firmware/CMakeLists.txt builds for a crystal and rate.
    std::string BootloaderHex(unsigned long xtal, unsigned baud) const;
    std::string GreeterHex(unsigned long xtal, unsigned baud) const;
    // One of the programs in tests/firmware/programs built for that pair.
    std::string ProgramHex(const std::string& program, unsigned long xtal, unsigned baud) const;
    std::string OverlappingHex() const;
    // The identity block its bootloader built for that crystal and rate must
    // answer, from the chip table and the block's layout.
    std::vector<std::uint8_t> Identity(std::uint32_t xtal, std::uint32_t baud) const;
};
inline void PrintTo(const Chip& chip, std::ostream* out) { *out << chip.name; }

const std::vector<Chip>& AllChips();
const Chip& ChipNamed(const std::string& name);
