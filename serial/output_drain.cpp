#include "serial/output_drain.h"

#include <algorithm>
#include <thread>

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

// Below this a sleep costs more than the byte it waits for.
constexpr Clock::duration ShortestNap = std::chrono::microseconds(100);

}  // namespace

Clock::time_point SoonestSent(Clock::time_point start, std::size_t count, Clock::duration byteTime) {
    // 94 % of the nominal time: a rate up to 6 % fast still finds the wait over.
    return start + byteTime * static_cast<Clock::rep>(count) * 94 / 100;
}

std::size_t WaitUntilSent(OutputQueue& queue, Clock::time_point soonest, Clock::time_point deadline,
                          Clock::duration byteTime) {
    const Clock::duration oneByte = std::max(byteTime, ShortestNap);
    for (;;) {
        const std::optional<std::size_t> queued = queue.Queued();
        if (!queued) return 0;
        std::size_t waitFor = *queued;
        if (waitFor == 0) {
            const std::optional<bool> empty = queue.TransmitterEmpty();
            if (!empty || *empty) return 0;
            waitFor = 1;  // the hardware's last bytes; look again after one
        }
        const auto now = Clock::now();
        if (now >= deadline) return *queued;
        // Not before the line has had the time the bytes need: what the
        // driver reports leaves out those already in the UART's FIFO.
        const auto until = std::max(now + oneByte * static_cast<Clock::rep>(waitFor), soonest);
        std::this_thread::sleep_until(std::min(until, deadline));
    }
}

}  // namespace korvane
