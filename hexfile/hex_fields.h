// The fields of a HEX line as the run reads them, digit by digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

// Value of the two-character field at pos..pos+1: its leading hex digits;
// a character past the end of the line counts as a non-digit.
std::uint8_t PairValue(std::string_view line, std::size_t pos);

// Word address of a data record: its byte address halved.
std::uint16_t WordAddressOf(std::string_view record);

}  // namespace korvane
