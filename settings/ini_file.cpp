#include "settings/ini_file.h"

#include <string_view>

#include "settings/settings_storage.h"

namespace korvane {

namespace {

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

}  // namespace

std::string IniValue(const IniValues& values, const std::string& key) {
    for (const auto& [name, value] : values) {
        if (IniNamesEqual(name, key)) return value;
    }
    return {};
}

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

bool IniFile::AfterWrite(const std::string& /*tempPath*/) { return true; }

bool IniFile::BeforeReplace(const std::string& /*tempPath*/) { return true; }

bool IniFile::UseUnnamedTemporaries() const { return true; }

bool IniFile::Exists() const { return IsSettingsFile(fileName_); }

IniValues IniFile::ReadSectionValues(const std::string& section) const {
    IniEncoding encoding = IniEncoding::Bytes;
    return ReadSectionValues(section, encoding);
}

IniValues IniFile::ReadSectionValues(const std::string& section, IniEncoding& encoding) const {
    encoding = IniEncoding::Bytes;
    std::string content, text;
    if (!ReadSettingsFile(fileName_, content) || !DecodeIniFile(content, encoding, text)) return {};
    return SectionValues(text, section);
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
    WriteStrings(section, [&keyValues](IniEncoding) { return keyValues; });
}

void IniFile::WriteStrings(const std::string& section, const std::function<IniValues(IniEncoding)>& keyValuesFor) {
    const std::string error = "Unable to write to " + fileName_;
    // The file the writes go to: a link that may be followed leads to it, and
    // stays a link. It is opened for writing even though it is replaced,
    // because the directory's permission alone would allow the rename.
    // Rewriting a file we can't read whole would lose its other lines, and
    // so would rewriting one we can't convert back as it was.
    SettingsRewrite file(fileName_);
    IniEncoding encoding = IniEncoding::Bytes;
    std::string text;
    const bool readable = file.Opened() && DecodeIniFile(file.Content(), encoding, text);
    const IniValues keyValues = keyValuesFor(encoding);
    CheckWrite(section, keyValues, error);
    if (!readable) throw IniWriteError(error);
    std::string newContent;
    if (!EncodeIniFile(WithKeys(text, section, keyValues), encoding, newContent)) throw IniWriteError(error);
    if (newContent.size() > MaxSettingsFileSize) throw IniWriteError(error);
    if (!Replace(file, newContent)) {
        if (!file.KeptAs().empty()) throw IniWriteError(error + "; the settings are kept in " + file.KeptAs());
        throw IniWriteError(error);
    }
}

bool IniFile::Replace(SettingsRewrite& file, const std::string& newContent) {
    ReplaceOptions options;
    options.unnamedTemporaries = UseUnnamedTemporaries();
    options.atStep = [this](ReplaceStep step, const std::string& tempPath) {
        return step == ReplaceStep::Written ? AfterWrite(tempPath) : BeforeReplace(tempPath);
    };
    return file.Replace(newContent, options);
}

}  // namespace korvane
