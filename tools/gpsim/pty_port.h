// The host side of the simulated PIC's serial line: a pseudo-terminal whose
// slave is the "serial port" that korvane-cli opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PtyPort {
public:
    // Opens a new pty and makes `link_path` a symlink to its slave device.
    explicit PtyPort(const std::string& link_path);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Bytes the host wrote since the last call (never blocks).
    std::vector<std::uint8_t> take_written();
    // Hands one byte to the host's read side (dropped if the host's buffer is full).
    void deliver(std::uint8_t byte);
    // The bit rate the host set on its side of the line.
    unsigned baud() const;
    const std::string& slave_path() const { return slave_path_; }

private:
    int master_ = -1;
    int keep_slave_open_ = -1;  // without a slave open, the master reads EIO between host sessions
    std::string slave_path_;
    std::string link_path_;
};
