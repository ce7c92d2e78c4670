// korvane-pty-loopback: a pseudo-terminal that sends back every byte it
// gets, the far end of a COM port that wine maps to it. Prints the
// terminal's path on its first line and runs until its input closes, so
// the script that started it ends it by closing the pipe.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool WriteAll(int fd, const unsigned char* bytes, ssize_t count) {
    while (count > 0) {
        const ssize_t r = ::write(fd, bytes, static_cast<size_t>(count));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        bytes += r;
        count -= r;
    }
    return true;
}

}  // namespace

int main() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("korvane-pty-loopback: posix_openpt");
        return 1;
    }
    const char* slave = ::ptsname(master);
    // Held open here too, so that the terminal keeps its settings and does
    // not hang up between the test's opens.
    const int held = slave != nullptr ? ::open(slave, O_RDWR | O_NOCTTY) : -1;
    if (held < 0) {
        std::perror("korvane-pty-loopback: open slave");
        return 1;
    }
    termios raw{};
    ::tcgetattr(held, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(held, TCSANOW, &raw);
    std::printf("%s\n", slave);
    std::fflush(stdout);

    pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    unsigned char buffer[4096];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[1].revents != 0) return 0;  // input closed: the test is over
        if (fds[0].revents & POLLIN) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0 && !WriteAll(master, buffer, got)) return 1;
        }
    }
}
