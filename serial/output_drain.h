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

// The soonest that `count` bytes written at `start` can all have left the
// line at byteTime each, with room for a driver whose rate is a few percent
// above the one asked for (56000 baud is 57600 on many UARTs).
std::chrono::steady_clock::time_point SoonestSent(std::chrono::steady_clock::time_point start, std::size_t count,
                                                  std::chrono::steady_clock::duration byteTime);

// Waits until the queue is empty and the transmitter idle, or the deadline
// has passed. The driver is asked at once; when bytes are still on their way
// it is asked again only once `soonest` (SoonestSent) has come, and after
// that about as often as the bytes it still reports need at byteTime each:
// the wait sleeps rather than spins, and a frame costs a question or two
// rather than one per byte of a UART's FIFO. Returns the bytes still queued
// at the end: 0 when everything went out or the driver can't tell.
std::size_t WaitUntilSent(OutputQueue& queue, std::chrono::steady_clock::time_point soonest,
                          std::chrono::steady_clock::time_point deadline, std::chrono::steady_clock::duration byteTime);

}  // namespace korvane
