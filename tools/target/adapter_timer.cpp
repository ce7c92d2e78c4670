#include "tools/target/adapter_timer.h"

namespace korvane::target {

AdapterTimer::Clock::time_point AdapterTimer::Passed(Clock::time_point ready) {
    if (latency_ <= Clock::duration::zero()) return ready;
    if (ready > release_) release_ = ready + latency_;
    return release_;
}

}  // namespace korvane::target
