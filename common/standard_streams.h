// The standard descriptors 0, 1 and 2 of a program started with any of them
// closed (`>&-`). Left closed, the next file or port the program opens would
// take that number, and whatever it prints would go there: status texts down
// the serial line.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace korvane {

// Opens /dev/null on each of the three that is closed. First thing in main,
// before anything is opened. On Windows the port is a handle, never one of
// the C run-time's descriptors: nothing to do.
inline void OpenMissingStandardStreams() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor, so fd itself: the lower ones are open.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened > fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
#endif
}

}  // namespace korvane
