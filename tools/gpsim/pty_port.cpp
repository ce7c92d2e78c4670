#include "tools/gpsim/pty_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "serial/serial_baud_linux.h"
#include "tools/pty/open_pty.h"

PtyPort::PtyPort(const std::string& linkPath) : linkPath_(linkPath) {
    const korvane::pty::OpenedPty opened =
        korvane::pty::OpenPty({.raw = true, .nonBlockingMaster = true, .keepSlaveOpen = true});
    master_ = opened.master;
    keepSlaveOpen_ = opened.slave;
    slavePath_ = opened.slavePath;
    unlink(linkPath_.c_str());
    if (symlink(slavePath_.c_str(), linkPath_.c_str()) != 0) throw std::runtime_error("cannot link " + linkPath_);
}

PtyPort::~PtyPort() {
    unlink(linkPath_.c_str());
    if (keepSlaveOpen_ >= 0) close(keepSlaveOpen_);
    if (master_ >= 0) close(master_);
}

std::vector<std::uint8_t> PtyPort::TakeWritten() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[256];
    for (;;) {
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

void PtyPort::Deliver(std::uint8_t byte) { (void)!write(master_, &byte, 1); }

// Read the way the serial link sets it: a rate without its own Bxxx
// constant, 56000 among them, only shows in termios2's c_ospeed (the classic
// call gives BOTHER).
unsigned PtyPort::Baud() const {
    korvane::LineSpeeds speeds;
    return korvane::ReadBaud(master_, speeds) ? speeds.output : 0;
}
