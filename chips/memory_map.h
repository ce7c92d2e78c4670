// The memory of a PIC16 as its bootloader and its Intel HEX files address it,
// one map per family's address layout. Words are 14 bits; in a HEX file word w
// sits at byte address 2w, low byte first, and an EEPROM byte is the low byte
// of its word. A record is judged and sent by the area its word address lies
// in, so every map is a series of areas in rising order: program memory from
// word 0, the ID and configuration words, then the data EEPROM.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::chips {

// The memory area of a word address: records are judged and sent by it.
enum class AddressClass { Program, Config, Eeprom };

struct MemoryMap {
    std::uint32_t programWords;     // the most program memory a chip of this map can have, from word 0
    std::uint32_t configFirstWord;  // the ID words, then the configuration words
    std::uint32_t configWord;       // the configuration words: from this one ...
    std::uint32_t lastConfigWord;   // ... to this one (a family may use fewer)
    std::uint32_t eepromFirstWord;  // EEPROM byte i is word eepromFirstWord + i
    std::uint32_t eepromBytes;      // the most EEPROM a chip of this map can have
    // The last byte address a HEX file for this map may hold. Above 0xFFFF
    // the file reaches its words through extended linear address records
    // (type 04), which the map then honours; a frame still carries a 16-bit
    // word address, so no map reaches past word 0xFFFF.
    std::uint32_t lastHexByte = 0xFFFF;

    // Every word from configFirstWord up to the EEPROM is an ID or
    // configuration word; every word from eepromFirstWord on is EEPROM.
    constexpr AddressClass ClassOf(std::uint32_t wordAddress) const {
        if (wordAddress < configFirstWord) return AddressClass::Program;
        if (wordAddress < eepromFirstWord) return AddressClass::Config;
        return AddressClass::Eeprom;
    }
    constexpr std::uint32_t ConfigWords() const { return eepromFirstWord - configFirstWord; }
    constexpr std::uint32_t ConfigLastWord() const { return eepromFirstWord - 1; }
    constexpr std::uint32_t EepromEndWord() const { return eepromFirstWord + eepromBytes; }  // one past the last
    constexpr bool HonoursLinearAddresses() const { return lastHexByte > 0xFFFF; }
};

// The map of the 16F87x, 16F87xA and 16F88x (DS39582, DS30292, DS41291):
// program memory up to 8K words, the ID words from 0x2000, the configuration
// word at 0x2007 (on the 16F88x a second at 0x2008), and the EEPROM's bytes as
// gpasm places them, from word 0x2100 (HEX 0x4200), up to 256 of them. Every
// run uses it unless a chip of another map is named.
inline constexpr MemoryMap ClassicMap{0x2000, 0x2000, 0x2007, 0x2008, 0x2100, 256};

// The map of the enhanced mid-range PIC16 and PIC12 (PIC16F1xxx, PIC12F1xxx)
// as gpasm writes their HEX files: program memory up to 32K words, the ID
// words from 0x8000 (HEX 0x10000), the configuration words at 0x8007 and
// 0x8008 (HEX 0x1000E, 0x10010), and the EEPROM's bytes from word 0xF000
// (HEX 0x1E000), up to 256 of them; everything from word 0x8000 on lies
// above 64 KiB, behind an extended linear address record.
inline constexpr MemoryMap EnhancedMap{0x8000, 0x8000, 0x8007, 0x8008, 0xF000, 256, 0x1FFFF};

inline constexpr std::uint16_t WordMask = 0x3FFF;
inline constexpr std::uint16_t ErasedWord = 0x3FFF;
inline constexpr std::uint8_t ErasedEepromByte = 0xFF;

// Byte address in a HEX file of a word address.
constexpr std::uint32_t HexAddressOf(std::uint32_t wordAddress) { return 2 * wordAddress; }

}  // namespace korvane::chips
