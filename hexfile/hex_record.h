// What the run makes of one line of the HEX file. Every record is checked
// whole, whatever its type, so that one damaged character can neither have a
// record sent with made-up digits nor turn it into an end record or into a
// record the run passes over. What the run then does with a line is the
// run's own business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chips/memory_map.h"

namespace korvane {

// The longest Intel HEX record: 255 data bytes make 11 + 2 * 255 characters.
// Nothing the run looks at lies further into a line.
inline constexpr std::size_t LongestRecordText = 11 + 2 * 255;

enum class LineKind {
    Empty,         // a HEX error
    NoColon,       // a HEX error
    Damaged,       // a HEX error: a record that the run can't trust
    IntoConfig,    // a HEX error: a data record running from program memory into the ID/configuration words
    IntoEeprom,    // a HEX error: a data record running from the ID/configuration words into the EEPROM
    OddCount,      // a HEX error: a data record of an odd byte count, whose last byte no frame carries
    OddAddress,    // a HEX error: a data record at an odd byte address, which no frame can start at
    AboveClassic,  // a HEX error: a data record above byte address 0xFFFF, where a classic PIC16 has no memory
    Shifted,       // a HEX error: a data record that a segment address (type 02) moves elsewhere below 64 KiB
    BeyondMap,     // a HEX error: in a map reached through linear addresses, a data record above its last address
    Data,          // type "00": handed to Communication
    EndOfFile,     // type "01": the writing pass stops
    Other,         // types "02" to "05", also a line shorter than 9: passed over
};

// A record of 9 characters or more is damaged when its count, address or
// type is not two hex digits each, the characters its count implies are
// missing or not hex digits, its checksum is wrong, its type is above "05",
// it is an end record whose count is not "00", or an extended address
// record (02, 04) whose count is not "02". Characters after the checksum are
// not looked at. A data record whose bytes lie in two memory areas is
// refused whole: none of its words may reach an area it was not sent for.
// A frame carries whole words, so a data record of an odd count or at an
// odd byte address is refused too. The areas are those of map, the classic
// map unless a chip of another is named. This looks at the line alone; the
// address records before it are LineJudge's business.
LineKind ClassifyLine(std::string_view line, const chips::MemoryMap& map = chips::ClassicMap);

// The lines of a file judged in file order: ClassifyLine, and the address
// that the extended address records (02 segment, 04 linear) give the data
// records after them. The run sends a record at its own 16-bit address, so
// a data record that such an address moves is refused: above 0xFFFF it is
// for a chip with more memory than the classic PIC16. An address of zero
// (gpasm begins every file with one) moves nothing. A map that reaches above
// 64 KiB (the enhanced mid-range's) honours the linear addresses instead:
// its data records are judged, and sent, at their full address; a segment
// address that moves one is refused there too.
class LineJudge {
public:
    explicit LineJudge(const chips::MemoryMap& map = chips::ClassicMap) : map_(&map) {}
    LineKind Classify(std::string_view line);
    // The word address of a data record judged last, with the linear
    // address it lies behind where the map honours that.
    std::uint32_t FirstWordOf(std::string_view record) const;

private:
    const chips::MemoryMap* map_;
    std::uint32_t base_ = 0;  // byte address added to the records' own
    bool linear_ = false;     // base_ is a linear address (type 04)
};

}  // namespace korvane
