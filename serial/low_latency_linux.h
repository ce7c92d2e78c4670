// The driver's low-latency mode of a serial port on Linux. Without it a USB
// adapter (FTDI above all) holds what it received for up to 16 ms before
// passing it on, and a run pays that for every two-byte answer.
#pragma once

#include <linux/serial.h>

#include <functional>
#include <optional>
#include <utility>

namespace korvane {

// The two driver calls, so that a test can play the driver.
struct SerialInfoCalls {
    std::function<bool(int fd, serial_struct& info)> get;        // TIOCGSERIAL
    std::function<bool(int fd, const serial_struct& info)> set;  // TIOCSSERIAL
};

SerialInfoCalls SystemSerialInfoCalls();

class LowLatencyMode {
public:
    explicit LowLatencyMode(SerialInfoCalls calls) : calls_(std::move(calls)) {}

    // Turns the mode on where the driver has it and it is off. A driver
    // without it (a pty) or one that refuses is left as it was: the port
    // works either way, only slower.
    void Request(int fd);
    // Puts back the flags that Request found, if it changed them.
    void Restore(int fd);

private:
    SerialInfoCalls calls_;
    std::optional<int> oldFlags_;  // what the driver had before Request changed it
};

}  // namespace korvane
