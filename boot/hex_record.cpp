#include "boot/hex_record.h"

#include <cstdint>

#include "boot/protocol.h"
#include "common/hex_digit.h"

namespace korvane {

namespace {

// Intel HEX record types.
constexpr std::uint8_t DataRecord = 0x00;
constexpr std::uint8_t EndRecord = 0x01;
constexpr std::uint8_t LastKnownType = 0x05;  // 02 to 05: addresses and start addresses

bool AllHexDigits(std::string_view text) {
    for (char c : text)
        if (!IsHexDigit(c)) return false;
    return true;
}

// A record whose digits and checksum hold; line has 9 characters or more.
bool RecordIntact(std::string_view line) {
    // Count, address and type first: they say how much follows.
    if (!AllHexDigits(line.substr(1, 8))) return false;
    const std::size_t length = 11 + 2 * std::size_t{PairValue(line, 1)};
    if (line.size() < length || !AllHexDigits(line.substr(9, length - 9))) return false;
    unsigned sum = 0;
    for (std::size_t pos = 1; pos < length; pos += 2) sum += PairValue(line, pos);
    return (sum & 0xFF) == 0;
}

// Data byte k of a record lies in word WordAddressOf + k / 2, so its last
// byte decides where the record ends.
LineKind DataRecordKind(std::string_view record) {
    const std::uint8_t count = PairValue(record, 1);
    if (count == 0) return LineKind::Data;
    const std::uint16_t first = WordAddressOf(record);
    const auto last = static_cast<std::uint16_t>(first + (count - 1) / 2);
    const AddressClass from = ClassOf(first);
    const AddressClass to = ClassOf(last);
    if (from == to) return LineKind::Data;
    return from == AddressClass::Program ? LineKind::IntoConfig : LineKind::IntoEeprom;
}

}  // namespace

LineKind ClassifyLine(std::string_view line) {
    if (line.empty()) return LineKind::Empty;
    if (line[0] != ':') return LineKind::NoColon;
    if (line.size() < 9) return LineKind::Other;
    if (!RecordIntact(line)) return LineKind::Damaged;
    const std::uint8_t type = PairValue(line, 7);
    if (type == DataRecord) return DataRecordKind(line);
    if (type == EndRecord) return PairValue(line, 1) == 0 ? LineKind::EndOfFile : LineKind::Damaged;
    return type <= LastKnownType ? LineKind::Other : LineKind::Damaged;
}

LineAction ActionFor(std::string_view line, bool eepromTicked) {
    switch (ClassifyLine(line)) {
        case LineKind::Empty:
        case LineKind::NoColon:
        case LineKind::Damaged:
        case LineKind::IntoConfig:
        case LineKind::IntoEeprom: return LineAction::HexError;
        case LineKind::EndOfFile: return LineAction::Stop;
        case LineKind::Other: return LineAction::PassOver;
        case LineKind::Data: break;
    }
    switch (RouteOf(line, eepromTicked)) {
        case RecordRoute::ConfigKeptBack: return LineAction::KeepConfig;
        case RecordRoute::EepromKeptBack: return LineAction::KeepEeprom;
        case RecordRoute::Sent: break;
    }
    return LineAction::Send;
}

}  // namespace korvane
