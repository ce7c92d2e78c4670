#include "hex_survey.h"

#include "run_texts.h"

namespace korvane {

std::optional<HexFault> LineFault(LineKind kind, std::int64_t line) {
    switch (kind) {
        case LineKind::Empty:
            return HexFault{HexFault::EmptyLine, line};
        case LineKind::NoColon:
            return HexFault{HexFault::NoColon, line};
        case LineKind::Damaged:
            return HexFault{HexFault::Damaged, line};
        case LineKind::Data:
        case LineKind::EndOfFile:
        case LineKind::Other:
            break;
    }
    return std::nullopt;
}

std::string HexErrorText(const HexFault& fault) {
    const std::string line = std::to_string(fault.line);
    switch (fault.kind) {
        case HexFault::EmptyLine:
            return texts::EmptyLineHead + line + texts::EmptyLineTail;
        case HexFault::NoColon:
            return texts::NoColonHead + line + texts::NoColonTail;
        case HexFault::Damaged:
            return texts::DamagedRecordHead + line + texts::DamagedRecordTail;
        case HexFault::NoEndRecord:
            return texts::NoEndRecord;
        case HexFault::Changed:
            return texts::FileChanged;
    }
    return texts::FileChanged;
}

void LineDigest::Add(std::string_view line) {
    constexpr std::uint64_t Prime = 1099511628211ull;
    for (const char c : line) value_ = (value_ ^ static_cast<unsigned char>(c)) * Prime;
    // The line end counts too, so lines can't trade characters unseen.
    value_ = (value_ ^ 0x100u) * Prime;
}

HexSurvey SurveyHexFile(HexFile& hex) {
    HexSurvey survey;
    LineDigest digest;
    hex.Reset();
    survey.identity = hex.Identity();
    std::string line;
    while (!survey.fault && !hex.Eof()) {
        hex.ReadLine(line);
        const std::int64_t number = ++survey.lineCount;
        // Lines behind the end record are never read by the writing pass.
        if (survey.endRecordLine != 0) continue;
        digest.Add(line);
        const LineKind kind = ClassifyLine(line);
        if (kind == LineKind::EndOfFile) survey.endRecordLine = number;
        survey.fault = LineFault(kind, number);
    }
    survey.digest = digest.Value();
    if (!survey.fault && survey.endRecordLine == 0)
        survey.fault = HexFault{HexFault::NoEndRecord, survey.lineCount};
    // A file rewritten while it was read may look damaged only half-way:
    // say what really happened.
    if (hex.Identity() != survey.identity) survey.fault = HexFault{HexFault::Changed, survey.lineCount};
    return survey;
}

}  // namespace korvane
