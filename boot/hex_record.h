// What the run makes of one line of the HEX file. The colon and the record
// type decide; a data record is also checked whole, so that a damaged or cut
// record is never sent with made-up digits. The rest is the protocol's
// business.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvane {

// The longest Intel HEX record: 255 data bytes make 11 + 2 * 255 characters.
// Nothing the run looks at lies further into a line.
inline constexpr std::size_t LongestRecordText = 11 + 2 * 255;

enum class LineKind {
    Empty,      // a HEX error
    NoColon,    // a HEX error
    Damaged,    // a HEX error: a type "00" record that the run can't trust
    Data,       // type "00": handed to Communication
    EndOfFile,  // type "01": the writing pass stops
    Other,      // anything else, also a line shorter than 9: passed over
};

// A type "00" record is damaged when its count or address is not two hex
// digits each, or, unless it holds configuration words (never sent), when
// the characters its count implies are missing or not hex digits, or its
// checksum is wrong. Characters after the checksum are not looked at.
LineKind ClassifyLine(std::string_view line);

// What the writing pass does with a line while the "EEPROM" box is ticked or
// not. The run and --plan both decide here, so a plan can't drift from a run.
enum class LineAction {
    HexError,    // empty, no colon or damaged: the run stops with a HEX error
    Send,        // a data record written to the target
    KeepConfig,  // configuration words: never sent
    KeepEeprom,  // EEPROM data while the box isn't ticked
    PassOver,    // a record of another type
    Stop,        // the end record: the pass reads no further
};
LineAction ActionFor(std::string_view line, bool eepromTicked);

}  // namespace korvane
