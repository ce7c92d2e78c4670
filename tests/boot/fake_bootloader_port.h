// A serial port with a bootloader behind it, all in memory: it records what
// the run does to the port and answers like a bootloader unless told not to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol.h"
#include "serial_port.h"

namespace korvane::test_support {

// Plays the far end of the line for a run: a write is sorted by its first byte and loads the
// matching answer into pending_, and later reads drain it. Create has to succeed first, since a
// closed port accepts and returns no bytes. Actions go as short texts into a log shared with the
// caller, so their order can be checked against other events, while counters and frames add up
// across openings until a test clears them.
class FakeBootloaderPort : public SerialPort {
public:
    explicit FakeBootloaderPort(std::vector<std::string>& log) : log_(log) {}

    // Which OpenCom step fails: 1 Create .. 5 PurgeComm; 0 none.
    int failAtOpenStep = 0;
    // Search bytes that get no answer before the first BOOT_HERE.
    int unansweredSearches = 0;
    // The answer to each write frame (1-based frame number) and to BOOT_END;
    // the defaults are a well-behaved bootloader's.
    std::function<std::vector<std::uint8_t>(int frame)> writeAnswer = [](int) {
        return std::vector<std::uint8_t>{BOOT_WRITTEN, BOOT_READY};
    };
    std::vector<std::uint8_t> endAnswer{BOOT_READY};

    std::vector<std::vector<std::uint8_t>> frames;  // every write frame received
    int endCommands = 0;
    int searches = 0;
    std::uint32_t baud = 0;
    CommTimeouts timeouts{};

    bool Create(const std::string& portName) override {
        // Logged before the failure check, so a refused opening shows up as well.
        log_.push_back("open " + portName);
        if (failAtOpenStep == 1) return false;
        open_ = true;
        return true;
    }
    bool GetCommState() override { return failAtOpenStep != 2; }
    bool SetCommState(std::uint32_t baudRate) override {
        baud = baudRate;
        return failAtOpenStep != 3;
    }
    bool SetCommTimeouts(const CommTimeouts& t) override {
        // A closed port keeps no time-outs and logs nothing, yet the call still succeeds unless
        // step 4 is set to fail.
        if (open_) {
            timeouts = t;
            log_.push_back("timeouts " + std::to_string(t.ReadIntervalTimeout) + "/" +
                           std::to_string(t.ReadTotalTimeoutMultiplier) + "/" +
                           std::to_string(t.ReadTotalTimeoutConstant) + " w" +
                           std::to_string(t.WriteTotalTimeoutMultiplier) + "/" +
                           std::to_string(t.WriteTotalTimeoutConstant));
        }
        return failAtOpenStep != 4;
    }
    bool PurgeComm(unsigned flags) override {
        if (open_) pending_.clear();
        return flags == PurgeAll && failAtOpenStep != 5;
    }
    void CloseHandle() override {
        // A repeated close adds no second entry to the log.
        if (!open_) return;
        log_.push_back("close");
        open_ = false;
        pending_.clear();
    }
    bool IsOpen() const override { return open_; }
    CommTimeouts GetCommTimeouts() override { return timeouts; }
    bool EscapeCommFunction(ModemLine line) override {
        if (!open_) return false;
        // Indexed by the value of ModemLine, so 3 gives RTS+ and 6 gives DTR-; a value above 6
        // would read past the table.
        static const char* names[] = {"", "", "", "RTS+", "RTS-", "DTR+", "DTR-"};
        log_.push_back(names[static_cast<int>(line)]);
        return true;
    }
    std::size_t WriteFile(const std::uint8_t* data, std::size_t count) override {
        if (!open_ || count == 0) return 0;
        std::vector<std::uint8_t> sent(data, data + count);
        switch (sent[0]) {
            case BOOT_SEARCH:
                ++searches;
                // With unansweredSearches at 2, the third search is the first to load an answer.
                if (searches > unansweredSearches) pending_ = {BOOT_HERE};
                break;
            case BOOT_WRITE:
                // Stored before the answer is asked for, so the first frame has number 1.
                frames.push_back(sent);
                log_.push_back("frame " + std::to_string(frames.size()));
                pending_ = writeAnswer(static_cast<int>(frames.size()));
                break;
            case BOOT_END:
                ++endCommands;
                log_.push_back("end");
                pending_ = endAnswer;
                break;
        }
        return count;
    }
    std::size_t ReadFile(std::uint8_t* buffer, std::size_t count) override {
        if (!open_) return 0;
        std::size_t n = 0;
        while (n < count && n < pending_.size()) {
            buffer[n] = pending_[n];
            ++n;
        }
        // Bytes not asked for stay for the next read: of two waiting, a one-byte read leaves the
        // second.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
        return n;
    }

private:
    std::vector<std::string>& log_;
    std::vector<std::uint8_t> pending_;
    bool open_ = false;
};

}  // namespace korvane::test_support
