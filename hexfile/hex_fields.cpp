#include "hexfile/hex_fields.h"

#include "common/hex_digit.h"

namespace korvane {

std::uint8_t PairValue(std::string_view line, std::size_t pos) {
    unsigned value = 0;
    for (std::size_t i = pos; i < pos + 2 && i < line.size(); ++i) {
        const int digit = HexDigit(line[i]);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint8_t>(value);
}

std::uint16_t WordAddressOf(std::string_view record) {
    const unsigned byteAddress = PairValue(record, 3) * 256u + PairValue(record, 5);
    return static_cast<std::uint16_t>(byteAddress / 2);
}

}  // namespace korvane
