#include "tools/target/intel_hex_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace korvane::target {

namespace {
constexpr std::uint32_t RecordSpan = 16;
}

void IntelHexWriter::Data(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::uint32_t upper = address >> 16;
        if (upper != upper_) {
            const std::array<std::uint8_t, 2> base{static_cast<std::uint8_t>(upper >> 8),
                                                   static_cast<std::uint8_t>(upper)};
            Record(0x04, 0, base);
            upper_ = upper;
        }
        const std::size_t room = RecordSpan - address % RecordSpan;
        const std::size_t take = std::min<std::size_t>(room, bytes.size());
        Record(0x00, static_cast<std::uint16_t>(address), bytes.first(take));
        address += static_cast<std::uint32_t>(take);
        bytes = bytes.subspan(take);
    }
}

std::string IntelHexWriter::Finish() {
    Record(0x01, 0, {});
    return std::move(text_);
}

void IntelHexWriter::Record(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> bytes) {
    char field[16];
    unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(bytes.size()), address, type);
    text_ += field;
    for (std::uint8_t byte : bytes) {
        std::snprintf(field, sizeof field, "%02X", byte);
        text_ += field;
        sum += byte;
    }
    std::snprintf(field, sizeof field, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text_ += field;
}

}  // namespace korvane::target
