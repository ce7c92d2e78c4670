#include "tools/intel_hex/intel_hex_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace korvane::intel_hex {

std::string HexRecord(std::uint16_t address, std::uint8_t type, std::span<const std::uint8_t> data) {
    char field[16];
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = field;
    for (std::uint8_t byte : data) {
        std::snprintf(field, sizeof field, "%02X", byte);
        line += field;
        sum += byte;
    }
    std::snprintf(field, sizeof field, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + field;
}

IntelHexWriter::IntelHexWriter(std::size_t recordBytes, RecordCut cut)
    : recordBytes_(std::clamp<std::size_t>(recordBytes, 1, 255)), cut_(cut) {}

void IntelHexWriter::Data(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::uint32_t upper = address >> 16;
        if (upper != upper_) {
            const std::array<std::uint8_t, 2> base{static_cast<std::uint8_t>(upper >> 8),
                                                   static_cast<std::uint8_t>(upper)};
            text_ += HexRecord(0, 0x04, base);
            upper_ = upper;
        }
        std::size_t room = cut_ == RecordCut::Aligned ? recordBytes_ - address % recordBytes_ : recordBytes_;
        room = std::min<std::size_t>(room, 0x10000 - (address & 0xFFFF));  // a record stays in its 64K
        const std::size_t take = std::min(room, bytes.size());
        text_ += HexRecord(static_cast<std::uint16_t>(address), 0x00, bytes.first(take));
        address += static_cast<std::uint32_t>(take);
        bytes = bytes.subspan(take);
    }
}

std::string IntelHexWriter::Finish() {
    text_ += EndRecord;
    return std::move(text_);
}

std::string HexText(const std::map<std::uint32_t, std::uint8_t>& bytes, std::size_t recordBytes) {
    IntelHexWriter writer(recordBytes, RecordCut::FromBlockStart);
    std::vector<std::uint8_t> block;
    std::uint32_t start = 0;
    for (const auto& [address, value] : bytes) {
        if (!block.empty() && address != start + block.size()) {
            writer.Data(start, block);
            block.clear();
        }
        if (block.empty()) start = address;
        block.push_back(value);
    }
    if (!block.empty()) writer.Data(start, block);
    return writer.Finish();
}

}  // namespace korvane::intel_hex
