// Hexadecimal digits, as the HEX readers (the run's and the tools') and the
// settings read them.
#pragma once

namespace korvane {

// The digit's value 0..15 (either letter case), or -1 when c is none.
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr bool IsHexDigit(char c) { return HexDigit(c) >= 0; }

// The digit (upper case, as HEX files have them) for value's low four bits.
constexpr char UpperHexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

}  // namespace korvane
