// Opens a pseudo-terminal pair: the virtual target, the simulated PIC's link
// and the tests keep the master end and play the device; the program under
// test opens the slave end by its path.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace korvane::pty {

struct PtyOptions {
    // Raw mode, set once through the slave (its settings outlive the opener):
    // without it the slave echoes what the device answers until the host
    // configures it.
    bool raw = false;
    bool nonBlockingMaster = false;  // writes and reads on the master never block
    // The slave stays open here; without an opener the master reads EIO
    // between the host's sessions.
    bool keepSlaveOpen = false;
};

struct OpenedPty {
    int master = -1;
    int slave = -1;  // open only with keepSlaveOpen
    std::string slavePath;
};

namespace detail {

[[noreturn]] inline void Fail(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

inline bool MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return false;
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace detail

// Throws std::system_error naming the step that failed; nothing stays open.
inline OpenedPty OpenPty(const PtyOptions& options = {}) {
    OpenedPty pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0) detail::Fail(errno, "posix_openpt");
    auto fail = [&pty](const char* what) {
        const int error = errno;
        if (pty.slave >= 0) ::close(pty.slave);
        ::close(pty.master);
        detail::Fail(error, what);
    };
    char name[128] = {};
    if (grantpt(pty.master) != 0) fail("grantpt");
    if (unlockpt(pty.master) != 0) fail("unlockpt");
    if (ptsname_r(pty.master, name, sizeof name) != 0) fail("ptsname");
    pty.slavePath = name;
    if (options.raw || options.keepSlaveOpen) {
        pty.slave = ::open(name, O_RDWR | O_NOCTTY);
        if (pty.slave < 0) fail("open the slave");
        if (options.raw && (!detail::MakeRaw(pty.master) || !detail::MakeRaw(pty.slave))) fail("raw mode");
        if (!options.keepSlaveOpen) {
            ::close(pty.slave);
            pty.slave = -1;
        }
    }
    if (options.nonBlockingMaster) {
        const int flags = fcntl(pty.master, F_GETFL);
        if (flags < 0 || fcntl(pty.master, F_SETFL, flags | O_NONBLOCK) != 0) fail("non-blocking master");
    }
    return pty;
}

}  // namespace korvane::pty
