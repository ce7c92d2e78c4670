#include "tools/gpsim/control_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

ControlPipe::ControlPipe(const std::string& fifoPath) {
    if (mkfifo(fifoPath.c_str(), 0600) != 0 && errno != EEXIST) throw std::runtime_error("cannot create " + fifoPath);
    // Opened for writing too, so the pipe never reports end-of-file when a
    // writer goes away.
    fd_ = open(fifoPath.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("cannot open " + fifoPath);
}

ControlPipe::~ControlPipe() {
    if (fd_ >= 0) close(fd_);
}

std::vector<std::string> ControlPipe::TakeLines() {
    char chunk[512];
    for (;;) {
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n <= 0) break;
        partial_.append(chunk, static_cast<size_t>(n));
    }
    std::vector<std::string> lines;
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        lines.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
    }
    return lines;
}
