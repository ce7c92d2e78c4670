#include "hexfile/hex_survey.h"

#include <cstring>
#include <utility>

namespace korvane {

std::optional<HexFault> LineFault(LineKind kind, std::int64_t line) {
    switch (kind) {
        case LineKind::Empty: return HexFault{HexFault::EmptyLine, line};
        case LineKind::NoColon: return HexFault{HexFault::NoColon, line};
        case LineKind::Damaged: return HexFault{HexFault::Damaged, line};
        case LineKind::IntoConfig: return HexFault{HexFault::IntoConfig, line};
        case LineKind::IntoEeprom: return HexFault{HexFault::IntoEeprom, line};
        case LineKind::OddCount: return HexFault{HexFault::OddCount, line};
        case LineKind::OddAddress: return HexFault{HexFault::OddAddress, line};
        case LineKind::AboveClassic: return HexFault{HexFault::AboveClassic, line};
        case LineKind::Shifted: return HexFault{HexFault::Shifted, line};
        case LineKind::BeyondMap: return HexFault{HexFault::NoSuchWord, line};
        case LineKind::Data:
        case LineKind::EndOfFile:
        case LineKind::Other: break;
    }
    return std::nullopt;
}

void LineDigest::Add(std::string_view line) {
    // Eight characters at a time: the digest must cost little next to reading.
    auto mix = [this](std::uint64_t word) {
        value_ = (value_ ^ word) * 0x9E3779B97F4A7C15ull;
        value_ ^= value_ >> 29;
    };
    const std::size_t size = line.size();
    std::size_t pos = 0;
    for (; pos + 8 <= size; pos += 8) {
        std::uint64_t word;
        std::memcpy(&word, line.data() + pos, 8);
        mix(word);
    }
    if (pos < size) {
        // The rest: as the last eight characters, overlapping the words
        // before, where there are eight; a load of a fixed size is one
        // instruction, a copy of a varying size a call.
        std::uint64_t tail = 0;
        if (size >= 8) {
            std::memcpy(&tail, line.data() + size - 8, 8);
        } else {
            for (std::size_t i = 0; i < size; ++i)
                tail |= std::uint64_t{static_cast<unsigned char>(line[i])} << (8 * i);
        }
        mix(tail);
    }
    // The length too, so that lines can't trade characters unseen.
    mix(size);
}

HexFault ChipFault(ChipMisfit misfit, std::int64_t line) {
    switch (misfit) {
        case ChipMisfit::BeyondProgram: return {HexFault::BeyondProgram, line};
        case ChipMisfit::OnBootloader: return {HexFault::OnBootloader, line};
        case ChipMisfit::BeyondEeprom: return {HexFault::BeyondEeprom, line};
        case ChipMisfit::NoEeprom: return {HexFault::NoEeprom, line};
        case ChipMisfit::NoSuchWord: break;
    }
    return {HexFault::NoSuchWord, line};
}

namespace {

HexSurvey Survey(HexFile& hex, std::function<bool()> keepReading, const chips::MemoryMap& map,
                 const chips::Chip* chip) {
    HexSurvey survey;
    survey.map = &map;
    LineDigest digest;
    // Only for this count, however it is left.
    struct ReadingHook {
        HexFile& hex;
        ~ReadingHook() { hex.WhileReading({}); }
    } hook{hex};
    hex.WhileReading(std::move(keepReading));
    hex.Reset();
    survey.identity = hex.Identity();
    std::string line;
    LineJudge judge(map);
    while (!survey.fault && !hex.Eof()) {
        hex.ReadLine(line);
        // A line cut by the stop is no line of the file.
        if (hex.Interrupted()) {
            survey.stopped = true;
            return survey;
        }
        const std::int64_t number = ++survey.lineCount;
        // Lines behind the end record are never read by the writing pass.
        if (survey.endRecordLine != 0) continue;
        digest.Add(line);
        const LineKind kind = judge.Classify(line);
        if (kind == LineKind::EndOfFile) survey.endRecordLine = number;
        survey.fault = LineFault(kind, number);
        if (chip != nullptr && kind == LineKind::Data) {
            const std::uint32_t first = judge.FirstWordOf(line);
            if (const std::optional<ChipMisfit> misfit = MisfitOf(*chip, line, first))
                survey.fault = ChipFault(*misfit, number);
            else
                CollectConfigWords(*chip, line, first, number, survey.configWords);
        }
    }
    if (hex.Interrupted()) {
        survey.stopped = true;
        return survey;
    }
    survey.digest = digest.Value();
    if (!survey.fault && survey.endRecordLine == 0) survey.fault = HexFault{HexFault::NoEndRecord, survey.lineCount};
    // A file rewritten while it was read may look damaged only half-way:
    // say what really happened.
    if (hex.Identity() != survey.identity) survey.fault = HexFault{HexFault::Changed, survey.lineCount};
    return survey;
}

}  // namespace

HexSurvey SurveyHexFile(HexFile& hex, std::function<bool()> keepReading, const chips::Chip* chip) {
    return Survey(hex, std::move(keepReading), chip != nullptr ? chip->Map() : chips::ClassicMap, chip);
}

HexSurvey SurveyHexFileInMap(HexFile& hex, const chips::MemoryMap& map) { return Survey(hex, {}, map, nullptr); }

}  // namespace korvane
