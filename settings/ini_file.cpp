#include "settings/ini_file.h"

#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

#include "settings/file_replacement.h"
#include "settings/regular_file.h"

namespace korvane {

namespace {

// The whole located file; false when it can't be read.
bool ReadLocatedFile(const LocatedFile& file, std::string& content) {
    const UniqueFd fd = OpenLocatedFile(file, O_RDONLY);
    return fd.Valid() && ReadWholeFile(fd.Get(), content);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool BadName(const std::string& name, std::string_view forbidden) {
    return name.empty() || IsBlank(name.front()) || IsBlank(name.back()) ||
           name.find_first_of(forbidden) != std::string::npos;
}

// Names the file couldn't hold are the caller's mistake (invalid_argument);
// a value with a line break is a write that fails.
void CheckWrite(const std::string& section, const IniValues& keyValues, const std::string& error) {
    if (BadName(section, "]\r\n")) throw std::invalid_argument("bad INI section name: " + section);
    for (const auto& [key, value] : keyValues) {
        if (BadName(key, "=\r\n") || key.front() == ';' || key.front() == '[') {
            throw std::invalid_argument("bad INI key name: " + key);
        }
        // A line break would split the key line; the value couldn't be read back.
        if (value.find_first_of("\r\n") != std::string::npos) throw IniWriteError(error);
    }
}

// The file the writes go to, open for reading and writing, and its content;
// an invalid descriptor when there is no file yet. False when the write must
// fail: something other than a regular file, or one that can't be opened for
// writing or read whole (rewriting it would lose its other lines). It is
// opened for writing even though it is replaced, because the directory's
// permission alone would allow the rename.
bool OpenForRewrite(const LocatedFile& file, UniqueFd& fd, std::string& content) {
    if (file.state == FileState::Missing) return true;
    if (file.state != FileState::Regular) return false;
    fd = OpenLocatedFile(file, O_RDWR);
    return fd.Valid() && ReadWholeFile(fd.Get(), content);
}

}  // namespace

std::string IniValue(const IniValues& values, const std::string& key) {
    for (const auto& [name, value] : values) {
        if (IniNamesEqual(name, key)) return value;
    }
    return {};
}

IniFile::IniFile(std::string fileName) : FileName_(std::move(fileName)) {}

bool IniFile::AfterWrite(const std::string& /*tempPath*/) { return true; }

bool IniFile::BeforeReplace(const std::string& /*tempPath*/) { return true; }

bool IniFile::UseUnnamedTemporaries() const { return true; }

bool IniFile::Exists() const { return LocateRegularFile(FileName_).state == FileState::Regular; }

IniValues IniFile::ReadSectionValues(const std::string& section) const {
    std::string content;
    if (!ReadLocatedFile(LocateRegularFile(FileName_), content)) return {};
    return SectionValues(content, section);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const auto value = IniValue(ReadSectionValues(section), key);
    return value.empty() ? defaultValue : value;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    WriteStrings(section, {{key, value}});
}

void IniFile::WriteStrings(const std::string& section, const IniValues& keyValues) {
    const std::string error = "Unable to write to " + FileName_;
    CheckWrite(section, keyValues, error);
    // A link that may be followed leads to the file, and stays a link.
    const LocatedFile file = LocateRegularFile(FileName_);
    UniqueFd oldFd;
    std::string content;
    if (!OpenForRewrite(file, oldFd, content)) throw IniWriteError(error);
    const std::string newContent = WithKeys(content, section, keyValues);
    if (newContent.size() > MaxSettingsFileSize) throw IniWriteError(error);
    if (!Replace(file.path, oldFd, content, newContent)) throw IniWriteError(error);
}

bool IniFile::Replace(const std::string& path, const UniqueFd& oldFd, const std::string& oldContent,
                      const std::string& newContent) {
    ReplaceOptions options;
    options.unnamedTemporaries = UseUnnamedTemporaries();
    options.atStep = [this](ReplaceStep step, const std::string& tempPath) {
        return step == ReplaceStep::Written ? AfterWrite(tempPath) : BeforeReplace(tempPath);
    };
    if (!oldFd.Valid()) return ReplaceFileContent(path, nullptr, newContent, options);
    OldFile old;
    old.fd = oldFd.Get();
    old.content = oldContent;
    if (::fstat(old.fd, &old.info) != 0) return false;
    return ReplaceFileContent(path, &old, newContent, options);
}

}  // namespace korvane
