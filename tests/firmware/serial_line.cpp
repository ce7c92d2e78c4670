#include "tests/firmware/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "serial/serial_baud_linux.h"

namespace {

// B0: a rate without its own constant, set through termios2 as the tool does.
speed_t SpeedFor(unsigned baud) {
    switch (baud) {
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 56000: return B0;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: throw std::runtime_error("unsupported test baud rate");
    }
}

}  // namespace

SerialLine::SerialLine(const std::string& device, unsigned baud) {
    fd_ = open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) throw std::runtime_error("cannot open " + device);
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    const speed_t speed = SpeedFor(baud);
    if (speed != B0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    tcsetattr(fd_, TCSANOW, &t);
    if (speed == B0 && !korvane::SetCustomBaud(fd_, baud)) throw std::runtime_error("cannot set the baud rate");
    tcflush(fd_, TCIOFLUSH);
}

SerialLine::~SerialLine() {
    if (fd_ >= 0) close(fd_);
}

void SerialLine::Send(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("write to the serial line failed");
        done += static_cast<size_t>(n);
    }
}

Bytes SerialLine::Receive(size_t count, std::chrono::milliseconds limit) {
    Bytes bytes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (bytes.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        std::uint8_t chunk[64];
        const ssize_t n = read(fd_, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (n > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

void SerialLine::DiscardInput() { tcflush(fd_, TCIFLUSH); }
