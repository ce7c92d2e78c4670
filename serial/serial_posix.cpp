#include "serial/serial_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "serial/output_drain.h"
#include "serial/port_problem_posix.h"
#include "serial/pseudo_terminal_linux.h"
#include "serial/serial_backend.h"
#include "serial/serial_baud_linux.h"

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
using Millis = std::chrono::milliseconds;

Clock::time_point After(Clock::time_point start, std::uint64_t ms) {
    return start + Millis(static_cast<Millis::rep>(ms));
}

enum class Wait { Ready, TimedOut, Gone };

// Blocks until fd is ready for `events` or the deadline passes. Readiness is
// checked once even when the deadline has already passed, so bytes that
// arrived in time still count.
Wait WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{static_cast<time_t>(secs.count()),
                               static_cast<long>(std::chrono::nanoseconds(left - secs).count())};
        pollfd pfd{fd, events, 0};
        const int r = ::ppoll(&pfd, 1, &timeout, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Wait::Gone;
        }
        if (r == 0) return Wait::TimedOut;
        // Data still buffered by a device that hung up is taken first.
        if (pfd.revents & events) return Wait::Ready;
        return Wait::Gone;  // POLLHUP, POLLERR or POLLNVAL
    }
}

// The tty's output queue (TIOCOUTQ) and, where the driver has one, the
// UART's transmitter-empty bit. A driver without the bit (a USB adapter)
// says so at the first question and is not asked again while the port is
// open.
class TtyOutputQueue final : public OutputQueue {
public:
    TtyOutputQueue(int fd, bool& noTransmitterBit) : fd_(fd), noTransmitterBit_(noTransmitterBit) {}

    std::optional<std::size_t> Queued() override {
        int bytes = 0;
        if (::ioctl(fd_, TIOCOUTQ, &bytes) != 0 || bytes < 0) return std::nullopt;
        return static_cast<std::size_t>(bytes);
    }
    std::optional<bool> TransmitterEmpty() override {
#ifdef TIOCSERGETLSR
        if (noTransmitterBit_) return std::nullopt;
        int lsr = 0;
        if (::ioctl(fd_, TIOCSERGETLSR, &lsr) == 0) return (lsr & TIOCSER_TEMT) != 0;
        if (errno == ENOTTY || errno == EINVAL) noTransmitterBit_ = true;
#endif
        return std::nullopt;
    }

private:
    int fd_;
    bool& noTransmitterBit_;
};

// Errors with which a tty tells that its device has hung up or been
// unplugged; the descriptor stays dead from then on.
bool MeansGone(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE; }

// Another program holds the tty with TIOCEXCL; only root gets this far.
bool HeldExclusively(int fd) {
#ifdef TIOCGEXCL
    int exclusive = 0;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
    (void)fd;
    return false;
#endif
}

// Makes the tty open on fd ours alone, or says why it can't be. The lock
// refuses every other Korvane and every program that locks its ports; a
// program that holds the tty with TIOCEXCL has already refused our open,
// except to root, who is kept out by asking. The tty is not marked exclusive
// in turn: the mark belongs to the tty, not to this process, and outlives a
// process killed with the port open for as long as anyone keeps the tty open
// (the other end of a pty, a program that shares the port), shutting out
// every later user but root. The lock goes with the process.
PortProblem TakeExclusively(int fd, int& error) {
    if (!::isatty(fd)) return PortProblem::NotASerialDevice;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        return error == EWOULDBLOCK ? PortProblem::Busy : ProblemOfOpenError(error);
    }
    if (HeldExclusively(fd)) return PortProblem::Busy;
    return PortProblem::None;
}

speed_t StandardSpeed(std::uint32_t baud) {
    static constexpr std::pair<std::uint32_t, speed_t> Rates[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& [rate, code] : Rates) {
        if (rate == baud) return code;
    }
    return B0;
}

// Raw 8N1: every byte passes both ways untouched, no flow control, the modem
// lines not watched (CLOCAL) but dropped by the driver at the last close
// (HUPCL), as Windows drops them, also when the program ends without closing
// the port; reads never block in the driver (the time-outs are ours).
void MakeRaw8N1(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | IMAXBEL);
#ifdef IUCLC
    t.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    t.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

}  // namespace

PosixSerialPort::PosixSerialPort(PortLookup lookup, SerialInfoCalls driver)
    : lookup_(std::move(lookup)), lowLatency_(std::move(driver)) {}

PosixSerialPort::~PosixSerialPort() { Close(); }

bool PosixSerialPort::Open(const std::string& portName) {
    Close();
    device_ = DevicePathFor(portName, lookup_);
    problem_ = PortProblem::None;
    error_ = 0;
    if (device_.empty()) {
        device_ = portName;
        return Failed(PortProblem::NoDevicePresent, 0);
    }
    // Only a character device can be a serial port. Nothing else is even
    // opened: a FIFO could block, a regular file is no business of ours.
    struct stat node {};
    if (::stat(device_.c_str(), &node) != 0) return Failed(ProblemOfOpenError(errno), errno);
    if (!S_ISCHR(node.st_mode)) return Failed(PortProblem::NotASerialDevice, 0);
    const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failed(ProblemOfOpenError(errno), errno);
    int error = 0;
    if (const PortProblem refused = TakeExclusively(fd, error); refused != PortProblem::None) {
        ::close(fd);
        return Failed(refused, error);
    }
    fd_ = fd;
    pseudoTerminal_ = IsPseudoTerminal(fd_);
    // What the tty was set to before us, given back at Close.
    foundSettings_ = ::tcgetattr(fd_, &found_) == 0 && ReadBaud(fd_, foundSpeeds_);
    lowLatency_.Request(fd_);
    return true;
}

bool PosixSerialPort::ReadLineSettings() {
    if (!Usable()) return false;
    haveState_ = ::tcgetattr(fd_, &state_) == 0;
    return haveState_ || FailedWith(errno);
}

bool PosixSerialPort::Configure(std::uint32_t baudRate) {
    if (!Usable()) return false;
    termios t = state_;
    if (!haveState_ && ::tcgetattr(fd_, &t) != 0) return FailedWith(errno);
    MakeRaw8N1(t);
    const speed_t standard = StandardSpeed(baudRate);
    if (standard != B0 && ::cfsetspeed(&t, standard) != 0) return FailedWith(errno);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return FailedWith(errno);
    if (standard == B0 && !SetCustomBaud(fd_, baudRate)) return FailedWith(errno);
    // 8N1: a start bit, eight data bits and a stop bit.
    byteTime_ = baudRate != 0 ? std::chrono::nanoseconds(10'000'000'000LL / baudRate) : Clock::duration::zero();

    // Opening a tty raises DTR and RTS; a target whose reset hangs on them
    // must not see them until the run pulses them. A pty has no modem lines.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd_, TIOCMBIC, &lines);
    return true;
}

bool PosixSerialPort::SetTimeouts(const CommTimeouts& timeouts) {
    if (!Usable()) return false;
    timeouts_ = timeouts;
    return true;
}

bool PosixSerialPort::DiscardBuffers() {
    if (!Usable()) return false;
    return ::tcflush(fd_, TCIOFLUSH) == 0 || FailedWith(errno);
}

void PosixSerialPort::Close() {
    if (fd_ < 0) return;
    lowLatency_.Restore(fd_);
    // The tty goes back to the settings it had: a port name that stands for
    // the user's own terminal must not leave it without echo. Write has
    // already seen its bytes out or dropped them, so nothing waits to go at
    // the old rate.
    if (foundSettings_ && ::tcsetattr(fd_, TCSANOW, &found_) == 0) {
        // A rate without a Bxxx constant is not in termios: the tty would
        // keep ours.
        LineSpeeds now;
        if (ReadBaud(fd_, now) && now.output != foundSpeeds_.output) (void)SetCustomBaud(fd_, foundSpeeds_.output);
    }
    // Then the modem lines drop, as Windows drops them at the close, whatever
    // HUPCL the settings given back hold; a pty has none.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd_, TIOCMBIC, &lines);
    (void)::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    haveState_ = false;
    foundSettings_ = false;
    timeouts_ = {};
    byteTime_ = {};
    gone_ = false;
    pseudoTerminal_ = false;
    noTransmitterBit_ = false;
}

std::string PosixSerialPort::FailureDetail() const { return DescribePortProblem(device_, problem_, error_); }

bool PosixSerialPort::Failed(PortProblem problem, int error) {
    problem_ = problem;
    error_ = error;
    return false;
}

bool PosixSerialPort::FailedWith(int error) {
    if (MeansGone(error)) {
        NoteGone();
        return false;
    }
    return Failed(PortProblem::Other, error);
}

void PosixSerialPort::NoteGone() {
    gone_ = true;
    problem_ = PortProblem::Gone;
    error_ = 0;
}

bool PosixSerialPort::SetRts(bool on) { return SetModemLine(TIOCM_RTS, on); }

bool PosixSerialPort::SetDtr(bool on) { return SetModemLine(TIOCM_DTR, on); }

bool PosixSerialPort::SetModemLine(int line, bool on) {
    if (!Usable()) return false;
    int bits = line;
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
    if (MeansGone(errno)) NoteGone();
    return false;  // a pty has no modem lines; that is no failure to report
}

std::size_t PosixSerialPort::Write(const std::uint8_t* data, std::size_t count) {
    if (!Usable() || count == 0) return 0;
    const auto start = Clock::now();
    const auto deadline = After(
        start, std::uint64_t{timeouts_.writeTotalTimeoutMultiplier} * count + timeouts_.writeTotalTimeoutConstant);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t r = ::write(fd_, data + done, count - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) {
            const Wait wait = WaitFor(fd_, POLLOUT, deadline);
            if (wait == Wait::Ready) continue;
            if (wait == Wait::Gone) NoteGone();
        } else if (r < 0 && MeansGone(errno)) {
            NoteGone();
        }
        break;  // time-out, or the device is gone
    }
    // A pty's bytes are with the other end already: there is nothing to
    // wait for and no driver to ask.
    if (gone_ || pseudoTerminal_) return done;
    // As a synchronous Windows write, return once the bytes are on the wire,
    // so that the answer's time-out does not include the frame's own time;
    // but never later than the write's time-out.
    TtyOutputQueue queue(fd_, noTransmitterBit_);
    if (const std::size_t unsent = WaitUntilSent(queue, SoonestSent(start, done, byteTime_), deadline, byteTime_);
        unsent > 0) {
        // What has not gone out by then is dropped, as Windows drops the rest
        // of a write that timed out, and is not counted as written.
        (void)::tcflush(fd_, TCOFLUSH);
        done -= std::min(unsent, done);
    }
    return done;
}

// As on Windows, the read ends with `count` bytes; else, once a byte has
// arrived and the interval time-out isn't 0, when that much time passes
// without another; else when multiplier * count + constant has passed since
// the read began.
std::size_t PosixSerialPort::Read(std::uint8_t* buffer, std::size_t count) {
    if (!Usable() || count == 0) return 0;
    const auto total = After(
        Clock::now(), std::uint64_t{timeouts_.readTotalTimeoutMultiplier} * count + timeouts_.readTotalTimeoutConstant);
    std::size_t got = 0;
    Clock::time_point lastByte;
    const auto deadline = [&] {
        if (got == 0 || timeouts_.readIntervalTimeout == 0) return total;
        return std::min(total, After(lastByte, timeouts_.readIntervalTimeout));
    };
    for (;;) {
        const Wait wait = WaitFor(fd_, POLLIN, deadline());
        if (wait == Wait::TimedOut) return got;
        if (wait == Wait::Gone) break;
        // With VMIN = VTIME = 0 an empty tty reads as 0 bytes, so 0 means the
        // end of the device only right after poll reported it readable.
        const ssize_t r = ::read(fd_, buffer + got, count - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
            lastByte = Clock::now();
            if (got == count) return got;
            continue;
        }
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;  // 0 after readiness, EIO: the device is gone
    }
    // No waiting out the time-out: the device won't answer, and the caller
    // learns from Gone() that it need not try again.
    NoteGone();
    return got;
}

std::unique_ptr<SerialPort> CreateSystemSerialPort(PortLookup lookup) {
    return std::make_unique<PosixSerialPort>(std::move(lookup));
}

}  // namespace korvane
