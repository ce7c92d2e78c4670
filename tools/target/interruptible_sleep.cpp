#include "tools/target/interruptible_sleep.h"

#include <time.h>

#include <cerrno>

namespace korvane::target {

bool SleepUntil(std::chrono::steady_clock::time_point deadline, const StopFlag& stop) {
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

}  // namespace korvane::target
