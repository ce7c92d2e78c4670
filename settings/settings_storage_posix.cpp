#include <fcntl.h>
#include <sys/stat.h>

#include "settings/file_replacement.h"
#include "settings/regular_file.h"
#include "settings/settings_storage.h"

namespace korvane {

const char kPathSeparator = '/';
bool IsPathSeparator(char c) { return c == '/'; }

bool IsSettingsFile(const std::string& path) { return LocateRegularFile(path).state == TFileState::Regular; }

bool ReadSettingsFile(const std::string& path, std::string& content) {
    const TUniqueFd fd = OpenLocatedFile(LocateRegularFile(path), O_RDONLY);
    return fd.Valid() && ReadWholeFile(fd.Get(), content);
}

struct SettingsRewrite::State {
    TLocatedFile file;
    TUniqueFd fd;  // the old file, open for reading and writing
    std::string content;
    bool opened = false;
};

SettingsRewrite::SettingsRewrite(const std::string& path) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.file = LocateRegularFile(path);
    if (s.file.state == TFileState::Regular) {
        s.fd = OpenLocatedFile(s.file, O_RDWR);
        s.opened = s.fd.Valid() && ReadWholeFile(s.fd.Get(), s.content);
    } else {
        s.opened = s.file.state == TFileState::Missing;
    }
}

SettingsRewrite::~SettingsRewrite() = default;

bool SettingsRewrite::Opened() const { return state_->opened; }

const std::string& SettingsRewrite::Content() const { return state_->content; }

bool SettingsRewrite::Replace(std::string_view newContent, const TReplaceOptions& options) {
    State& s = *state_;
    if (!s.opened) return false;
    TOldFile old;
    if (s.fd.Valid()) {
        old.fd = s.fd.Get();
        old.content = s.content;
        if (::fstat(old.fd, &old.info) != 0) return false;
    }
    return ReplaceFileContent(s.file.path, s.fd.Valid() ? &old : nullptr, newContent, options);
}

}  // namespace korvane
