// Writes Intel HEX text: data records of at most 16 bytes that never cross
// a 16-byte boundary, type 04 records whenever the upper 16 address bits
// change, the end record last, every line ended by CR LF.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvane::target {

class IntelHexWriter {
public:
    void Data(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::string Finish();

private:
    void Record(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> bytes);

    std::string text_;
    std::uint32_t upper_ = 0;  // upper address bits in force; 0 until a type 04 record says otherwise
};

}  // namespace korvane::target
