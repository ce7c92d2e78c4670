// Line ends in names and texts.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Whether a file name can be kept in korvane.ini, which holds one value a
// line: a name with a line feed or a carriage return in it would split its
// line, and the settings could not be saved.
inline bool HoldsLineEnd(std::string_view name) { return name.find_first_of("\r\n") != std::string_view::npos; }

// Terminal lines for a message-box text: its CR LF / LF CR pairs as one line end.
inline std::string ForTerminal(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            const char partner = c == '\r' ? '\n' : '\r';
            if (i + 1 < text.size() && text[i + 1] == partner) ++i;
            out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace korvane
