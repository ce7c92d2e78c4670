// The run's counting pass: it counts the lines for the progress bar and
// judges, before anything is sent, every line the writing pass will act on.
// The first fault in file order stops the run with a HEX error; --plan asks
// the same question so it cannot tell a different story.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chips/chips.h"
#include "hexfile/chip_fit.h"
#include "hexfile/hex_file.h"
#include "hexfile/hex_record.h"

namespace korvane {

struct HexFault {
    enum Kind {
        EmptyLine,     // at line
        NoColon,       // at line
        Damaged,       // a record at line
        IntoConfig,    // a data record at line runs from program memory into the ID/configuration words
        IntoEeprom,    // a data record at line runs from the ID/configuration words into the EEPROM
        OddCount,      // a data record at line has an odd byte count
        OddAddress,    // a data record at line starts at an odd byte address
        AboveClassic,  // a data record at line lies above byte address 0xFFFF: a file for a larger chip
        Shifted,       // a data record at line is moved by a segment address below 64 KiB
        // With a named chip (ChipMisfit): a data record at line lies
        BeyondProgram,  // beyond the chip's program memory
        OnBootloader,   // on the bootloader's page
        BeyondEeprom,   // beyond the chip's EEPROM
        NoEeprom,       // in EEPROM, which the chip does not have
        NoSuchWord,     // on ID/configuration words the chip does not have, or above every address of its map
        NoEndRecord,    // the file ends after line without an end record
        Changed,        // the file is not the one counted
    };
    Kind kind;
    std::int64_t line = 0;
};

// The fault a line of this kind is, if any.
std::optional<HexFault> LineFault(LineKind kind, std::int64_t line);

// The fault of a data record at line that does not fit the named chip.
HexFault ChipFault(ChipMisfit misfit, std::int64_t line);

// A fingerprint of the lines up to the end record, as far as the run keeps
// them: a rewrite that leaves size and times as they were still shows.
class LineDigest {
public:
    void Add(std::string_view line);
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0;
};

struct HexSurvey {
    std::int64_t lineCount = 0;      // every line, also those behind the end record
    std::int64_t endRecordLine = 0;  // where the writing pass will stop
    std::optional<HexFault> fault;   // the first one; then the counts stop there
    FileIdentity identity;           // the file as it was counted
    std::uint64_t digest = 0;        // LineDigest of lines 1 to endRecordLine
    bool stopped = false;            // keepReading ended the count: nothing is judged
    // With a named chip: its configuration words as the file sets them,
    // which are never sent, up to the first fault.
    FileConfigWords configWords;
    // The memory map the lines were judged by, which the writing pass judges
    // them by again: the named chip's, else the classic map.
    const chips::MemoryMap* map = &chips::ClassicMap;
};

// Reads the file from its start; throws FileError. keepReading, if given, is
// asked after every block read whether to go on (HexFile::WhileReading).
// With a chip named, every data record is also judged against that chip
// (MisfitOf), whether the run would send it or not, and the configuration
// words are collected.
HexSurvey SurveyHexFile(HexFile& hex, std::function<bool()> keepReading = {}, const chips::Chip* chip = nullptr);
// The count of a file judged by map alone, no chip named: what --plan
// prints before it judges the records against a chip of that map.
HexSurvey SurveyHexFileInMap(HexFile& hex, const chips::MemoryMap& map);

}  // namespace korvane
