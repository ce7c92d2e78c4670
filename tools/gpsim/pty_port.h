// The host side of the simulated PIC's serial line: a pseudo-terminal whose
// slave is the "serial port" that korvane-cli opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PtyPort {
public:
    // Opens a new pty and makes `link_path` a symlink to its slave device.
    explicit PtyPort(const std::string& linkPath);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Bytes the host wrote since the last call (never blocks).
    std::vector<std::uint8_t> TakeWritten();
    // Hands one byte to the host's read side (dropped if the host's buffer is full).
    void Deliver(std::uint8_t byte);
    // The bit rate the host set on its side of the line.
    unsigned Baud() const;
    const std::string& SlavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int keepSlaveOpen_ = -1;  // without a slave open, the master reads EIO between host sessions
    std::string slavePath_;
    std::string linkPath_;
};
