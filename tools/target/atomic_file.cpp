#include "tools/target/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "settings/file_replacement.h"
#include "settings/regular_file.h"
#include "settings/unique_fd.h"

namespace korvane::target {

namespace {

// errno for what is at path when it is not a regular file.
int RefusalOf(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return ELOOP;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    return EINVAL;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view text) {
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0) {
        if (errno != ENOENT) return false;
        return ReplaceFileContent(path, nullptr, text, {});
    }
    if (!S_ISREG(found.st_mode)) {
        errno = RefusalOf(found);
        return false;
    }
    // Opened for writing so that a file we may not write stays as it is; the
    // old bytes are kept for a rewrite in place.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) return false;
    OldFile old;
    std::string content;
    if (::fstat(fd.Get(), &old.info) != 0) return false;
    if (!S_ISREG(old.info.st_mode) || old.info.st_ino != found.st_ino || old.info.st_dev != found.st_dev) {
        errno = RefusalOf(old.info);
        return false;
    }
    errno = 0;
    if (!ReadWholeFile(fd.Get(), content)) {
        if (errno == 0) errno = EFBIG;
        return false;
    }
    old.fd = fd.Get();
    old.content = content;
    return ReplaceFileContent(path, &old, text, {});
}

}  // namespace korvane::target
