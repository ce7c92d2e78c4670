#include "loader/hex_error_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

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
        case HexFault::BeyondProgram: return texts::ChipRecordHead + line + texts::BeyondProgramTail;
        case HexFault::OnBootloader: return texts::ChipRecordHead + line + texts::OnBootloaderTail;
        case HexFault::BeyondEeprom: return texts::ChipRecordHead + line + texts::BeyondEepromTail;
        case HexFault::NoEeprom: return texts::ChipRecordHead + line + texts::NoEepromTail;
        case HexFault::NoSuchWord: return texts::ChipRecordHead + line + texts::NoSuchWordTail;
        case HexFault::NoEndRecord: return texts::NoEndRecord;
        case HexFault::Changed: return texts::FileChanged;
    }
    return texts::FileChanged;
}

std::string ConfigWarningText(const chips::Chip& chip, const FileConfigWords& words) {
    std::vector<std::string_view> settings;
    std::int64_t firstLine = 0;
    for (const auto& [word, found] : words) {
        for (const std::string_view setting : chips::DifferingSettings(chip, word, found.value)) {
            if (std::find(settings.begin(), settings.end(), setting) != settings.end()) continue;
            settings.push_back(setting);
            if (firstLine == 0 || found.line < firstLine) firstLine = found.line;
        }
    }
    if (settings.empty()) return {};
    std::string text = "Warning: the file's configuration words (line " + std::to_string(firstLine) +
                       ") differ from those of the " + std::string(chip.name) + "'s bootloader in ";
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (i > 0) text += i + 1 == settings.size() ? " and " : ", ";
        text += settings[i];
    }
    return text + "; they are never sent: the chip runs with the bootloader's";
}

}  // namespace korvane
