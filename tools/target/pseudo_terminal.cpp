#include "tools/target/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvane::target {

namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void MakeRaw(int fd, const char* what) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) Fail(what);
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fd, TCSANOW, &settings) != 0) Fail(what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) Fail("posix_openpt");
    try {
        if (grantpt(master_) != 0) Fail("grantpt");
        if (unlockpt(master_) != 0) Fail("unlockpt");
        const char* name = ptsname(master_);
        if (!name) Fail("ptsname");
        slavePath_ = name;
        MakeRaw(master_, "raw mode on the master");

        // Without this the slave would echo our answers back to us until the
        // host configures it.
        const int slave = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0) Fail("open the slave");
        try {
            MakeRaw(slave, "raw mode on the slave");
        } catch (...) {
            ::close(slave);
            throw;
        }
        ::close(slave);

        // Answers must never block the target when nobody reads them.
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) Fail("non-blocking master");
    } catch (...) {
        Close();
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() { Close(); }

void PseudoTerminal::Close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

}  // namespace korvane::target
