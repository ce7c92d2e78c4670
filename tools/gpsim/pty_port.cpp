#include "tools/gpsim/pty_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "boot/serial_baud_linux.h"
#include "tools/pty/open_pty.h"

PtyPort::PtyPort(const std::string& link_path) : link_path_(link_path) {
    const korvane::pty::OpenedPty opened =
        korvane::pty::OpenPty({.raw = true, .nonBlockingMaster = true, .keepSlaveOpen = true});
    master_ = opened.master;
    keep_slave_open_ = opened.slave;
    slave_path_ = opened.slavePath;
    unlink(link_path_.c_str());
    if (symlink(slave_path_.c_str(), link_path_.c_str()) != 0) throw std::runtime_error("cannot link " + link_path_);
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

void PtyPort::deliver(std::uint8_t byte) { (void)!write(master_, &byte, 1); }

// Read the way the serial link sets it: a rate without its own Bxxx
// constant, 56000 among them, only shows in termios2's c_ospeed (the classic
// call gives BOTHER).
unsigned PtyPort::baud() const {
    korvane::LineSpeeds speeds;
    return korvane::ReadBaud(master_, speeds) ? speeds.output : 0;
}
