#include "boot/hex_record.h"

#include "boot/protocol.h"
#include "common/hex_digit.h"

namespace korvane {

namespace {

bool AllHexDigits(std::string_view text) {
    for (char c : text)
        if (!IsHexDigit(c)) return false;
    return true;
}

// A data record whose digits and checksum hold.
bool DataRecordIntact(std::string_view line) {
    // The count and the address first: they decide where the record goes.
    if (!AllHexDigits(line.substr(1, 6))) return false;
    // Configuration words are never sent, so nothing more of them matters.
    if (ClassOf(WordAddressOf(line)) == AddressClass::Config) return true;
    const std::size_t length = 11 + 2 * std::size_t{PairValue(line, 1)};
    if (line.size() < length || !AllHexDigits(line.substr(9, length - 9))) return false;
    unsigned sum = 0;
    for (std::size_t pos = 1; pos < length; pos += 2) sum += PairValue(line, pos);
    return (sum & 0xFF) == 0;
}

}  // namespace

LineKind ClassifyLine(std::string_view line) {
    if (line.empty()) return LineKind::Empty;
    if (line[0] != ':') return LineKind::NoColon;
    if (line.size() < 9) return LineKind::Other;
    const std::string_view type = line.substr(7, 2);
    if (type == "00") return DataRecordIntact(line) ? LineKind::Data : LineKind::Damaged;
    if (type == "01") return LineKind::EndOfFile;
    return LineKind::Other;
}

LineAction ActionFor(std::string_view line, bool eepromTicked) {
    switch (ClassifyLine(line)) {
        case LineKind::Empty:
        case LineKind::NoColon:
        case LineKind::Damaged: return LineAction::HexError;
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
