// The input is korvane.ini. It is loaded, the four [Setup] keys are saved and
// the file is loaded again. Besides not crashing: the saved values read back,
// and every line that isn't one of the four key lines stays byte for byte
// (the last line may only gain the line end it lacked, and a missing [Setup]
// header may be appended). A save may fail only for a value holding a line
// break, and then leaves the file as it was.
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

// Each line with its line end (LF).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto lf = text.find('\n', start);
        const auto end = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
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
std::vector<std::string> OtherLines(const std::vector<std::string>& lines, bool& hasSetup) {
    std::vector<std::string> rest;
    std::array<bool, Keys.size()> seen{};
    hasSetup = false;
    bool inSetup = false;
    for (const auto& line : lines) {
        const auto text = Content(line);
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
        Require(HasLineBreak(s.setup.file) || input.size() > MaxSettingsFileSize / 2, "a save failed without a reason");
        Require(ReadBytes(iniPath) == input, "a failed save changed the file");
        return 0;
    }
    const std::string output = ReadBytes(iniPath);

    SettingsFile t;
    t.Load(workDir, {});
    Require(t.setup.file == s.setup.file, "File doesn't read back");
    Require(t.setup.port == s.setup.port, "Port doesn't read back");
    Require(t.setup.speed == s.setup.speed, "Speed doesn't read back");
    Require(t.setup.eeprom == s.setup.eeprom, "Eeprom doesn't read back");
    Require(LoadPortMap(iniPath) == portsBefore, "the port map changed");

    bool inputHasSetup = false, outputHasSetup = false;
    auto expected = OtherLines(Lines(input), inputHasSetup);
    const auto actual = OtherLines(Lines(output), outputHasSetup);
    Require(outputHasSetup, "no [Setup] section after a save");
    if (!inputHasSetup) expected.push_back("[Setup]\r\n");
    Require(actual.size() == expected.size(), "lines were added or lost");
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        // Only the input's last line, the one line without an LF, may gain the end it lacked.
        const bool unended = expected[i].back() != '\n';
        const std::string ended = expected[i] + (expected[i].back() == '\r' ? "\n" : "\r\n");
        Require(unended && actual[i] == ended, "a line that wasn't saved changed");
    }
    return 0;
}
