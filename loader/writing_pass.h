// The writing pass over the HEX file, line by line: the one walk that a run
// sends from and that --plan prints, so that a plan cannot tell a different
// story from the run.
#pragma once

#include <cstdint>
#include <string>

#include "hexfile/hex_file.h"
#include "hexfile/hex_survey.h"
#include "loader/line_action.h"

namespace korvane {

// What is done with each line the pass reads: the run sends and shows its
// progress, the plan prints.
class WritingPassVisitor {
public:
    virtual ~WritingPassVisitor() = default;

    // Whether EEPROM data records are sent; asked anew for every line, as
    // the window's box may change during a run.
    virtual bool SendsEeprom() = 0;
    // Asked before each line is read; true ends the pass once that line has
    // been handled. It is asked before the reading because reading lets the
    // front end's events in: a stop given meanwhile counts after the next line.
    virtual bool StopAfterNextLine() { return false; }
    // Each line read, numbered from 1, with what the pass does with it and,
    // for a data record, its first word (with the linear address it lies
    // behind, in a map that honours them); false ends the pass after it. A
    // HexError line ends the pass as Changed whatever the answer.
    virtual bool OnLine(std::int64_t number, const std::string& line, LineAction action, std::uint32_t firstWord) = 0;
};

struct WritingPassEnd {
    enum Kind {
        EndRecord,  // the end record reached in the file that was counted, whole and unchanged
        Stopped,    // the visitor ended the pass after a line
        Changed,    // the file is not the one counted: a line now faulty, the end record gone or moved, other bytes
    };
    Kind kind;
    std::int64_t lastLine = 0;  // the number of the last line read; 0 when none was
};

// Reads hex again from its start, after a count (survey) that found no fault,
// and hands every line up to the end record to visitor, judged by the map of
// the count. Throws FileError.
WritingPassEnd WalkWritingPass(HexFile& hex, const HexSurvey& survey, WritingPassVisitor& visitor);

}  // namespace korvane
