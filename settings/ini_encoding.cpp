#include "settings/ini_encoding.h"

#include <cstddef>
#include <cstdint>

namespace korvane {

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& text, std::uint32_t code) {
    const auto byte = [&text](std::uint32_t b) { text += static_cast<char>(b); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

void AppendUtf16Le(std::string& content, std::uint32_t unit) {
    content += static_cast<char>(unit & 0xFF);
    content += static_cast<char>(unit >> 8);
}

// The code at the start of text (UTF-8, or a lone surrogate's three-byte
// form) and its length in bytes; 0 when text doesn't start with one.
std::size_t NextCode(std::string_view text, std::uint32_t& code) {
    const auto at = [&text](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    const std::uint32_t lead = at(0);
    std::size_t length = 0;
    std::uint32_t least = 0;  // the smallest code of that length: shorter forms are refused
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (at(i) & 0x3F);
    }
    return code >= least && code <= 0x10FFFF ? length : 0;
}

}  // namespace

bool DecodeIniFile(std::string_view content, IniEncoding& encoding, std::string& text) {
    text.clear();
    if (content.starts_with(Utf8Mark)) {
        encoding = IniEncoding::Utf8;
        text = content.substr(Utf8Mark.size());
        return true;
    }
    if (!content.starts_with(Utf16LeMark)) {
        encoding = IniEncoding::Bytes;
        text = content;
        return true;
    }
    encoding = IniEncoding::Utf16Le;
    content.remove_prefix(Utf16LeMark.size());
    if (content.size() % 2 != 0) return false;
    const auto unitAt = [&content](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(content[i])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(content[i + 1])) << 8);
    };
    text.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); i += 2) {
        const std::uint32_t unit = unitAt(i);
        if (IsHighSurrogate(unit) && i + 2 < content.size() && IsLowSurrogate(unitAt(i + 2))) {
            AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00));
            i += 2;
        } else {
            AppendUtf8(text, unit);  // a lone surrogate too
        }
    }
    return true;
}

bool EncodeIniFile(std::string_view text, IniEncoding encoding, std::string& content) {
    content.clear();
    switch (encoding) {
        case IniEncoding::Bytes: content = text; return true;
        case IniEncoding::Utf8: content = std::string(Utf8Mark) + std::string(text); return true;
        case IniEncoding::Utf16Le: break;
    }
    content = Utf16LeMark;
    content.reserve(Utf16LeMark.size() + 2 * text.size());
    bool afterHigh = false;  // the last code was a lone high surrogate
    while (!text.empty()) {
        std::uint32_t code = 0;
        const std::size_t length = NextCode(text, code);
        if (length == 0) return false;
        // A high and a low surrogate in a row would read back as the pair,
        // which the decoder gives as one four-byte code: not what was written.
        if (afterHigh && IsLowSurrogate(code)) return false;
        afterHigh = IsHighSurrogate(code);
        if (code >= 0x10000) {
            AppendUtf16Le(content, 0xD800 + ((code - 0x10000) >> 10));
            AppendUtf16Le(content, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            AppendUtf16Le(content, code);
        }
        text.remove_prefix(length);
    }
    return true;
}

}  // namespace korvane
