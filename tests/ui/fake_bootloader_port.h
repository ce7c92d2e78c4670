// A serial port with a bootloader behind it, scripted by the test: it
// answers the search after a number of attempts (or never), acknowledges
// write frames and the end command, records what it was sent, and calls the
// test back on each search byte and frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boot/serial_port.h"

namespace korvane::test {

class FakeBootloaderPort final : public SerialPort {
public:
    static constexpr int NeverAnswer = -1;

    // Script.
    int AnswerSearchAfter = 0;  // search bytes ignored before BOOT_HERE; NeverAnswer
    bool FailCreate = false;    // the port can't be opened
    std::function<void(int attempt)> OnSearch;  // each search byte, from 1
    std::function<void(int frame)> OnFrame;     // each write frame, from 1

    // Record.
    std::vector<std::string> Opened;  // port names, one per OpenCom
    std::vector<std::uint32_t> Bauds;
    int Searches = 0;
    std::vector<std::vector<std::uint8_t>> Frames;
    int Ends = 0;
    int Closes = 0;

    bool Create(const std::string& portName) override;
    bool GetCommState() override { return true; }
    bool SetCommState(std::uint32_t baudRate) override;
    bool SetCommTimeouts(const CommTimeouts& timeouts) override;
    bool PurgeComm(unsigned) override;
    void CloseHandle() override;
    bool IsOpen() const override { return open_; }
    CommTimeouts GetCommTimeouts() override { return timeouts_; }
    bool EscapeCommFunction(ModemLine) override { return open_; }
    std::size_t WriteFile(const std::uint8_t* data, std::size_t count) override;
    std::size_t ReadFile(std::uint8_t* buffer, std::size_t count) override;

private:
    bool open_ = false;
    CommTimeouts timeouts_{};
    std::vector<std::uint8_t> answer_;
};

}  // namespace korvane::test
