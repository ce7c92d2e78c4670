// The host end of a serial line (here: the simulated PIC's pty), raw 8N1.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class SerialLine {
public:
    SerialLine(const std::string& device, unsigned baud);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    void Send(const Bytes& bytes);
    // Up to `count` bytes; returns early with fewer when `limit` passes.
    Bytes Receive(size_t count, std::chrono::milliseconds limit);
    // Drops whatever has arrived and not been read.
    void DiscardInput();

private:
    int fd_ = -1;
};
