#include "settings/ini_file.h"

#include <string_view>

#include "settings/settings_storage.h"

namespace korvane {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

bool IsQuoted(std::string_view v) {
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line {
    std::string raw;  // the bytes of the line, with its line end if it has one
    LineKind kind = LineKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed and unquoted
};

Line ParseLine(std::string raw) {
    Line line;
    std::string_view text = raw;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    text = Trim(text);
    if (text.empty()) {
        line.kind = LineKind::Blank;
    } else if (text.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (text.front() == '[') {
        const auto close = text.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = Trim(text.substr(1, close - 1));
        }
    } else if (const auto eq = text.find('='); eq != std::string_view::npos) {
        const auto name = Trim(text.substr(0, eq));
        if (!name.empty()) {
            auto value = Trim(text.substr(eq + 1));
            if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
            line.kind = LineKind::Key;
            line.name = name;
            line.value = value;
        }
    }
    line.raw = std::move(raw);
    return line;
}

std::vector<Line> ParseLines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        end = (end == std::string::npos) ? content.size() : end + 1;
        lines.push_back(ParseLine(content.substr(start, end - start)));
        start = end;
    }
    return lines;
}

// Index of the first section header named section, or npos.
std::size_t FindSection(const std::vector<Line>& lines, const std::string& section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Section && EqualNoCase(lines[i].name, section)) return i;
    }
    return std::string::npos;
}

// One past the last line of the section whose header is at index header.
std::size_t SectionEnd(const std::vector<Line>& lines, std::size_t header) {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Section) ++i;
    return i;
}

std::string FormatValue(const std::string& value) {
    const std::string_view v = value;
    if (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || IsQuoted(v))) {
        return '"' + value + '"';
    }
    return value;
}

std::string KeyLine(const std::string& key, const std::string& value) {
    return key + '=' + FormatValue(value) + std::string(kLineEnd);
}

// Adds what is missing of a line end: after a lone CR only the LF, since a
// second CR would become part of the line.
void EndLine(Line& line) {
    if (line.raw.empty()) {
        line.raw = kLineEnd;
    } else if (line.raw.back() == '\r') {
        line.raw += '\n';
    } else if (line.raw.back() != '\n') {
        line.raw += kLineEnd;
    }
}

}  // namespace

bool IniNamesEqual(const std::string& a, const std::string& b) { return EqualNoCase(a, b); }

std::string IniValue(const TIniValues& values, const std::string& key) {
    for (const auto& [name, value] : values) {
        if (EqualNoCase(name, key)) return value;
    }
    return {};
}

TIniFile::TIniFile(std::string fileName) : FileName_(std::move(fileName)) {}

bool TIniFile::AfterWrite(const std::string& /*tempPath*/) { return true; }

bool TIniFile::BeforeReplace(const std::string& /*tempPath*/) { return true; }

bool TIniFile::UseUnnamedTemporaries() const { return true; }

bool TIniFile::Exists() const { return IsSettingsFile(FileName_); }

TIniValues TIniFile::ReadSectionValues(const std::string& section) const {
    TIniValues values;
    std::string content;
    if (!ReadSettingsFile(FileName_, content)) return values;
    const auto lines = ParseLines(content);
    const auto header = FindSection(lines, section);
    if (header == std::string::npos) return values;
    std::vector<std::string> seen;
    const auto end = SectionEnd(lines, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& line = lines[i];
        if (line.kind != LineKind::Key) continue;
        bool first = true;
        for (const auto& name : seen) {
            if (EqualNoCase(name, line.name)) {
                first = false;
                break;
            }
        }
        if (!first) continue;
        seen.push_back(line.name);
        if (!line.value.empty()) values.emplace_back(line.name, line.value);
    }
    return values;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const auto value = IniValue(ReadSectionValues(section), key);
    return value.empty() ? defaultValue : value;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    WriteStrings(section, {{key, value}});
}

void TIniFile::WriteStrings(const std::string& section, const TIniValues& keyValues) {
    const std::string error = "Unable to write to " + FileName_;
    auto badName = [](const std::string& name, std::string_view forbidden) {
        return name.empty() || name != Trim(name) || name.find_first_of(forbidden) != std::string::npos;
    };
    if (badName(section, "]\r\n")) throw std::invalid_argument("bad INI section name: " + section);
    for (const auto& [key, value] : keyValues) {
        if (badName(key, "=\r\n") || key.front() == ';' || key.front() == '[') {
            throw std::invalid_argument("bad INI key name: " + key);
        }
        // A line break would split the key line; the value couldn't be read back.
        if (value.find_first_of("\r\n") != std::string::npos) throw TIniWriteError(error);
    }

    // The file the writes go to: a link that may be followed leads to it, and
    // stays a link. It is opened for writing even though it is replaced,
    // because the directory's permission alone would allow the rename.
    // Rewriting a file we can't read whole would lose its other lines.
    SettingsRewrite file(FileName_);
    if (!file.Opened()) throw TIniWriteError(error);
    auto lines = ParseLines(file.Content());

    for (const auto& [key, value] : keyValues) {
        auto header = FindSection(lines, section);
        if (header == std::string::npos) {
            if (!lines.empty()) EndLine(lines.back());
            lines.push_back(ParseLine('[' + section + ']' + std::string(kLineEnd)));
            lines.push_back(ParseLine(KeyLine(key, value)));
            continue;
        }
        const auto end = SectionEnd(lines, header);
        std::size_t found = std::string::npos;
        std::size_t lastContent = header;
        for (std::size_t i = header + 1; i < end; ++i) {
            if (lines[i].kind == LineKind::Key && EqualNoCase(lines[i].name, key)) {
                found = i;
                break;
            }
            if (lines[i].kind == LineKind::Key || lines[i].kind == LineKind::Other) lastContent = i;
        }
        if (found != std::string::npos) {
            lines[found] = ParseLine(KeyLine(key, value));
        } else {
            EndLine(lines[lastContent]);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), ParseLine(KeyLine(key, value)));
        }
    }

    std::string newContent;
    for (const auto& line : lines) newContent += line.raw;

    if (newContent.size() > kMaxSettingsFileSize) throw TIniWriteError(error);

    TReplaceOptions options;
    options.unnamedTemporaries = UseUnnamedTemporaries();
    options.atStep = [this](TReplaceStep step, const std::string& tempPath) {
        return step == TReplaceStep::Written ? AfterWrite(tempPath) : BeforeReplace(tempPath);
    };
    if (!file.Replace(newContent, options)) throw TIniWriteError(error);
}

}  // namespace korvane
