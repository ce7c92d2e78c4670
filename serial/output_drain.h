// Waiting until written bytes have left the port, as a synchronous Windows
// write does, so that an answer's time-out starts when the frame has been
// sent rather than when it was queued.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace korvane {

// What the driver can tell about bytes written but not yet on the wire.
class OutputQueue {
public:
    virtual ~OutputQueue() = default;
    // Bytes the driver still holds; nothing when it can't tell.
    virtual std::optional<std::size_t> Queued() = 0;
    // Whether the transmitter has sent its last bit (a UART's FIFO and shift
    // register lie beyond the driver's queue); nothing when it can't tell.
    virtual std::optional<bool> TransmitterEmpty() = 0;
};

// Waits until the queue is empty and the transmitter idle, or the deadline
// has passed, sleeping about as long as the queued bytes need at byteTime
// each rather than spinning. Returns the bytes still queued at the end: 0
// when everything went out or the driver can't tell.
std::size_t WaitUntilSent(OutputQueue& queue, std::chrono::steady_clock::time_point deadline,
                          std::chrono::steady_clock::duration byteTime);

}  // namespace korvane
