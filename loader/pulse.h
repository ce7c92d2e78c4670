// How long the reset and restart pulses hold the modem lines. Every front end
// waits this long in Host::WaitPulse.
#pragma once

#include <chrono>

namespace korvane {

inline constexpr std::chrono::milliseconds PulseDelay{250};

}  // namespace korvane
