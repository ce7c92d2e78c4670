// The value of one hexadecimal digit, for the development tools and tests
// (the run has its own, so that they check it rather than share its faults).
#pragma once

namespace korvane::intel_hex {

// 0-15, or -1 for a character that is no hex digit. Both letter cases count.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace korvane::intel_hex
