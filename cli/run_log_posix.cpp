#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/run_log.h"

namespace korvane::cli {

struct RunLog::Native {
    int fd = -1;
};

RunLog::RunLog(std::unique_ptr<Native> native) : native_(std::move(native)) {}

RunLog::~RunLog() {
    if (native_->fd >= 0) ::close(native_->fd);
}

std::unique_ptr<RunLog> RunLog::Open(const std::string& path, std::string& error) {
    // Looked at before it is opened: opening a device can change it (a
    // serial port raises its lines), and a FIFO would wait for a reader.
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        error = path + ": not a regular file";
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->fd = fd;
    return std::unique_ptr<RunLog>(new RunLog(std::move(native)));
}

bool RunLog::Append(const std::string& line) {
    const std::lock_guard<std::mutex> inProcess(mutex_);
    const int fd = native_->fd;
    // Held only to decide on the header: the line itself is one O_APPEND
    // write, which other writers can't split.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    struct stat info {};
    std::string text = line;
    if (::fstat(fd, &info) == 0 && info.st_size == 0) text = std::string(RunLogHeader) + line;
    bool written = false;
    for (;;) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        written = n == static_cast<ssize_t>(text.size());
        break;
    }
    ::flock(fd, LOCK_UN);
    return written;
}

}  // namespace korvane::cli
