/*
 * Hands WireClock invented time points and compares the times it returns, so nothing waits and the
 * results are exact. A paced byte is complete one byte time after the later of the given moment
 * and the end of the previous byte in the same direction, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "tools/target/wire_clock.h"

namespace korvane::target {
namespace {

using namespace std::chrono_literals;
using TimePoint = WireClock::Clock::time_point;

const TimePoint T0 = TimePoint{} + 1s;

TEST(TargetWireClock, UnpacedBytesAreThereAtOnce) {
    WireClock wire(0);
    EXPECT_EQ(wire.Received(T0), T0);
    EXPECT_EQ(wire.Received(T0), T0);
    EXPECT_EQ(wire.Sent(T0), T0);
}

TEST(TargetWireClock, ByteTimeIsTenBits) {
    EXPECT_EQ(WireClock(10000).ByteTime(), 1ms);
    // Ten bits at 2400 baud last 4,166,666.67 ns; the fraction is dropped.
    EXPECT_EQ(WireClock(2400).ByteTime(), std::chrono::nanoseconds(4'166'666));
    EXPECT_EQ(WireClock(56000).ByteTime(), std::chrono::nanoseconds(178'571));
}

TEST(TargetWireClock, BytesReadTogetherArriveOneByteTimeApart) {
    WireClock wire(10000);
    EXPECT_EQ(wire.Received(T0), T0 + 1ms);
    EXPECT_EQ(wire.Received(T0), T0 + 2ms);
    EXPECT_EQ(wire.Received(T0), T0 + 3ms);
    // A read after the line went quiet starts afresh.
    EXPECT_EQ(wire.Received(T0 + 10ms), T0 + 11ms);
}

TEST(TargetWireClock, SendingQueuesBehindEarlierBytesAndIsApartFromReceiving) {
    WireClock wire(10000);
    // These two calls occupy the receiving side until T0 + 2ms; with a shared queue the first Sent
    // would give T0 + 3ms.
    wire.Received(T0);
    wire.Received(T0);
    EXPECT_EQ(wire.Sent(T0), T0 + 1ms);
    EXPECT_EQ(wire.Sent(T0), T0 + 2ms);
    EXPECT_EQ(wire.Sent(T0 + 50ms), T0 + 51ms);
}

}  // namespace
}  // namespace korvane::target
