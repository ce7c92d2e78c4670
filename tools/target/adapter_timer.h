// The latency timer of a USB–serial adapter between the target and the
// host (an FTDI chip's, 16 ms by default). What the target sends waits in
// the adapter until the timer runs out, counted from the first byte that
// found nothing waiting; every byte that came in meanwhile goes to the host
// with it, in one USB packet. A byte that comes after that starts the timer
// afresh. The chip also sends at once when its 62-byte buffer is full; the
// target's answers are a few bytes, so that is left out.
#pragma once

#include <chrono>

namespace korvane::target {

class AdapterTimer {
public:
    using Clock = std::chrono::steady_clock;

    // latency zero: no adapter, every byte passes at once.
    explicit AdapterTimer(Clock::duration latency) : latency_(latency) {}

    Clock::duration Latency() const { return latency_; }

    // When a byte that the adapter had off the wire at `ready` reaches the
    // host.
    Clock::time_point Passed(Clock::time_point ready);

private:
    Clock::duration latency_;
    Clock::time_point release_{};  // when the bytes waiting now go out; past: none wait
};

}  // namespace korvane::target
