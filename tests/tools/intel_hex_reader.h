// Reads Intel HEX text back into bytes by absolute address, for checking
// what korvane-target dumps. Strict: every line must end in CR LF, carry a
// right checksum, and the end record must come last.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace korvane::test {

struct HexImage {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::size_t dataRecords = 0;
    std::size_t extendedAddressRecords = 0;
    std::size_t longestRecord = 0;
    bool recordCrossesSixteen = false;  // a data record spans a 16-byte boundary
    std::string error;  // empty when the text was well formed
};

HexImage ReadIntelHex(std::string_view text);

}  // namespace korvane::test
