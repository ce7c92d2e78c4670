#include <gtest/gtest.h>

#include <chrono>

#include "tools/target/adapter_timer.h"

namespace korvane::target {
namespace {

using namespace std::chrono_literals;
using TimePoint = AdapterTimer::Clock::time_point;

const TimePoint T0 = TimePoint{} + 1s;

TEST(TargetAdapterTimer, NoAdapterPassesEveryByteAtOnce) {
    AdapterTimer adapter(0ms);
    EXPECT_EQ(adapter.Passed(T0), T0);
    EXPECT_EQ(adapter.Passed(T0 + 3ms), T0 + 3ms);
}

// An answer's bytes come off the wire a byte time apart and reach the host
// together, the timer's length after the first of them.
TEST(TargetAdapterTimer, AnAnswerIsHeldUntilTheTimerRunsOutAfterItsFirstByte) {
    AdapterTimer adapter(16ms);
    EXPECT_EQ(adapter.Passed(T0), T0 + 16ms);
    EXPECT_EQ(adapter.Passed(T0 + 1ms), T0 + 16ms);
    EXPECT_EQ(adapter.Passed(T0 + 16ms), T0 + 16ms);
}

TEST(TargetAdapterTimer, AByteAfterTheReleaseStartsTheTimerAfresh) {
    AdapterTimer adapter(16ms);
    EXPECT_EQ(adapter.Passed(T0), T0 + 16ms);
    EXPECT_EQ(adapter.Passed(T0 + 17ms), T0 + 33ms);
    // The next answer, long after: a full round of its own.
    EXPECT_EQ(adapter.Passed(T0 + 500ms), T0 + 516ms);
    AdapterTimer lowLatency(1ms);
    EXPECT_EQ(lowLatency.Passed(T0), T0 + 1ms);
    EXPECT_EQ(lowLatency.Passed(T0 + 1ms + 1us), T0 + 2ms + 1us);
}

}  // namespace
}  // namespace korvane::target
