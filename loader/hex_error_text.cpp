#include "loader/hex_error_text.h"

#include "loader/run_texts.h"

namespace korvane {

std::string HexErrorText(const HexFault& fault) {
    const std::string line = std::to_string(fault.line);
    switch (fault.kind) {
        case HexFault::EmptyLine: return texts::EmptyLineHead + line + texts::EmptyLineTail;
        case HexFault::NoColon: return texts::NoColonHead + line + texts::NoColonTail;
        case HexFault::Damaged: return texts::DamagedRecordHead + line + texts::DamagedRecordTail;
        case HexFault::IntoConfig: return texts::CrossingRecordHead + line + texts::IntoConfigTail;
        case HexFault::IntoEeprom: return texts::CrossingRecordHead + line + texts::IntoEepromTail;
        case HexFault::OddCount: return texts::OddRecordHead + line + texts::OddCountTail;
        case HexFault::OddAddress: return texts::OddRecordHead + line + texts::OddAddressTail;
        case HexFault::AboveClassic: return texts::MovedRecordHead + line + texts::AboveClassicTail;
        case HexFault::Shifted: return texts::MovedRecordHead + line + texts::ShiftedTail;
        case HexFault::NoEndRecord: return texts::NoEndRecord;
        case HexFault::Changed: return texts::FileChanged;
    }
    return texts::FileChanged;
}

}  // namespace korvane
