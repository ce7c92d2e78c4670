#include "loader/line_action.h"

#include "hexfile/hex_record.h"
#include "loader/protocol.h"

namespace korvane {

LineAction ActionFor(std::string_view line, bool eepromTicked, const chips::MemoryMap& map) {
    return ActionFor(ClassifyLine(line, map), line, eepromTicked, map);
}

LineAction ActionFor(LineKind kind, std::string_view line, bool eepromTicked, const chips::MemoryMap& map) {
    return ActionFor(kind, WordAddressOf(line), eepromTicked, map);
}

LineAction ActionFor(LineKind kind, std::uint32_t firstWord, bool eepromTicked, const chips::MemoryMap& map) {
    switch (kind) {
        case LineKind::Empty:
        case LineKind::NoColon:
        case LineKind::Damaged:
        case LineKind::IntoConfig:
        case LineKind::IntoEeprom:
        case LineKind::OddCount:
        case LineKind::OddAddress:
        case LineKind::AboveClassic:
        case LineKind::Shifted:
        case LineKind::BeyondMap: return LineAction::HexError;
        case LineKind::EndOfFile: return LineAction::Stop;
        case LineKind::Other: return LineAction::PassOver;
        case LineKind::Data: break;
    }
    switch (RouteOfWord(firstWord, eepromTicked, map)) {
        case RecordRoute::ConfigKeptBack: return LineAction::KeepConfig;
        case RecordRoute::EepromKeptBack: return LineAction::KeepEeprom;
        case RecordRoute::Sent: break;
    }
    return LineAction::Send;
}

}  // namespace korvane
