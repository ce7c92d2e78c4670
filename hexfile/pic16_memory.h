// The memory of a PIC16F87x-class part as its bootloader and its Intel HEX
// files address it. Words are 14 bits; in a HEX file word w sits at byte
// address 2w, low byte first, and an EEPROM byte is the low byte of its word.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::pic16 {

inline constexpr std::size_t ProgramWords = 8192;
inline constexpr std::uint16_t ConfigFirstWord = 0x2000;  // ID words, then the configuration word
inline constexpr std::uint16_t ConfigLastWord = 0x20FF;
inline constexpr std::size_t ConfigWords = ConfigLastWord - ConfigFirstWord + 1;
inline constexpr std::uint16_t ConfigWord = 0x2007;
inline constexpr std::uint16_t EepromFirstWord = 0x2100;
inline constexpr std::size_t EepromBytes = 256;

inline constexpr std::uint16_t WordMask = 0x3FFF;
inline constexpr std::uint16_t ErasedWord = 0x3FFF;
inline constexpr std::uint8_t ErasedEepromByte = 0xFF;

// Byte address in a HEX file of a word address.
constexpr std::uint32_t HexAddressOf(std::uint32_t wordAddress) { return 2 * wordAddress; }

inline constexpr std::uint32_t ConfigHexAddress = HexAddressOf(ConfigFirstWord);  // 0x4000
inline constexpr std::uint32_t EepromHexAddress = HexAddressOf(EepromFirstWord);  // 0x4200

}  // namespace korvane::pic16

namespace korvane {

// The memory area of a word address: records are judged and sent by it.
enum class AddressClass { Program, Config, Eeprom };

constexpr AddressClass ClassOf(std::uint16_t wordAddress) {
    if (wordAddress < pic16::ConfigFirstWord) return AddressClass::Program;
    if (wordAddress <= pic16::ConfigLastWord) return AddressClass::Config;
    return AddressClass::Eeprom;
}

}  // namespace korvane
