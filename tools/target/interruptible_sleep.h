// Sleeps that a stop request (SIGINT/SIGTERM, noted in a flag by the
// handler) cuts short.
#pragma once

#include <chrono>
#include <csignal>

namespace korvane::target {

using StopFlag = volatile std::sig_atomic_t;

// False when stopped before the deadline.
bool SleepUntil(std::chrono::steady_clock::time_point deadline, const StopFlag& stop);

}  // namespace korvane::target
