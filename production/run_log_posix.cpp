#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "production/run_log.h"
#include "settings/regular_file.h"
#include "settings/unique_fd.h"

namespace korvane::production {

struct RunLog::Native {
    UniqueFd fd;
};

RunLog::RunLog(std::string path, std::unique_ptr<Native> native) : path_(std::move(path)), native_(std::move(native)) {}

RunLog::~RunLog() = default;

std::unique_ptr<RunLog> RunLog::Open(const std::string& path, std::string& error) {
    // Found as korvane.ini and the counter are: name by name, through the
    // user's own links alone, and looked at before it is opened: opening a
    // device can change it (a serial port raises its lines), and a FIFO
    // would wait for a reader.
    for (int attempt = 0; attempt <= MaxLinkHops; ++attempt) {
        const LocatedFile file = LocateRegularFile(path);
        if (file.state == FileState::Refused) break;
        errno = 0;
        UniqueFd fd;
        if (file.state == FileState::Regular) {
            fd = OpenLocatedFile(file, O_WRONLY | O_APPEND);
        } else {
            // A new file, made here and nowhere else; another station may
            // make it first.
            fd = UniqueFd(
                ::open(file.path.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
            if (!fd.Valid() && errno == EEXIST) continue;
        }
        if (!fd.Valid()) {
            error = path + ": " + (errno != 0 ? std::strerror(errno) : "not a regular file");
            return nullptr;
        }
        auto native = std::make_unique<Native>();
        native->fd = std::move(fd);
        std::unique_ptr<RunLog> log(new RunLog(path, std::move(native)));
        // A log an earlier version began: read through a descriptor of its
        // own, the one kept being for appending only; a log that can't be
        // read is taken to have the column.
        if (file.state == FileState::Regular) {
            const UniqueFd reader = OpenLocatedFile(file, O_RDONLY);
            std::string head(RunLogHeaderWithoutChip.size(), '\0');
            ssize_t got = -1;
            if (reader.Valid()) {
                while ((got = ::pread(reader.Get(), head.data(), head.size(), 0)) < 0 && errno == EINTR) {}
            }
            log->chipColumn_ = !(got == static_cast<ssize_t>(head.size()) && head == RunLogHeaderWithoutChip);
        }
        return log;
    }
    error = path + ": not a regular file (a link is followed only when it is the user's own)";
    return nullptr;
}

bool RunLog::TryLock() {
    int result = 0;
    while ((result = ::flock(native_->fd.Get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    // A file system without locks: the line is still one append.
    return result == 0 || errno != EWOULDBLOCK;
}

void RunLog::Unlock() { ::flock(native_->fd.Get(), LOCK_UN); }

bool RunLog::WriteLine(const std::string& line) {
    const int fd = native_->fd.Get();
    struct stat info {};
    std::string text = line;
    if (::fstat(fd, &info) == 0 && info.st_size == 0) text = std::string(RunLogHeader) + line;
    for (;;) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(text.size());
    }
}

}  // namespace korvane::production
