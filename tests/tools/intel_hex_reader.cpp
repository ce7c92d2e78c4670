#include "tests/tools/intel_hex_reader.h"

#include <vector>

namespace korvane::test {

namespace {

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the dump writes upper-case digits only
}

bool Bytes(std::string_view hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = Digit(hex[i]);
        const int low = Digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

}  // namespace

HexImage ReadIntelHex(std::string_view text) {
    HexImage image;
    std::uint32_t upper = 0;
    bool ended = false;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) {
            image.error = "line " + std::to_string(lineNumber) + " lacks CR LF";
            return image;
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 2);
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (ended) {
            image.error = where + "after the end record";
            return image;
        }
        std::vector<std::uint8_t> record;
        if (line.empty() || line[0] != ':' || !Bytes(line.substr(1), record) || record.size() < 5 ||
            record.size() != record[0] + 5u) {
            image.error = where + "malformed";
            return image;
        }
        unsigned sum = 0;
        for (std::uint8_t byte : record) sum += byte;
        if (sum % 256 != 0) {
            image.error = where + "checksum wrong";
            return image;
        }
        const std::uint32_t address = static_cast<std::uint32_t>(record[1] << 8 | record[2]);
        const std::uint8_t type = record[3];
        const std::size_t count = record[0];
        if (type == 0x00) {
            ++image.dataRecords;
            image.longestRecord = std::max(image.longestRecord, count);
            if (count > 0 && address / 16 != (address + count - 1) / 16) image.recordCrossesSixteen = true;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t at = (upper << 16) + ((address + i) & 0xFFFF);
                if (!image.bytes.emplace(at, record[4 + i]).second) {
                    image.error = where + "byte written twice";
                    return image;
                }
            }
        } else if (type == 0x01 && count == 0) {
            ended = true;
        } else if (type == 0x04 && count == 2) {
            ++image.extendedAddressRecords;
            upper = static_cast<std::uint32_t>(record[4] << 8 | record[5]);
        } else {
            image.error = where + "unexpected record type";
            return image;
        }
    }
    if (!ended) image.error = "no end record";
    return image;
}

}  // namespace korvane::test
