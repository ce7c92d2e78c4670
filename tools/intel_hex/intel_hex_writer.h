// Writes Intel HEX text for the development tools and the tests: data
// records, a type 04 record whenever the upper 16 address bits change, the
// end record last, every line ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace korvane::intel_hex {

// One record with its checksum, CR LF ended.
std::string HexRecord(std::uint16_t address, std::uint8_t type, std::span<const std::uint8_t> data);
inline std::string HexRecord(std::uint16_t address, std::uint8_t type, std::initializer_list<std::uint8_t> data) {
    return HexRecord(address, type, std::span<const std::uint8_t>(data.begin(), data.size()));
}

inline constexpr const char* EndRecord = ":00000001FF\r\n";

enum class RecordCut {
    Aligned,         // a record never crosses a multiple of the record size
    FromBlockStart,  // records follow each other from the start of each block
};

class IntelHexWriter {
public:
    explicit IntelHexWriter(std::size_t recordBytes = 16, RecordCut cut = RecordCut::Aligned);

    // One block of consecutive bytes from address on.
    void Data(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // The text, with the end record.
    std::string Finish();

private:
    std::string text_;
    std::size_t recordBytes_;
    RecordCut cut_;
    std::uint32_t upper_ = 0;  // upper address bits in force; 0 until a type 04 record says otherwise
};

// Byte-addressed data (as a PIC HEX file holds it) in records of at most
// recordBytes bytes, each run of consecutive addresses cut from its start,
// never across a gap; ends with the end record.
std::string HexText(const std::map<std::uint32_t, std::uint8_t>& bytes, std::size_t recordBytes);

}  // namespace korvane::intel_hex
