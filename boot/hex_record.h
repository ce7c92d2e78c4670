// What the run makes of one line of the HEX file. Only the colon and the
// record type are looked at here; the rest is the protocol's business.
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
    Data,        // type "00": written
    EndOfFile,   // type "01": the writing pass stops
    Other,       // anything else, also a line shorter than 9: passed over
};

inline LineKind ClassifyLine(std::string_view line) {
    if (line.empty()) return LineKind::Empty;
    if (line[0] != ':') return LineKind::NoColon;
    if (line.size() < 9) return LineKind::Other;
    const std::string_view type = line.substr(7, 2);
    if (type == "00") return LineKind::Data;
    if (type == "01") return LineKind::EndOfFile;
    return LineKind::Other;
}

}  // namespace korvane
