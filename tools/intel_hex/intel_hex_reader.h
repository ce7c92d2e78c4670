// Reads Intel HEX text back into bytes by absolute address, for the
// development tools and the tests. Checks every record (checksum, length,
// digits) and names the first line at fault; the run's own parser is not
// used, so a test that decodes what a run sent does not share its faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace korvane::intel_hex {

using ByteMap = std::map<std::uint32_t, std::uint8_t>;

struct HexContents {
    ByteMap bytes;  // every data byte at its absolute address
    std::size_t dataRecords = 0;
    std::size_t extendedAddressRecords = 0;  // types 02 and 04
    std::size_t longestRecord = 0;           // data bytes in the longest data record
    bool recordCrossesSixteen = false;       // a data record spans a 16-byte boundary
    bool everyLineEndsInCrLf = true;         // false when a line ends in LF alone, or in nothing
    std::string error;                       // empty when the text is well formed, else "line N: why"
};

// Lines end in CR LF or LF. Record types 00 (data), 01 (end), 02 and 04
// (extended segment and linear address) are understood, 03 and 05 (start
// address) are skipped. A fault, a line after the end record, a byte given
// twice or a missing end record is an error; what came before it is kept.
HexContents ParseIntelHex(std::string_view text);

// The same for a file; the error names the file. Only a regular file of at
// most 16 MiB is read: anything else is refused without waiting on it.
HexContents ReadIntelHexFile(const std::string& path);

}  // namespace korvane::intel_hex
