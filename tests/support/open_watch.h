// Whether anything opened a file since the watch began: inotify's IN_OPEN on
// the node itself, so an open of a device that would raise its modem lines,
// or of a FIFO, is seen without the test having to open it.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace korvane::test {

class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // False when the watch could not be set up; a test asserts it first.
    bool Watching() const { return fd_ >= 0; }

    // Whether an open was reported since the watch began (or since the last call).
    bool SawOpen() const {
        alignas(inotify_event) char events[4096];
        return fd_ >= 0 && ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

}  // namespace korvane::test
