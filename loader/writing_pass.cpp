#include "loader/writing_pass.h"

namespace korvane {

WritingPassEnd WalkWritingPass(HexFile& hex, const HexSurvey& survey, WritingPassVisitor& visitor) {
    hex.Reset();
    // A compiler rebuilding its output between the passes.
    if (hex.Identity() != survey.identity) return {WritingPassEnd::Changed, 0};

    std::int64_t number = 0;
    std::string line;
    LineDigest digest;
    LineJudge judge(*survey.map);
    while (!hex.Eof()) {
        const bool stop = visitor.StopAfterNextLine();
        hex.ReadLine(line);
        ++number;
        digest.Add(line);
        const LineKind kind = judge.Classify(line);
        const std::uint32_t firstWord = judge.FirstWordOf(line);
        const LineAction action = ActionFor(kind, firstWord, visitor.SendsEeprom(), *survey.map);
        const bool goOn = visitor.OnLine(number, line, action, firstWord);
        // The count found no fault here: the file has changed since.
        if (action == LineAction::HexError) return {WritingPassEnd::Changed, number};
        if (!goOn || stop) return {WritingPassEnd::Stopped, number};
        if (action == LineAction::Stop) {
            // What was sent came from the file that was counted, whole and
            // unchanged, or the end command is not sent.
            const bool counted =
                number == survey.endRecordLine && digest.Value() == survey.digest && hex.Identity() == survey.identity;
            return {counted ? WritingPassEnd::EndRecord : WritingPassEnd::Changed, number};
        }
    }
    // The end record that was counted is gone.
    return {WritingPassEnd::Changed, number};
}

}  // namespace korvane
