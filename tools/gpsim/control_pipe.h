// Text commands for the simulated PIC, one per line, from a named pipe that
// tests and the modem-line shim write to.
#pragma once

#include <string>
#include <vector>

class ControlPipe {
public:
    explicit ControlPipe(const std::string& fifoPath);
    ~ControlPipe();
    ControlPipe(const ControlPipe&) = delete;
    ControlPipe& operator=(const ControlPipe&) = delete;

    // Complete lines that arrived since the last call (never blocks).
    std::vector<std::string> TakeLines();

private:
    int fd_ = -1;
    std::string partial_;
};
