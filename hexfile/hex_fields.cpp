#include "hexfile/hex_fields.h"

namespace korvane {

namespace {
int DigitAt(std::string_view line, std::size_t pos) {
    return pos < line.size() ? HexDigitValues[static_cast<unsigned char>(line[pos])] : -1;
}
}  // namespace

std::uint8_t PairValue(std::string_view line, std::size_t pos) {
    const int high = DigitAt(line, pos);
    if (high < 0) return 0;
    const int low = DigitAt(line, pos + 1);
    return static_cast<std::uint8_t>(low < 0 ? high : high * 16 + low);
}

std::uint16_t WordAddressOf(std::string_view record) {
    const unsigned byteAddress = PairValue(record, 3) * 256u + PairValue(record, 5);
    return static_cast<std::uint16_t>(byteAddress / 2);
}

}  // namespace korvane
