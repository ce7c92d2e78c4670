#include "tools/intel_hex/intel_hex_reader.h"

#include <algorithm>
#include <vector>

#include "common/hex_digit.h"

namespace korvane::intel_hex {

namespace {

bool DecodeBytes(std::string_view hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

// Takes the next line off text, without its line end.
std::string_view NextLine(std::string_view& text, bool& crlf) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    crlf = end != std::string_view::npos && !line.empty() && line.back() == '\r';
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

HexContents ParseIntelHex(std::string_view text) {
    HexContents contents;
    std::uint32_t base = 0;  // from the last extended address record
    bool ended = false;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        bool crlf = false;
        const std::string_view line = NextLine(text, crlf);
        if (!crlf) contents.everyLineEndsInCrLf = false;
        auto fail = [&](const char* why) {
            contents.error = "line " + std::to_string(lineNumber) + ": " + why;
            return contents;
        };
        if (ended) return fail("after the end record");
        std::vector<std::uint8_t> record;
        if (line.empty() || line[0] != ':' || !DecodeBytes(line.substr(1), record) || record.size() < 5 ||
            record.size() != record[0] + 5u)
            return fail("malformed");
        unsigned sum = 0;
        for (std::uint8_t byte : record) sum += byte;
        if (sum % 256 != 0) return fail("checksum wrong");

        const std::size_t count = record[0];
        const std::uint32_t offset = static_cast<std::uint32_t>(record[1] << 8 | record[2]);
        const std::uint8_t type = record[3];
        if (type == 0x00) {
            ++contents.dataRecords;
            contents.longestRecord = std::max(contents.longestRecord, count);
            if (count > 0 && offset / 16 != (offset + count - 1) / 16) contents.recordCrossesSixteen = true;
            for (std::size_t i = 0; i < count; ++i) {
                // The offset wraps within its 64K segment.
                const std::uint32_t at = base + ((offset + static_cast<std::uint32_t>(i)) & 0xFFFF);
                if (!contents.bytes.emplace(at, record[4 + i]).second) return fail("byte given twice");
            }
        } else if (type == 0x01 && count == 0) {
            ended = true;
        } else if ((type == 0x02 || type == 0x04) && count == 2) {
            ++contents.extendedAddressRecords;
            const std::uint32_t value = static_cast<std::uint32_t>(record[4] << 8 | record[5]);
            base = type == 0x04 ? value << 16 : value << 4;
        } else if ((type == 0x03 || type == 0x05) && count == 4) {
            // A start address means nothing to a PIC image.
        } else {
            return fail("unexpected record type");
        }
    }
    if (!ended) contents.error = "no end record";
    return contents;
}

}  // namespace korvane::intel_hex
