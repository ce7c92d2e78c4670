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

    // An identity block with its check byte; rate in hundreds of baud.
    static Bytes IdentityBlock(std::uint16_t deviceId, std::uint16_t khz, std::uint16_t rate, std::uint8_t row,
                               std::uint8_t frame) {
        Bytes block{BOOT_IDENTITY,
                    IdentityVersion,
                    static_cast<std::uint8_t>(deviceId >> 8),
                    static_cast<std::uint8_t>(deviceId),
                    static_cast<std::uint8_t>(khz >> 8),
                    static_cast<std::uint8_t>(khz),
                    static_cast<std::uint8_t>(rate >> 8),
                    static_cast<std::uint8_t>(rate),
                    row,
                    frame};
        std::uint8_t sum = 0;
        for (const std::uint8_t b : block) sum = static_cast<std::uint8_t>(sum + b);
        block.push_back(static_cast<std::uint8_t>(-sum));
        return block;
    }

    // With a log, port events are written to it as short lines ("open COM1",
    // "DTR+", "timeouts 0/1/100 w20/1000", "frame 2", "end", "close").
    explicit FakeBootloaderPort(std::vector<std::string>* log = nullptr) : log_(log) {}

    // Script.
    int failAtOpenStep = 0;     // 1 Create .. 5 DiscardBuffers fails; 0 none
    int answerSearchAfter = 0;  // search bytes left unanswered first; NeverAnswer
    std::function<Bytes(int frame)> writeAnswer = [](int) { return Bytes{BOOT_WRITTEN, BOOT_READY}; };
    Bytes endAnswer{BOOT_READY};
    std::function<void(int attempt)> onSearch;  // each search byte, from 1
    std::function<void(int frame)> onFrame;     // each write frame, from 1
    int vanishAtSearch = 0;                     // the device goes away with this search byte; 0: never
    int vanishAtFrame = 0;                      // ... with this write frame; 0: never
    std::string detail;                         // what FailureDetail says after a failed open step or a vanish
    // The answer to BOOT_IDENTIFY; empty: none, as a bootloader that does
    // not know the byte.
    Bytes identityAnswer;

    // Record.
    std::vector<std::string> opened;  // port names, one per Open
    std::vector<std::uint32_t> bauds;
    CommTimeouts timeouts{};
    int searches = 0;
    std::vector<Bytes> frames;
    int ends = 0;
    int identifies = 0;
    int closes = 0;
    Bytes wire;  // every byte written, in order

    bool Open(const std::string& portName) override {
        opened.push_back(portName);
        Note("open " + portName);
        open_ = failAtOpenStep != 1;
        gone_ = false;
        return open_;
    }
    bool ReadLineSettings() override { return open_ && failAtOpenStep != 2; }
    bool Configure(std::uint32_t baudRate) override {
        bauds.push_back(baudRate);
        return open_ && failAtOpenStep != 3;
    }
    bool SetTimeouts(const CommTimeouts& t) override {
        if (!open_) return false;
        timeouts = t;
        Note("timeouts " + std::to_string(t.readIntervalTimeout) + "/" + std::to_string(t.readTotalTimeoutMultiplier) +
             "/" + std::to_string(t.readTotalTimeoutConstant) + " w" + std::to_string(t.writeTotalTimeoutMultiplier) +
             "/" + std::to_string(t.writeTotalTimeoutConstant));
        return failAtOpenStep != 4;
    }
    bool DiscardBuffers() override {
        answer_.clear();
        return open_ && !gone_ && failAtOpenStep != 5;
    }
    void Close() override {
        if (!open_) return;
        open_ = false;
        gone_ = false;
        ++closes;
        Note("close");
        answer_.clear();
    }
    bool IsOpen() const override { return open_; }
    bool Gone() const override { return gone_; }
    PortProblem Problem() const override {
        if (vanished_) return PortProblem::Gone;
        return failAtOpenStep != 0 ? PortProblem::Other : PortProblem::None;
    }
    std::string FailureDetail() const override { return failAtOpenStep != 0 || vanished_ ? detail : ""; }
    CommTimeouts CurrentTimeouts() override { return timeouts; }
    bool SetRts(bool on) override { return ModemLine(on ? "RTS+" : "RTS-"); }
    bool SetDtr(bool on) override { return ModemLine(on ? "DTR+" : "DTR-"); }
    std::size_t Write(const std::uint8_t* data, std::size_t count) override {
        if (!open_ || gone_ || count == 0) return 0;
        wire.insert(wire.end(), data, data + count);
        if ((data[0] == BOOT_SEARCH && searches + 1 == vanishAtSearch) ||
            (data[0] == BOOT_WRITE && static_cast<int>(frames.size()) + 1 == vanishAtFrame)) {
            Note("vanish");
            gone_ = vanished_ = true;
            answer_.clear();
            return 0;
        }
        if (data[0] == BOOT_SEARCH) {
            ++searches;
            if (answerSearchAfter != NeverAnswer && searches > answerSearchAfter) answer_ = {BOOT_HERE};
            if (onSearch) onSearch(searches);
        } else if (data[0] == BOOT_WRITE) {
            frames.emplace_back(data, data + count);
            Note("frame " + std::to_string(frames.size()));
            answer_ = writeAnswer(static_cast<int>(frames.size()));
            if (onFrame) onFrame(static_cast<int>(frames.size()));
        } else if (data[0] == BOOT_IDENTIFY) {
            ++identifies;
            Note("identify");
            answer_ = identityAnswer;
        } else if (data[0] == BOOT_END) {
            ++ends;
            Note("end");
            answer_ = endAnswer;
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
