// The fields of a HEX line as the run reads them, digit by digit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/hex_digit.h"

namespace korvane {

// Every character's value as a hex digit, or -1: the run judges millions of
// lines in a large file, so a lookup beats comparisons.
inline constexpr std::array<std::int8_t, 256> HexDigitValues = [] {
    std::array<std::int8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(HexDigit(static_cast<char>(c)));
    return values;
}();

// Value of the two-character field at pos..pos+1: its leading hex digits;
// a character past the end of the line counts as a non-digit.
std::uint8_t PairValue(std::string_view line, std::size_t pos);

// Word address of a data record: its byte address halved.
std::uint16_t WordAddressOf(std::string_view record);

}  // namespace korvane
