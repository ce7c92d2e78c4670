// The byte protocol spoken with the bootloader in the PIC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "boot/pic16_memory.h"

namespace korvane {

inline constexpr std::uint8_t BOOT_SEARCH = 0xEA;
inline constexpr std::uint8_t BOOT_HERE = 0xEB;
inline constexpr std::uint8_t BOOT_WRITE = 0xE3;
inline constexpr std::uint8_t BOOT_WRITTEN = 0xE7;
inline constexpr std::uint8_t BOOT_READY = 0xE4;
inline constexpr std::uint8_t BOOT_END = 0xED;

// The memory area of a word address decides whether a record is sent.
enum class AddressClass { Program, Config, Eeprom };
AddressClass ClassOf(std::uint16_t wordAddress);

// Value of the two-character field at pos..pos+1: its leading hex digits;
// a character past the end of the line counts as a non-digit.
std::uint8_t PairValue(std::string_view line, std::size_t pos);

// Word address of a data record: its byte address halved.
std::uint16_t WordAddressOf(std::string_view record);

// Whether a data record reaches the port: configuration words never, EEPROM
// data only while the "EEPROM" box is ticked. The run and --plan both ask here.
enum class RecordRoute { Sent, ConfigKeptBack, EepromKeptBack };
RecordRoute RouteOf(std::string_view record, bool eepromTicked);

// A frame holds any byte count a record can carry (up to 255 data bytes).
inline constexpr std::size_t MaxFrameSize = 255 + 5;

struct WriteFrame {
    std::array<std::uint8_t, MaxFrameSize> bytes{};
    std::size_t length = 0;  // N + 5
};

// Builds the write frame for a data record: command, word address, count,
// checksum of the data bytes, then every word high byte first. With an odd
// count the last byte is 0x00.
WriteFrame BuildWriteFrame(std::string_view record);

// Did the bootloader give the expected answer to this command?
bool AnswerOk(std::uint8_t command, const std::uint8_t* answer, std::size_t received);

}  // namespace korvane
