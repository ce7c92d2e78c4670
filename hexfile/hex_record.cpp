#include "hexfile/hex_record.h"

#include <array>
#include <cstdint>

#include "common/hex_digit.h"
#include "hexfile/hex_fields.h"

namespace korvane {

namespace {

// Intel HEX record types.
constexpr std::uint8_t DataRecord = 0x00;
constexpr std::uint8_t EndRecord = 0x01;
constexpr std::uint8_t SegmentAddressRecord = 0x02;
constexpr std::uint8_t LinearAddressRecord = 0x04;
constexpr std::uint32_t LastClassicByte = 0xFFFF;
constexpr std::uint8_t LastKnownType = 0x05;  // 02 to 05: addresses and start addresses

// The byte at pos and pos + 1, or -1 unless both are hex digits.
int PairAt(std::string_view line, std::size_t pos) {
    const int high = HexDigitValues[static_cast<unsigned char>(line[pos])];
    const int low = HexDigitValues[static_cast<unsigned char>(line[pos + 1])];
    return (high | low) < 0 ? -1 : high * 16 + low;
}

// A record whose digits and checksum hold; line has 9 characters or more.
bool RecordIntact(std::string_view line) {
    // The count first: it says how much follows the address and the type.
    const int count = PairAt(line, 1);
    if (count < 0) return false;
    const std::size_t length = 11 + 2 * static_cast<std::size_t>(count);
    if (line.size() < length) return false;
    unsigned sum = static_cast<unsigned>(count);
    for (std::size_t pos = 3; pos < length; pos += 2) {
        const int value = PairAt(line, pos);
        if (value < 0) return false;
        sum += static_cast<unsigned>(value);
    }
    return (sum & 0xFF) == 0;
}

// Data byte k of a record lies in word WordAddressOf + k / 2, so its last
// byte decides where the record ends.
// base: the byte address the record lies behind.
LineKind DataRecordKind(std::string_view record, const chips::MemoryMap& map, std::uint32_t base) {
    const std::uint8_t count = PairValue(record, 1);
    if (count != 0) {
        const std::uint32_t first = base / 2 + WordAddressOf(record);
        const std::uint32_t last = first + (count - 1u) / 2u;
        const chips::AddressClass from = map.ClassOf(first);
        if (from != map.ClassOf(last))
            return from == chips::AddressClass::Program ? LineKind::IntoConfig : LineKind::IntoEeprom;
    }
    if (count % 2 != 0) return LineKind::OddCount;
    if (PairValue(record, 5) % 2 != 0) return LineKind::OddAddress;
    return LineKind::Data;
}

bool IsDataKind(LineKind kind) {
    switch (kind) {
        case LineKind::Data:
        case LineKind::IntoConfig:
        case LineKind::IntoEeprom:
        case LineKind::OddCount:
        case LineKind::OddAddress: return true;
        default: return false;
    }
}

LineKind ClassifyAt(std::string_view line, const chips::MemoryMap& map, std::uint32_t base) {
    if (line.empty()) return LineKind::Empty;
    if (line[0] != ':') return LineKind::NoColon;
    if (line.size() < 9) return LineKind::Other;
    if (!RecordIntact(line)) return LineKind::Damaged;
    const std::uint8_t type = PairValue(line, 7);
    if (type == DataRecord) return DataRecordKind(line, map, base);
    if (type == EndRecord) return PairValue(line, 1) == 0 ? LineKind::EndOfFile : LineKind::Damaged;
    if (type == SegmentAddressRecord || type == LinearAddressRecord)
        return PairValue(line, 1) == 2 ? LineKind::Other : LineKind::Damaged;
    return type <= LastKnownType ? LineKind::Other : LineKind::Damaged;
}

}  // namespace

LineKind ClassifyLine(std::string_view line, const chips::MemoryMap& map) { return ClassifyAt(line, map, 0); }

LineKind LineJudge::Classify(std::string_view line) {
    const bool honoured = linear_ && map_->HonoursLinearAddresses();
    const LineKind kind = ClassifyAt(line, *map_, honoured ? base_ : 0);
    if (kind == LineKind::Other && line.size() >= 9) {
        const std::uint8_t type = PairValue(line, 7);
        const std::uint32_t value = PairValue(line, 9) * 256u + PairValue(line, 11);
        if (type == LinearAddressRecord) {
            base_ = value << 16;
            linear_ = true;
        }
        if (type == SegmentAddressRecord) {
            base_ = value << 4;
            linear_ = false;
        }
        return kind;
    }
    if (!IsDataKind(kind)) return kind;
    const std::uint32_t count = PairValue(line, 1);
    const std::uint32_t first = base_ + PairValue(line, 3) * 256u + PairValue(line, 5);
    const std::uint32_t last = count == 0 ? first : first + count - 1;
    if (!map_->HonoursLinearAddresses()) {
        if (last > LastClassicByte) return LineKind::AboveClassic;
        if (base_ != 0) return LineKind::Shifted;
        return kind;
    }
    if (base_ != 0 && !linear_) return LineKind::Shifted;
    if (last > map_->lastHexByte) return LineKind::BeyondMap;
    return kind;
}

std::uint32_t LineJudge::FirstWordOf(std::string_view record) const {
    const bool honoured = linear_ && map_->HonoursLinearAddresses();
    return (honoured ? base_ / 2 : 0) + WordAddressOf(record);
}

}  // namespace korvane
