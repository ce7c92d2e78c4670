// The serial port on POSIX hosts: a tty device driven through termios, with
// the Windows read and write time-out rules rebuilt on deadlines and ppoll.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/low_latency_linux.h"
#include "serial/port_names.h"
#include "serial/port_problem.h"
#include "serial/serial_baud_linux.h"
#include "serial/serial_port.h"

namespace korvane {

class PosixSerialPort final : public SerialPort {
public:
    // Port names are turned into device paths through `lookup` at every open
    // (see DevicePathFor); `driver` reaches the driver's low-latency mode.
    explicit PosixSerialPort(PortLookup lookup = {}, SerialInfoCalls driver = SystemSerialInfoCalls());
    ~PosixSerialPort() override;

    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // Fails when the device is missing, is no tty, may not be opened, or
    // another program holds it; Problem() and FailureDetail() say which.
    bool Open(const std::string& portName) override;
    bool ReadLineSettings() override;
    bool Configure(std::uint32_t baudRate) override;
    bool SetTimeouts(const CommTimeouts& timeouts) override;
    bool DiscardBuffers() override;

    // Gives the tty back with the settings it had at Open and its modem
    // lines dropped.
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    bool Gone() const override { return gone_; }
    PortProblem Problem() const override { return problem_; }
    std::string FailureDetail() const override;

    CommTimeouts CurrentTimeouts() override { return timeouts_; }
    // False where the device has no modem lines (a pty); callers ignore it.
    bool SetRts(bool on) override;
    bool SetDtr(bool on) override;
    // Returns once the bytes have left the port (where the driver can tell)
    // or the write time-out has passed.
    std::size_t Write(const std::uint8_t* data, std::size_t count) override;
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;

private:
    bool Usable() const { return fd_ >= 0 && !gone_; }
    // Record why a step failed; return false for the step.
    bool Failed(PortProblem problem, int error);
    bool FailedWith(int error);  // an errno from the open device
    void NoteGone();
    bool SetModemLine(int line, bool on);  // TIOCM_RTS or TIOCM_DTR

    PortLookup lookup_;
    LowLatencyMode lowLatency_;
    std::string device_;  // the path the port name stood for at the last Open
    int fd_ = -1;
    bool gone_ = false;
    PortProblem problem_ = PortProblem::None;
    int error_ = 0;
    termios state_{};  // as ReadLineSettings read it; Configure starts from it
    bool haveState_ = false;
    termios found_{};           // as the tty was at Open; Close gives it back
    LineSpeeds foundSpeeds_{};  // with its rate, which termios holds only where it has a Bxxx constant
    bool foundSettings_ = false;
    CommTimeouts timeouts_{};
    std::chrono::steady_clock::duration byteTime_{};  // one byte on the wire at the set rate
    bool pseudoTerminal_ = false;                     // the device is a pty: a write has no wire to wait for
    bool noTransmitterBit_ = false;                   // the driver has said it can't tell the transmitter's state
};

}  // namespace korvane
