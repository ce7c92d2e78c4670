// What the run makes of one line of the HEX file. Every record is checked
// whole, whatever its type, so that one damaged character can neither have a
// record sent with made-up digits nor turn it into an end record or into a
// record the run passes over. What the run then does with a line is the
// run's own business.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvane {

// The longest Intel HEX record: 255 data bytes make 11 + 2 * 255 characters.
// Nothing the run looks at lies further into a line.
inline constexpr std::size_t LongestRecordText = 11 + 2 * 255;

enum class LineKind {
    Empty,       // a HEX error
    NoColon,     // a HEX error
    Damaged,     // a HEX error: a record that the run can't trust
    IntoConfig,  // a HEX error: a data record running from program memory into the ID/configuration words
    IntoEeprom,  // a HEX error: a data record running from the ID/configuration words into the EEPROM
    Data,        // type "00": handed to Communication
    EndOfFile,   // type "01": the writing pass stops
    Other,       // types "02" to "05", also a line shorter than 9: passed over
};

// A record of 9 characters or more is damaged when its count, address or
// type is not two hex digits each, the characters its count implies are
// missing or not hex digits, its checksum is wrong, its type is above "05",
// or it is an end record whose count is not "00". Characters after the
// checksum are not looked at. A data record whose bytes lie in two memory
// areas is refused whole: none of its words may reach an area it was not
// sent for.
LineKind ClassifyLine(std::string_view line);

}  // namespace korvane
