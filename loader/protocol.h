// The byte protocol spoken with the bootloader in the PIC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chips/memory_map.h"
#include "hexfile/hex_fields.h"
#include "loader/protocol_bytes.h"

namespace korvane {

// Whether a data record reaches the port: configuration words never, EEPROM
// data only while the "EEPROM" box is ticked, by the areas of map. The run
// and --plan both ask here.
enum class RecordRoute { Sent, ConfigKeptBack, EepromKeptBack };
RecordRoute RouteOf(std::string_view record, bool eepromTicked, const chips::MemoryMap& map = chips::ClassicMap);
// The same for a data record whose first word is firstWord.
RecordRoute RouteOfWord(std::uint32_t firstWord, bool eepromTicked, const chips::MemoryMap& map);

struct WriteFrame {
    std::array<std::uint8_t, MaxFrameSize> bytes{};
    std::size_t length = 0;  // N + 5
};

// Builds the write frame for a data record: command, word address, count,
// checksum of the data bytes, then every word high byte first. With an odd
// count the last byte is 0x00.
WriteFrame BuildWriteFrame(std::string_view record);
// The same for a record whose first word is firstWord (below 0x10000), where
// a linear address record moves it above its own 16-bit address.
WriteFrame BuildWriteFrame(std::string_view record, std::uint32_t firstWord);

// Did the bootloader give the expected answer to this command?
bool AnswerOk(std::uint8_t command, const std::uint8_t* answer, std::size_t received);

}  // namespace korvane
