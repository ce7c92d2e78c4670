#include "serial/output_drain.h"

#include <algorithm>
#include <thread>

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

// Below this a sleep costs more than the byte it waits for.
constexpr Clock::duration ShortestNap = std::chrono::microseconds(100);

}  // namespace

std::size_t WaitUntilSent(OutputQueue& queue, Clock::time_point deadline, Clock::duration byteTime) {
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
        const auto need = oneByte * static_cast<Clock::rep>(waitFor);
        std::this_thread::sleep_until(now + std::min<Clock::duration>(need, deadline - now));
    }
}

}  // namespace korvane
