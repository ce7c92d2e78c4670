// Puts an answer on the terminal at the time the wire would deliver it:
// after the programming latency, one byte time per byte at the chosen
// rate, the late second byte late, and then held as a USB adapter's latency
// timer holds them. Bytes already due go out in one write.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tools/target/adapter_timer.h"
#include "tools/target/bootloader.h"
#include "tools/target/interruptible_sleep.h"
#include "tools/target/wire_clock.h"

namespace korvane::target {

class ReplySender {
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(const std::string&)>;

    ReplySender(int fd, WireClock& wire, AdapterTimer& adapter, const StopFlag& stop, Report report)
        : fd_(fd), wire_(wire), adapter_(adapter), stop_(stop), report_(std::move(report)) {}

    // heard: when the byte that completed the command had arrived.
    // False when a stop request cut the answer short.
    bool Send(const Reply& reply, Clock::time_point heard);

private:
    void Put(std::span<const std::uint8_t> bytes);

    int fd_;
    WireClock& wire_;
    AdapterTimer& adapter_;
    const StopFlag& stop_;
    Report report_;
};

}  // namespace korvane::target
