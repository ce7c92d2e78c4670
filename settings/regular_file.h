// Finding, opening and reading the settings file so that nothing but a
// regular file is ever read or written.
//
// The path is walked name by name from the root (a relative one from the
// current directory's real path), and a symbolic link is followed only when
// it belongs to the effective user: the link at the file's own name and every
// link in a folder along the way, the folders that links lead to included
// (at most MaxLinkHops links in all). Someone else's link anywhere on the
// path could send the file elsewhere. A regular file reached through a link
// at its own name must belong to the effective user too. Anything else (a
// directory, a device, a FIFO, a socket, a dangling link, someone else's link
// or file behind a link, a name that ends in a slash) is refused without
// being opened, so it can't block, grow memory or be replaced.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "settings/settings_storage.h"
#include "settings/unique_fd.h"

namespace korvane {

inline constexpr int MaxLinkHops = 8;

enum class FileState {
    Missing,  // nothing at the path's own name (not reached through a link there); its folder exists
    Regular,  // a regular file, at the path or behind links that may be followed
    Refused,  // anything else, or the path can't be examined
};

struct LocatedFile {
    FileState state = FileState::Refused;
    std::string path;     // the file's path with no link in it: where the walk found it, or found nothing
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
