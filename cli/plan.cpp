#include "cli/plan.h"

#include "cli/terminal_host.h"
#include "hexfile/hex_file.h"
#include "hexfile/hex_record.h"
#include "hexfile/hex_survey.h"
#include "loader/hex_error_text.h"
#include "loader/line_action.h"
#include "loader/protocol.h"

namespace korvane::cli {

namespace {

const char* FaultName(HexFault::Kind kind) {
    switch (kind) {
        case HexFault::EmptyLine: return "empty";
        case HexFault::NoColon: return "no colon";
        case HexFault::Damaged:
            return "damaged record: cut short, not hex digits, wrong checksum, unknown type or an end record with data";
        case HexFault::IntoConfig: return "data record runs from program memory into the configuration words";
        case HexFault::IntoEeprom: return "data record runs from the configuration words into EEPROM";
        case HexFault::NoEndRecord: return "no end record";
        case HexFault::Changed: return "the file changed while it was read";
    }
    return "";
}

void PrintFault(const HexFault& fault, std::FILE* out, std::FILE* err) {
    if (fault.kind == HexFault::NoEndRecord)
        std::fprintf(out, "after line %lld: %s: the run sends nothing\n", static_cast<long long>(fault.line),
                     FaultName(fault.kind));
    else if (fault.kind == HexFault::Changed)
        std::fprintf(out, "%s: the run sends nothing\n", FaultName(fault.kind));
    else
        std::fprintf(out, "line %lld: malformed (%s): the run sends nothing\n", static_cast<long long>(fault.line),
                     FaultName(fault.kind));
    std::fprintf(err, "%s\n", ForTerminal(HexErrorText(fault)).c_str());
}

}  // namespace

PlanTotals PrintPlan(const std::string& file, bool eeprom, unsigned baud, std::FILE* out, std::FILE* err) {
    PlanTotals totals;
    totals.wireBytes = 2 + 2;  // the answered search byte and the end command
    HexFile hex(file);
    // The run's own counting pass decides whether anything is sent at all.
    const HexSurvey survey = SurveyHexFile(hex);
    if (survey.fault) {
        PrintFault(*survey.fault, out, err);
        totals.malformed = true;
        totals.wireBytes = 2;  // the search alone
    } else {
        hex.Reset();
        std::string line;
        long number = 0;
        bool endRecord = false;
        LineDigest digest;
        // As in the run: the file must be the one surveyed, at both ends.
        const bool sameAtStart = hex.Identity() == survey.identity;
        while (sameAtStart && !totals.malformed && !endRecord && !hex.Eof()) {
            hex.ReadLine(line);
            ++number;
            digest.Add(line);
            const std::uint16_t word = WordAddressOf(line);
            switch (ActionFor(line, eeprom)) {
                case LineAction::Stop:
                    std::fprintf(out, "line %ld: end record: the run reads no further\n", number);
                    endRecord = true;
                    break;
                case LineAction::PassOver:
                    std::fprintf(out, "line %ld: passed over (record type %s)\n", number,
                                 line.size() >= 9 ? line.substr(7, 2).c_str() : "missing");
                    break;
                case LineAction::HexError:
                    // The survey found no fault here: the file has changed since.
                    PrintFault(HexFault{HexFault::Changed, number}, out, err);
                    totals.malformed = true;
                    break;
                case LineAction::KeepConfig:
                    std::fprintf(out, "line %ld: passed over (config word 0x%04X)\n", number, word);
                    break;
                case LineAction::KeepEeprom:
                    std::fprintf(out, "line %ld: passed over (EEPROM without --eeprom)\n", number);
                    break;
                case LineAction::Send: {
                    const WriteFrame frame = BuildWriteFrame(line);
                    ++totals.frames;
                    totals.wireBytes += static_cast<long>(frame.length) + 2;
                    std::fprintf(out, "line %ld: written (%s, word 0x%04X, %u bytes)\n", number,
                                 ClassOf(word) == AddressClass::Program ? "program" : "EEPROM", word,
                                 static_cast<unsigned>(frame.bytes[3]));
                    break;
                }
            }
        }
        if (!totals.malformed && (!endRecord || number != survey.endRecordLine || digest.Value() != survey.digest ||
                                  hex.Identity() != survey.identity)) {
            PrintFault(HexFault{HexFault::Changed, number}, out, err);
            totals.malformed = true;
        }
    }
    hex.Close();
    const double seconds = baud ? totals.wireBytes * 10.0 / baud : 0;
    std::fprintf(out, "%ld write frames, %ld bytes on the wire, %.2f s at %u baud%s\n", totals.frames, totals.wireBytes,
                 seconds, baud, totals.malformed ? " (the run would fail)" : "");
    return totals;
}

}  // namespace korvane::cli
