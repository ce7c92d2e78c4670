#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "production/serial_counter.h"
#include "settings/regular_file.h"

namespace korvane::production {

// The lock is on the folder that holds the counter itself, behind every link
// to it, so that every name of the file takes the same lock; not on the file:
// the file is replaced by a new one (a new inode) at every number, and a
// process waiting on the old one's lock would then read the old number.
CounterFileLock::CounterFileLock(const std::string& counterPath) {
    for (int attempt = 0;; ++attempt) {
        const LocatedFile file = LocateRegularFile(counterPath);
        if (file.state == FileState::Refused) {
            error_ = NotARegularFile;
            return;
        }
        const int fd = ::open(DirectoryOf(file.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        // A link moved while this process waited would lead elsewhere now:
        // the lock holds only for the folder it was taken on.
        const LocatedFile now = LocateRegularFile(counterPath);
        if (now.state != FileState::Refused && now.path == file.path) {
            if (now.state == FileState::Regular && now.info.st_nlink > 1) {
                error_ = HasAnotherName;
                ::close(fd);
                return;
            }
            handle_ = fd;
            path_ = now.path;
            return;
        }
        ::close(fd);
        if (now.state == FileState::Refused || attempt == MaxLinkHops) {
            error_ = NotARegularFile;
            return;
        }
    }
}

CounterFileLock::~CounterFileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // and the lock with it
}

}  // namespace korvane::production
