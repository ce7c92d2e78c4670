#include "loader/protocol.h"

namespace korvane {

RecordRoute RouteOf(std::string_view record, bool eepromTicked, const chips::MemoryMap& map) {
    return RouteOfWord(WordAddressOf(record), eepromTicked, map);
}

RecordRoute RouteOfWord(std::uint32_t firstWord, bool eepromTicked, const chips::MemoryMap& map) {
    switch (map.ClassOf(firstWord)) {
        case chips::AddressClass::Config: return RecordRoute::ConfigKeptBack;
        case chips::AddressClass::Eeprom: return eepromTicked ? RecordRoute::Sent : RecordRoute::EepromKeptBack;
        case chips::AddressClass::Program: break;
    }
    return RecordRoute::Sent;
}

WriteFrame BuildWriteFrame(std::string_view record) { return BuildWriteFrame(record, WordAddressOf(record)); }

WriteFrame BuildWriteFrame(std::string_view record, std::uint32_t firstWord) {
    WriteFrame frame;
    const auto word = static_cast<std::uint16_t>(firstWord);
    const std::uint8_t count = PairValue(record, 1);
    frame.bytes[0] = BOOT_WRITE;
    frame.bytes[1] = static_cast<std::uint8_t>(word >> 8);
    frame.bytes[2] = static_cast<std::uint8_t>(word & 0xFF);
    frame.bytes[3] = count;

    // Data byte 2j is the word's low byte; the bootloader wants high first.
    std::uint8_t checksum = 0;
    for (std::size_t j = 0; j < count / 2u; ++j) {
        const std::uint8_t high = PairValue(record, 11 + 4 * j);
        const std::uint8_t low = PairValue(record, 9 + 4 * j);
        frame.bytes[5 + 2 * j] = high;
        frame.bytes[6 + 2 * j] = low;
        checksum = static_cast<std::uint8_t>(checksum + high + low);
    }
    frame.bytes[4] = checksum;
    // With an odd count the last frame byte has no data byte behind it and
    // keeps the buffer's 0x00.
    frame.length = count + 5u;
    return frame;
}

bool AnswerOk(std::uint8_t command, const std::uint8_t* answer, std::size_t received) {
    switch (command) {
        case BOOT_WRITE: return received == 2 && answer[0] == BOOT_WRITTEN && answer[1] == BOOT_READY;
        case BOOT_END: return received == 1 && answer[0] == BOOT_READY;
        case BOOT_SEARCH: return received == 1 && answer[0] == BOOT_HERE;
        default: return false;
    }
}

}  // namespace korvane
