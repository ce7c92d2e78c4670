// The input is korvane.ini. It is loaded, the four [Setup] keys are saved and
// the file is loaded again. Besides not crashing: the saved values read back,
// and every line that isn't one of the four key lines stays byte for byte
// (the last line may only gain the line end it lacked, and a missing [Setup]
// header may be appended). A file behind the UTF-8 mark (EF BB BF) or the
// UTF-16 LE one (FF FE) keeps its mark, and its lines are compared in its
// own code units. A save may fail only for a value holding a line break, a
// file too large or one of UTF-16 with an odd number of bytes, and then
// leaves the file as it was.
//
// The work folder is made under TMPDIR; a tmpfs there keeps the saves' flushes
// cheap.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/regular_file.h"
#include "settings/settings_file.h"

namespace {

using namespace korvane;

std::string workDir;
std::string iniPath;

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "ini fuzzer: %s\n", what);
    std::abort();
}

void RemoveWorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(workDir, ec);
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Require(fd >= 0, "can't read the settings file");
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    Require(n == 0, "can't read the settings file");
    return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
            "can't write the input file");
    ::close(fd);
}

// The file's mark, the size of its code units and what follows the mark.
struct Encoded {
    std::string mark;
    std::size_t unit = 1;
    std::string body;
};

Encoded Split(const std::string& bytes) {
    for (const auto& [mark, unit] : {std::pair<std::string_view, std::size_t>{"\xEF\xBB\xBF", 1}, {"\xFF\xFE", 2}}) {
        if (bytes.starts_with(mark)) return {std::string(mark), unit, bytes.substr(mark.size())};
    }
    return {{}, 1, bytes};
}

// The code unit at i: a byte, or two as UTF-16 LE.
unsigned UnitAt(const std::string& body, std::size_t unit, std::size_t i) {
    const auto byte = [&body](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(body[at])); };
    return unit == 1 ? byte(i) : byte(i) | (byte(i + 1) << 8);
}

// Each line with its line end (LF), as the file's bytes.
std::vector<std::string> Lines(const std::string& body, std::size_t unit) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i + unit <= body.size(); i += unit) {
        if (UnitAt(body, unit, i) != '\n') continue;
        lines.push_back(body.substr(start, i + unit - start));
        start = i + unit;
    }
    if (start < body.size()) lines.push_back(body.substr(start));
    return lines;
}

// A line's ASCII letters as they are, every other code unit as 0x80: enough
// to find section headers and the four keys, whose names are ASCII.
std::string Ascii(const std::string& line, std::size_t unit) {
    std::string ascii;
    for (std::size_t i = 0; i + unit <= line.size(); i += unit) {
        const unsigned code = UnitAt(line, unit, i);
        ascii += code < 0x80 ? static_cast<char>(code) : '\x80';
    }
    return ascii;
}

// CR and LF in the file's code units.
std::string InUnits(std::string_view ascii, std::size_t unit) {
    std::string bytes;
    for (const char c : ascii) {
        bytes += c;
        if (unit == 2) bytes += '\0';
    }
    return bytes;
}

// The file format, as the operator's documentation gives it.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view Content(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return Trimmed(line);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A section header's name, or false.
bool SectionName(std::string_view text, std::string_view& name) {
    if (text.empty() || text.front() != '[') return false;
    const auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    name = Trimmed(text.substr(1, close - 1));
    return true;
}

// A key line's key, or empty.
std::string_view KeyName(std::string_view text) {
    if (text.empty() || text.front() == ';' || text.front() == '[') return {};
    const auto eq = text.find('=');
    return eq == std::string_view::npos ? std::string_view() : Trimmed(text.substr(0, eq));
}

constexpr std::array<std::string_view, 4> Keys = {"File", "Port", "Speed", "Eeprom"};

// The lines without the four key lines that count (the first of each key
// in the first [Setup] section); whether that section is there.
std::vector<std::string> OtherLines(const std::vector<std::string>& lines, std::size_t unit, bool& hasSetup) {
    std::vector<std::string> rest;
    std::array<bool, Keys.size()> seen{};
    hasSetup = false;
    bool inSetup = false;
    for (const auto& line : lines) {
        const std::string ascii = Ascii(line, unit);
        const auto text = Content(ascii);
        std::string_view name;
        if (SectionName(text, name)) {
            inSetup = !hasSetup && SameName(name, "Setup");
            hasSetup = hasSetup || inSetup;
        } else if (inSetup) {
            const auto key = KeyName(text);
            bool counted = false;
            for (std::size_t k = 0; k < Keys.size() && !counted; ++k) {
                if (!seen[k] && SameName(key, Keys[k])) seen[k] = counted = true;
            }
            if (counted) continue;
        }
        rest.push_back(line);
    }
    return rest;
}

bool HasLineBreak(const std::string& value) { return value.find_first_of("\r\n") != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-ini-fuzz-XXXXXX";
    Require(::mkdtemp(pattern.data()) != nullptr, "can't make the work folder");
    workDir = pattern;
    iniPath = workDir + "/korvane.ini";
    std::atexit(RemoveWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteBytes(iniPath, input);
    const auto portsBefore = LoadPortMap(iniPath);

    SettingsFile s;
    s.Load(workDir, {});
    try {
        s.Save();
    } catch (const SettingsWriteError&) {
        const Encoded in = Split(input);
        Require(HasLineBreak(s.setup.file) || input.size() > MaxSettingsFileSize / 2 || in.body.size() % in.unit != 0,
                "a save failed without a reason");
        Require(ReadBytes(iniPath) == input, "a failed save changed the file");
        return 0;
    }
    const std::string output = ReadBytes(iniPath);
    const Encoded in = Split(input), out = Split(output);
    Require(in.mark == out.mark, "the save changed the file's mark");
    Require(in.body.size() % in.unit == 0, "a UTF-16 file of an odd number of bytes was rewritten");

    SettingsFile t;
    t.Load(workDir, {});
    Require(t.setup.file == s.setup.file, "File doesn't read back");
    Require(t.setup.port == s.setup.port, "Port doesn't read back");
    Require(t.setup.speed == s.setup.speed, "Speed doesn't read back");
    Require(t.setup.eeprom == s.setup.eeprom, "Eeprom doesn't read back");
    Require(LoadPortMap(iniPath) == portsBefore, "the port map changed");

    bool inputHasSetup = false, outputHasSetup = false;
    const std::size_t unit = in.unit;
    auto expected = OtherLines(Lines(in.body, unit), unit, inputHasSetup);
    const auto actual = OtherLines(Lines(out.body, unit), unit, outputHasSetup);
    Require(outputHasSetup, "no [Setup] section after a save");
    if (!inputHasSetup) expected.push_back(InUnits("[Setup]\r\n", unit));
    Require(actual.size() == expected.size(), "lines were added or lost");
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        // Only the input's last line, the one line without an LF, may gain the end it lacked.
        const std::string ascii = Ascii(expected[i], unit);
        const bool unended = ascii.back() != '\n';
        const std::string ended = expected[i] + InUnits(ascii.back() == '\r' ? "\n" : "\r\n", unit);
        Require(unended && actual[i] == ended, "a line that wasn't saved changed");
    }
    return 0;
}
