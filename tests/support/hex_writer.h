// Builds Intel HEX text for a PIC16 image, in records of a chosen size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace korvane::test {

inline std::string HexRecord(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = head;
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (std::uint8_t b : data) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
        sum += b;
    }
    char check[4];
    std::snprintf(check, sizeof check, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + check + "\r\n";
}

// Byte-addressed data (as a PIC HEX file holds it) cut into records of at
// most recordBytes bytes, never across a gap; ends with the end record.
inline std::string HexText(const std::map<std::uint32_t, std::uint8_t>& bytes, std::size_t recordBytes) {
    std::string text;
    std::vector<std::uint8_t> data;
    std::uint32_t start = 0;
    auto flush = [&] {
        if (!data.empty()) text += HexRecord(static_cast<std::uint16_t>(start), 0x00, data);
        data.clear();
    };
    for (const auto& [address, value] : bytes) {
        if (data.empty() || address != start + data.size() || data.size() == recordBytes) {
            flush();
            start = address;
        }
        data.push_back(value);
    }
    flush();
    return text + ":00000001FF\r\n";
}

}  // namespace korvane::test
