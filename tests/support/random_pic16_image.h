// Byte-addressed contents of a PIC16 HEX file, filled at random: program
// words in two blocks with a gap between them, the configuration word, and
// some EEPROM bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>

#include "chips/memory_map.h"

namespace korvane::test {

inline std::map<std::uint32_t, std::uint8_t> RandomPic16Bytes(std::mt19937& random, std::size_t programWords,
                                                              std::uint32_t gapWords, std::size_t eepromBytes) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (std::size_t w = 0; w < programWords; ++w) {
        const std::uint32_t word = static_cast<std::uint32_t>(w < programWords / 2 ? w : w + gapWords);
        const std::uint16_t value = static_cast<std::uint16_t>(random() & 0x3FFF);
        bytes[2 * word] = value & 0xFF;
        bytes[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    const std::uint32_t config = chips::HexAddressOf(chips::ClassicMap.configWord);
    bytes[config] = 0x72;
    bytes[config + 1] = 0x3F;
    for (std::uint32_t i = 0; i < eepromBytes; ++i) {
        bytes[chips::HexAddressOf(chips::ClassicMap.eepromFirstWord) + 2 * i] = static_cast<std::uint8_t>(random());
        bytes[chips::HexAddressOf(chips::ClassicMap.eepromFirstWord) + 2 * i + 1] = 0;
    }
    return bytes;
}

}  // namespace korvane::test
