#include "pty_port.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

unsigned speed_to_baud(speed_t speed) {
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

}  // namespace

PtyPort::PtyPort(const std::string& link_path) : link_path_(link_path) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    slave_path_ = ptsname(master_);
    keep_slave_open_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
    if (keep_slave_open_ < 0) throw std::runtime_error("cannot open " + slave_path_);
    termios raw{};
    tcgetattr(keep_slave_open_, &raw);
    cfmakeraw(&raw);
    tcsetattr(keep_slave_open_, TCSANOW, &raw);
    unlink(link_path_.c_str());
    if (symlink(slave_path_.c_str(), link_path_.c_str()) != 0)
        throw std::runtime_error("cannot link " + link_path_);
}

PtyPort::~PtyPort() {
    unlink(link_path_.c_str());
    if (keep_slave_open_ >= 0) close(keep_slave_open_);
    if (master_ >= 0) close(master_);
}

std::vector<std::uint8_t> PtyPort::take_written() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[256];
    for (;;) {
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

void PtyPort::deliver(std::uint8_t byte) {
    (void)!write(master_, &byte, 1);
}

unsigned PtyPort::baud() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) return 0;
    return speed_to_baud(cfgetospeed(&t));
}
