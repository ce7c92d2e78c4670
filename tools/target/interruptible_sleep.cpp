#include "tools/target/interruptible_sleep.h"

#include <time.h>

#include <cerrno>

namespace korvane::target {

namespace {

using Clock = std::chrono::steady_clock;

// The kernel wakes a sleeper late, the later the longer it slept (here 20 µs
// after 1 ms, 90 µs after 16 ms, with a timer slack of 1 ns): a wire or an
// adapter is on time, so the last stretch is waited out awake.
constexpr auto AwakeStretch = std::chrono::microseconds(150);

bool SleepUntilAbout(Clock::time_point deadline, const StopFlag& stop) {
    // steady_clock counts CLOCK_MONOTONIC on Linux; an absolute deadline
    // keeps wake-up delays from adding up over a paced run.
    const auto sinceEpoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const timespec at{
        static_cast<time_t>(seconds.count()),
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count())};
    while (!stop) {
        const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        if (result != EINTR) return !stop;
    }
    return false;
}

}  // namespace

bool SleepUntil(Clock::time_point deadline, const StopFlag& stop) {
    if (!SleepUntilAbout(deadline - AwakeStretch, stop)) return false;
    while (Clock::now() < deadline)
        if (stop) return false;
    return true;
}

}  // namespace korvane::target
