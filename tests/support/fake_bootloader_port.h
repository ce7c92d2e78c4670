// A serial port with a bootloader behind it, all in memory: it answers like
// a bootloader unless told otherwise, records what the run did to the port,
// and calls the test back on each search byte and frame.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loader/protocol.h"
#include "serial/serial_port.h"

namespace korvane::test {

class FakeBootloaderPort : public SerialPort {
public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr int NeverAnswer = -1;

    // With a log, port events are written to it as short lines ("open COM1",
    // "DTR+", "timeouts 0/1/100 w20/1000", "frame 2", "end", "close").
    explicit FakeBootloaderPort(std::vector<std::string>* log = nullptr) : log_(log) {}

    // Script.
    int FailAtOpenStep = 0;     // 1 Create .. 5 DiscardBuffers fails; 0 none
    int AnswerSearchAfter = 0;  // search bytes left unanswered first; NeverAnswer
    std::function<Bytes(int frame)> WriteAnswer = [](int) { return Bytes{BOOT_WRITTEN, BOOT_READY}; };
    Bytes EndAnswer{BOOT_READY};
    std::function<void(int attempt)> OnSearch;  // each search byte, from 1
    std::function<void(int frame)> OnFrame;     // each write frame, from 1
    int VanishAtSearch = 0;                     // the device goes away with this search byte; 0: never
    int VanishAtFrame = 0;                      // ... with this write frame; 0: never
    std::string Detail;                         // what FailureDetail says after a failed open step or a vanish

    // Record.
    std::vector<std::string> Opened;  // port names, one per Open
    std::vector<std::uint32_t> Bauds;
    CommTimeouts Timeouts{};
    int Searches = 0;
    std::vector<Bytes> Frames;
    int Ends = 0;
    int Closes = 0;

    bool Open(const std::string& portName) override {
        Opened.push_back(portName);
        Note("open " + portName);
        open_ = FailAtOpenStep != 1;
        gone_ = false;
        return open_;
    }
    bool ReadLineSettings() override { return open_ && FailAtOpenStep != 2; }
    bool Configure(std::uint32_t baudRate) override {
        Bauds.push_back(baudRate);
        return open_ && FailAtOpenStep != 3;
    }
    bool SetTimeouts(const CommTimeouts& t) override {
        if (!open_) return false;
        Timeouts = t;
        Note("timeouts " + std::to_string(t.ReadIntervalTimeout) + "/" + std::to_string(t.ReadTotalTimeoutMultiplier) +
             "/" + std::to_string(t.ReadTotalTimeoutConstant) + " w" + std::to_string(t.WriteTotalTimeoutMultiplier) +
             "/" + std::to_string(t.WriteTotalTimeoutConstant));
        return FailAtOpenStep != 4;
    }
    bool DiscardBuffers() override {
        answer_.clear();
        return open_ && !gone_ && FailAtOpenStep != 5;
    }
    void Close() override {
        if (!open_) return;
        open_ = false;
        gone_ = false;
        ++Closes;
        Note("close");
        answer_.clear();
    }
    bool IsOpen() const override { return open_; }
    bool Gone() const override { return gone_; }
    PortProblem Problem() const override {
        if (vanished_) return PortProblem::Gone;
        return FailAtOpenStep != 0 ? PortProblem::Other : PortProblem::None;
    }
    std::string FailureDetail() const override { return FailAtOpenStep != 0 || vanished_ ? Detail : ""; }
    CommTimeouts CurrentTimeouts() override { return Timeouts; }
    bool SetRts(bool on) override { return ModemLine(on ? "RTS+" : "RTS-"); }
    bool SetDtr(bool on) override { return ModemLine(on ? "DTR+" : "DTR-"); }
    std::size_t Write(const std::uint8_t* data, std::size_t count) override {
        if (!open_ || gone_ || count == 0) return 0;
        if ((data[0] == BOOT_SEARCH && Searches + 1 == VanishAtSearch) ||
            (data[0] == BOOT_WRITE && static_cast<int>(Frames.size()) + 1 == VanishAtFrame)) {
            Note("vanish");
            gone_ = vanished_ = true;
            answer_.clear();
            return 0;
        }
        if (data[0] == BOOT_SEARCH) {
            ++Searches;
            if (AnswerSearchAfter != NeverAnswer && Searches > AnswerSearchAfter) answer_ = {BOOT_HERE};
            if (OnSearch) OnSearch(Searches);
        } else if (data[0] == BOOT_WRITE) {
            Frames.emplace_back(data, data + count);
            Note("frame " + std::to_string(Frames.size()));
            answer_ = WriteAnswer(static_cast<int>(Frames.size()));
            if (OnFrame) OnFrame(static_cast<int>(Frames.size()));
        } else if (data[0] == BOOT_END) {
            ++Ends;
            Note("end");
            answer_ = EndAnswer;
        }
        return count;
    }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        if (gone_) return 0;  // a vanished device answers at once
        if (!open_ || answer_.empty()) {
            // A read that times out, shortened: an unanswered search loop
            // must not spin the processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 0;
        }
        const std::size_t n = std::min(count, answer_.size());
        std::copy_n(answer_.begin(), n, buffer);
        answer_.erase(answer_.begin(), answer_.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

private:
    bool ModemLine(const char* event) {
        if (!open_ || gone_) return false;
        Note(event);
        return true;
    }
    void Note(const std::string& event) {
        if (log_ != nullptr) log_->push_back(event);
    }

    std::vector<std::string>* log_;
    Bytes answer_;
    bool open_ = false;
    bool gone_ = false;
    bool vanished_ = false;
};

}  // namespace korvane::test
