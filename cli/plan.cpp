#include "cli/plan.h"

#include "cli/console.h"
#include "common/line_ends.h"
#include "hexfile/hex_file.h"
#include "hexfile/hex_record.h"
#include "hexfile/hex_survey.h"
#include "loader/hex_error_text.h"
#include "loader/line_action.h"
#include "loader/protocol.h"
#include "loader/writing_pass.h"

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
        case HexFault::OddCount: return "data record of an odd byte count: a frame carries whole words";
        case HexFault::OddAddress: return "data record at an odd byte address: a frame starts at a whole word";
        case HexFault::AboveClassic:
            return "data record above byte address 0xFFFF: the file is for a chip with more memory than the classic "
                   "PIC16 (an enhanced mid-range PIC16 or a PIC18)";
        case HexFault::Shifted: return "data record moved by a segment address (type 02)";
        case HexFault::BeyondProgram: return "data record beyond the named chip's program memory";
        case HexFault::OnBootloader: return "data record on the named chip's bootloader";
        case HexFault::BeyondEeprom: return "data record beyond the named chip's EEPROM";
        case HexFault::NoEeprom: return "EEPROM data record: the named chip has no data EEPROM";
        case HexFault::NoSuchWord: return "data record at an address the named chip does not have";
        case HexFault::NoEndRecord: return "no end record";
        case HexFault::Changed: return "the file changed while it was read";
    }
    return "";
}

void PrintFault(const HexFault& fault, std::FILE* out, std::FILE* err) {
    if (fault.kind == HexFault::NoEndRecord)
        Print(out, "after line %lld: %s: the run sends nothing\n", static_cast<long long>(fault.line),
              FaultName(fault.kind));
    else if (fault.kind == HexFault::Changed)
        Print(out, "%s: the run sends nothing\n", FaultName(fault.kind));
    else
        Print(out, "line %lld: malformed (%s): the run sends nothing\n", static_cast<long long>(fault.line),
              FaultName(fault.kind));
    Print(err, "%s\n", ForTerminal(HexErrorText(fault)).c_str());
}

// The plan's side of the writing pass: a line of text for each line, and the
// frames and bytes the run would send.
class PlanPrinter final : public WritingPassVisitor {
public:
    PlanPrinter(bool eeprom, const chips::MemoryMap& map, std::FILE* out, PlanTotals& totals)
        : eeprom_(eeprom), map_(map), out_(out), totals_(totals) {}

    bool SendsEeprom() override { return eeprom_; }
    bool OnLine(std::int64_t lineNumber, const std::string& line, LineAction action, std::uint32_t word) override {
        const long number = static_cast<long>(lineNumber);
        switch (action) {
            case LineAction::Stop: Print(out_, "line %ld: end record: the run reads no further\n", number); break;
            case LineAction::PassOver:
                Print(out_, "line %ld: passed over (record type %s)\n", number,
                      line.size() >= 9 ? line.substr(7, 2).c_str() : "missing");
                break;
            case LineAction::HexError:
                // The survey found no fault here: the file has changed since,
                // which the pass reports.
                break;
            case LineAction::KeepConfig:
                Print(out_, "line %ld: passed over (config word 0x%04X)\n", number, static_cast<unsigned>(word));
                break;
            case LineAction::KeepEeprom:
                Print(out_, "line %ld: passed over (EEPROM without --eeprom)\n", number);
                break;
            case LineAction::Send: {
                const WriteFrame frame = BuildWriteFrame(line, word);
                ++totals_.frames;
                totals_.wireBytes += static_cast<long>(frame.length) + 2;
                Print(out_, "line %ld: written (%s, word 0x%04X, %u bytes)\n", number,
                      map_.ClassOf(word) == chips::AddressClass::Program ? "program" : "EEPROM",
                      static_cast<unsigned>(word), static_cast<unsigned>(frame.bytes[3]));
                break;
            }
        }
        return true;
    }

private:
    const bool eeprom_;
    const chips::MemoryMap& map_;
    std::FILE* const out_;
    PlanTotals& totals_;
};

}  // namespace

PlanTotals PrintPlan(const std::string& file, bool eeprom, unsigned baud, std::FILE* out, std::FILE* err,
                     const chips::MemoryMap& map) {
    PlanTotals totals;
    totals.wireBytes = 2 + 2;  // the answered search byte and the end command
    HexFile hex(file);
    // The run's own counting pass decides whether anything is sent at all.
    const HexSurvey survey = SurveyHexFileInMap(hex, map);
    if (survey.fault) {
        PrintFault(*survey.fault, out, err);
        totals.malformed = true;
        totals.wireBytes = 2;  // the search alone
    } else {
        // The run's own writing pass, which reads the file as it sends.
        PlanPrinter printer(eeprom, map, out, totals);
        const WritingPassEnd pass = WalkWritingPass(hex, survey, printer);
        if (pass.kind != WritingPassEnd::EndRecord) {
            PrintFault(HexFault{HexFault::Changed, pass.lastLine}, out, err);
            totals.malformed = true;
        }
    }
    hex.Close();
    const double seconds = baud ? totals.wireBytes * 10.0 / baud : 0;
    Print(out, "%ld write frames, %ld bytes on the wire, %.2f s at %u baud%s\n", totals.frames, totals.wireBytes,
          seconds, baud, totals.malformed ? " (the run would fail)" : "");
    return totals;
}

}  // namespace korvane::cli
