#include "tools/target/wire_clock.h"

#include <algorithm>

namespace korvane::target {

WireClock::WireClock(unsigned baud)
    : byteTime_(baud == 0
                    ? Clock::duration::zero()
                    : std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / baud))) {}

WireClock::Clock::time_point WireClock::Received(Clock::time_point readAt) {
    if (byteTime_ == Clock::duration::zero()) return readAt;
    receiveFree_ = std::max(readAt, receiveFree_) + byteTime_;
    return receiveFree_;
}

WireClock::Clock::time_point WireClock::Sent(Clock::time_point earliest) {
    if (byteTime_ == Clock::duration::zero()) return earliest;
    sendFree_ = std::max(earliest, sendFree_) + byteTime_;
    return sendFree_;
}

}  // namespace korvane::target
