// The PIC16 chips the bootloader is built for: their memory, how each family
// writes its own program memory, and where the bootloader sits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::catalogue {

// The bootloader takes the top pages of program memory (a page is 256 words,
// 16 rows of 16 words): one on the 16F87x(A), whose builds take 247 to 251 of
// its words; two on the 16F88x, whose builds take 253 to 260 words, more than
// the 253 that one page holds for them (firmware/chip_settings.inc).
inline constexpr std::uint16_t PageWords = 256;

enum class ChipFamily {
    F87xA,  // 16F873A..16F877A: four-word write blocks, erased by the write itself
    F87x,   // 16F873..16F877: one word at a time
    F88x,   // 16F882..16F887: eight-word write latches, 16-word row erase
};

struct Chip {
    std::string_view name;  // "16F877A"
    std::uint16_t programWords;
    std::uint16_t eepromBytes;
    ChipFamily family;

    constexpr std::uint16_t BootloaderWords() const { return family == ChipFamily::F88x ? 2 * PageWords : PageWords; }
    // The first word of the bootloader; the user's program has every word below it.
    constexpr std::uint16_t BootloaderFirstWord() const { return programWords - BootloaderWords(); }
    // gpasm's name of the processor: "p16f877a".
    std::string ProcessorName() const;
};

std::span<const Chip> Chips();

std::string_view FamilyName(ChipFamily family);

// "16F877A", "pic16f877a", "PIC16F877A": any case, with or without "PIC".
const Chip* FindChip(std::string_view text);

// "16F873A, 16F874A, ... and 16F887".
std::string ChipChoices();

}  // namespace korvane::catalogue
