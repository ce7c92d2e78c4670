// Finding, opening and reading the settings file so that nothing but a
// regular file is ever read or written.
//
// A symbolic link is followed only when it belongs to the effective user,
// as does every further link it leads through (at most MaxLinkHops) and the
// regular file it ends at. Anything else (a directory, a device, a FIFO, a
// socket, a dangling link, someone else's link or file behind a link) is
// refused without being opened, so it can't block, grow memory or be
// replaced.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "settings/settings_storage.h"
#include "settings/unique_fd.h"

namespace korvane {

inline constexpr int MaxLinkHops = 8;

enum class FileState {
    Missing,  // nothing at the path itself (not reached through a link)
    Regular,  // a regular file, at the path or behind links that may be followed
    Refused,  // anything else, or the path can't be examined
};

struct LocatedFile {
    FileState state = FileState::Refused;
    std::string path;     // the regular file's own path (behind the links); the path itself when missing
    struct stat info {};  // of the regular file, as found
};

LocatedFile LocateRegularFile(const std::string& path);

// Opens a located regular file with flags (O_RDONLY or O_RDWR), never
// following a link and never blocking, and checks that it is still that
// same regular file. Returns an invalid descriptor when it can't.
UniqueFd OpenLocatedFile(const LocatedFile& file, int flags);

// Reads the whole file from its start. False when it can't, or when it holds
// more than MaxSettingsFileSize bytes.
bool ReadWholeFile(int fd, std::string& content);

std::string DirectoryOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

}  // namespace korvane
