// What the writing pass does with each line of the HEX file.
#pragma once

#include <cstdint>
#include <string_view>

#include "hexfile/hex_record.h"

namespace korvane {

// What the writing pass does with a line while the "EEPROM" box is ticked or
// not. The run and --plan both decide here, so a plan can't drift from a run.
enum class LineAction {
    HexError,    // empty, no colon, damaged, across two areas, odd or moved: the run stops with a HEX error
    Send,        // a data record written to the target
    KeepConfig,  // configuration words: never sent
    KeepEeprom,  // EEPROM data while the box isn't ticked
    PassOver,    // a record of another type
    Stop,        // the end record: the pass reads no further
};
// The areas are those of map: the classic map unless a chip of another is named.
LineAction ActionFor(std::string_view line, bool eepromTicked, const chips::MemoryMap& map = chips::ClassicMap);
// The same for a line already judged in file order (LineJudge).
LineAction ActionFor(LineKind kind, std::string_view line, bool eepromTicked,
                     const chips::MemoryMap& map = chips::ClassicMap);
// The same for a data record at firstWord, its full word address where a
// linear address record moves it (LineJudge::FirstWordOf).
LineAction ActionFor(LineKind kind, std::uint32_t firstWord, bool eepromTicked, const chips::MemoryMap& map);

}  // namespace korvane
