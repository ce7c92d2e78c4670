// The settings file as the platform reads and replaces it: only a regular
// file, never more than MaxSettingsFileSize bytes, replaced so that it is
// never seen half written. One implementation per platform
// (settings_storage_posix.cpp, settings_storage_win32.cpp); the INI text
// itself is ini_file.cpp's.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "settings/ini_encoding.h"

namespace korvane {

// The largest settings file that is read, and that a save writes.
inline constexpr std::size_t MaxSettingsFileSize = std::size_t{1} << 20;

enum class ReplaceStep {
    Written,   // the new content is written and flushed; tempPath is its name, or empty while it has none
    Renaming,  // the new file, named tempPath, is about to be renamed over the file
};

struct ReplaceOptions {
    bool unnamedTemporaries = true;
    // Called at each step; false makes the write fail there.
    std::function<bool(ReplaceStep step, const std::string& tempPath)> atStep;
};

// The separator that ends a folder's path: '/', or '\\' on Windows, where
// '/' is taken too.
extern const char PathSeparator;
bool IsPathSeparator(char c);

// A file (not a folder, nor a device) exists at path: whether the HEX file
// is there.
bool FileExists(const std::string& path);

// korvane.ini's File value and the path it stands for, in a file of that
// encoding. On POSIX hosts the bytes as they stand; on Windows, in a file
// without a mark, the ANSI code page when it holds the path, else UTF-8
// behind a marker, and in a UTF-8 or UTF-16 file the path itself
// (settings_storage_win32.cpp).
std::string PathFromFileValue(const std::string& value, IniEncoding encoding);
std::string FileValueFromPath(const std::string& path, IniEncoding encoding);

// A regular file is at path (behind links that may be followed).
bool IsSettingsFile(const std::string& path);

// The whole settings file; false when there is none or it can't be read.
bool ReadSettingsFile(const std::string& path, std::string& content);

// One save: the file at path, opened for writing before anything is
// replaced (a file the user may not write fails the save, even where the
// folder would allow a rename), its content, and the replacement.
class SettingsRewrite {
public:
    explicit SettingsRewrite(const std::string& path);
    ~SettingsRewrite();
    SettingsRewrite(const SettingsRewrite&) = delete;
    SettingsRewrite& operator=(const SettingsRewrite&) = delete;

    // False when the save must fail at once: no regular file and not
    // missing either, not writable, or not readable whole.
    bool Opened() const;
    // The old content; empty when there was no file.
    const std::string& Content() const;
    // Makes newContent the file; false when it can't, and the file is then
    // as it was, or else (KeptAs) the new content is kept beside it.
    bool Replace(std::string_view newContent, const ReplaceOptions& options);
    // After a failed Replace that lost the old file all the same (Windows'
    // ReplaceFileW may), the name the new content is kept under, when it
    // couldn't be moved into place either; empty otherwise.
    const std::string& KeptAs() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace korvane
