// Waiting for written bytes to leave the port, against a line simulated on
// the clock: bytes leave the driver's queue one byte time apart, then the
// transmitter still needs its FIFO's worth.
#include "serial/output_drain.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr long long SlackMs = 400;

long long MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

long long ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

struct Line {
    const char* name;
    std::size_t queued;              // bytes in the driver's queue at the start
    std::chrono::milliseconds byte;  // time one byte takes; 0: the line is stopped
    std::chrono::milliseconds fifo;  // transmitter busy this long after the queue empties
    bool tellsQueue;
    bool tellsTransmitter;
    std::chrono::milliseconds deadline;
    long long returnsAfterMs;  // when the wait must end
    std::size_t left;          // bytes it reports unsent
};
void PrintTo(const Line& l, std::ostream* os) { *os << l.name; }

class SimulatedLine final : public OutputQueue {
public:
    explicit SimulatedLine(const Line& line) : line_(line), start_(Clock::now()) {}

    std::optional<std::size_t> Queued() override {
        if (!line_.tellsQueue) return std::nullopt;
        return QueuedNow();
    }
    std::optional<bool> TransmitterEmpty() override {
        if (!line_.tellsTransmitter) return std::nullopt;
        if (line_.byte == 0ms) return false;
        return Clock::now() - start_ >= line_.byte * static_cast<long>(line_.queued) + line_.fifo;
    }

private:
    std::size_t QueuedNow() const {
        if (line_.byte == 0ms) return line_.queued;
        const auto sent = static_cast<std::size_t>((Clock::now() - start_) / line_.byte);
        return sent >= line_.queued ? 0 : line_.queued - sent;
    }

    Line line_;
    Clock::time_point start_;
};

class DrainTest : public ::testing::TestWithParam<Line> {};

TEST_P(DrainTest, WaitEndsWhenTheLastByteIsOutOrAtTheDeadline) {
    const Line& line = GetParam();
    SimulatedLine queue(line);
    const auto start = Clock::now();
    const long long cpuBefore = ThreadCpuMs();
    const std::size_t left = WaitUntilSent(queue, start, start + line.deadline, line.byte);
    const long long took = MsBetween(start, Clock::now());

    EXPECT_EQ(left, line.left);
    EXPECT_GE(took, line.returnsAfterMs);
    EXPECT_LE(took, line.returnsAfterMs + SlackMs);
    EXPECT_LT(ThreadCpuMs() - cpuBefore, 100) << "the wait spun instead of sleeping";
}

INSTANTIATE_TEST_SUITE_P(, DrainTest,
                         ::testing::Values(
                             // 30 bytes at 10 ms each.
                             Line{"QueueDrains", 30, 10ms, 0ms, true, false, 2000ms, 300, 0},
                             // The queue is empty after 200 ms, the transmitter 150 ms later.
                             Line{"TransmitterFinishesAfterTheQueue", 20, 10ms, 150ms, true, true, 2000ms, 350, 0},
                             // A stopped line (flow control, a stuck adapter) is given up on.
                             Line{"StoppedLineGivesUpAtTheDeadline", 40, 0ms, 0ms, true, true, 500ms, 500, 40},
                             // A driver that can't tell (a pty) costs no wait at all.
                             Line{"DriverCannotTell", 30, 10ms, 0ms, false, false, 2000ms, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Drain, DeadlineAlreadyPassedStillLooksOnce) {
    SimulatedLine drained({"", 0, 10ms, 0ms, true, true, 0ms, 0, 0});
    EXPECT_EQ(WaitUntilSent(drained, Clock::now(), Clock::now() - 1s, 10ms), 0u);
    SimulatedLine stopped({"", 5, 0ms, 0ms, true, true, 0ms, 0, 5});
    const auto start = Clock::now();
    EXPECT_EQ(WaitUntilSent(stopped, start, start - 1s, 10ms), 5u);
    EXPECT_LT(MsBetween(start, Clock::now()), SlackMs);
}

// A UART as Linux drivers show it: the driver's queue empties into a FIFO
// of 16 bytes that TIOCOUTQ no longer counts, and only the transmitter bit
// tells when the FIFO and the shift register are done. Every question is
// counted: one a byte would be a wake-up a byte at the higher rates.
class UartLine final : public OutputQueue {
public:
    UartLine(std::size_t bytes, std::chrono::milliseconds byte) : bytes_(bytes), byte_(byte), start_(Clock::now()) {}

    int questions = 0;

    std::optional<std::size_t> Queued() override {
        ++questions;
        const std::size_t left = Left();
        return left > Fifo ? left - Fifo : 0;
    }
    std::optional<bool> TransmitterEmpty() override {
        ++questions;
        return Left() == 0;
    }

private:
    static constexpr std::size_t Fifo = 16;
    std::size_t Left() const {
        const auto sent = static_cast<std::size_t>((Clock::now() - start_) / byte_);
        return sent >= bytes_ ? 0 : bytes_ - sent;
    }

    std::size_t bytes_;
    std::chrono::milliseconds byte_;
    Clock::time_point start_;
};

TEST(Drain, AFrameInAUartFifoCostsAFewQuestionsNotOneAByte) {
    constexpr std::size_t Frame = 21;  // a write frame of 16 data bytes
    const auto start = Clock::now();
    UartLine line(Frame, 10ms);
    EXPECT_EQ(WaitUntilSent(line, SoonestSent(start, Frame, 10ms), start + 2s, 10ms), 0u);
    const long long took = MsBetween(start, Clock::now());
    EXPECT_GE(took, 210);
    EXPECT_LE(took, 210 + SlackMs);
    EXPECT_LE(line.questions, 8);
}

TEST(Drain, SoonestSentLeavesRoomForAFasterRate) {
    const auto start = Clock::now();
    EXPECT_EQ(SoonestSent(start, 0, 10ms), start);
    // 21 bytes at 56000 baud take 3.75 ms; at the 57600 a UART may really run, 3.65 ms.
    const auto byte = std::chrono::nanoseconds(10'000'000'000LL / 56000);
    const auto soonest = SoonestSent(start, 21, byte);
    EXPECT_LE(soonest - start, std::chrono::nanoseconds(21 * 10'000'000'000LL / 57600));
    EXPECT_GE(soonest - start, 3ms);
}

}  // namespace
}  // namespace korvane
