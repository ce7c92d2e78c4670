// Serial wire time at a given baud rate, 10 bits a byte (start, 8 data,
// stop). Receiving and sending are timed apart, as on a full-duplex line.
// A rate of 0 means no pacing: every byte is there the moment it is handled.
#pragma once

#include <chrono>

namespace korvane::target {

class WireClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit WireClock(unsigned baud);

    Clock::duration ByteTime() const { return byteTime_; }

    // When a byte that the port delivered at readAt had fully arrived: bytes
    // handed over together still come one byte time apart.
    Clock::time_point Received(Clock::time_point readAt);

    // When a byte whose sending may start at earliest has left the wire,
    // behind the bytes already sent.
    Clock::time_point Sent(Clock::time_point earliest);

private:
    Clock::duration byteTime_;
    Clock::time_point receiveFree_{};
    Clock::time_point sendFree_{};
};

}  // namespace korvane::target
