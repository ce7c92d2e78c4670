#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/serial_counter.h"

namespace korvane::cli {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The lock is on the counter's folder, not on the file: the file is replaced
// by a new one (a new inode) at every number, and a process waiting on the
// old one's lock would then read the old number.
CounterFileLock::CounterFileLock(const std::string& counterPath) {
    const int fd = ::open(FolderOf(counterPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_ = std::string("its folder: ") + std::strerror(errno);
        return;
    }
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
    if (result != 0) {
        error_ = std::string("can't be locked: ") + std::strerror(errno);
        ::close(fd);
        return;
    }
    handle_ = fd;
}

CounterFileLock::~CounterFileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // and the lock with it
}

}  // namespace korvane::cli
