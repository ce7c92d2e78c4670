#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "settings/file_replacement.h"
#include "settings/regular_file.h"
#include "settings/settings_storage.h"

namespace korvane {

const char PathSeparator = '/';
bool IsPathSeparator(char c) { return c == '/'; }

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string PathFromFileValue(const std::string& value, IniEncoding /*encoding*/) { return value; }
std::string FileValueFromPath(const std::string& path, IniEncoding /*encoding*/) { return path; }

bool IsSettingsFile(const std::string& path) { return LocateRegularFile(path).state == FileState::Regular; }

bool ReadSettingsFile(const std::string& path, std::string& content) {
    const UniqueFd fd = OpenLocatedFile(LocateRegularFile(path), O_RDONLY);
    return fd.Valid() && ReadWholeFile(fd.Get(), content);
}

struct SettingsRewrite::State {
    LocatedFile file;
    UniqueFd fd;  // the old file, open for reading and writing
    std::string content;
    bool opened = false;
    std::string keptAs;  // always empty: a failed replacement leaves the old file
};

SettingsRewrite::SettingsRewrite(const std::string& path) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.file = LocateRegularFile(path);
    if (s.file.state == FileState::Regular) {
        s.fd = OpenLocatedFile(s.file, O_RDWR);
        s.opened = s.fd.Valid() && ReadWholeFile(s.fd.Get(), s.content);
    } else {
        s.opened = s.file.state == FileState::Missing;
    }
}

SettingsRewrite::~SettingsRewrite() = default;

bool SettingsRewrite::Opened() const { return state_->opened; }

const std::string& SettingsRewrite::Content() const { return state_->content; }

const std::string& SettingsRewrite::KeptAs() const { return state_->keptAs; }

bool SettingsRewrite::Replace(std::string_view newContent, const ReplaceOptions& options) {
    State& s = *state_;
    if (!s.opened) return false;
    OldFile old;
    if (s.fd.Valid()) {
        old.fd = s.fd.Get();
        old.content = s.content;
        if (::fstat(old.fd, &old.info) != 0) return false;
    }
    return ReplaceFileContent(s.file.path, s.fd.Valid() ? &old : nullptr, newContent, options);
}

}  // namespace korvane
