#include "tools/target/reply_sender.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::target {

bool ReplySender::Send(const Reply& reply, Clock::time_point heard) {
    if (reply.bytes.empty()) return true;
    const std::span<const std::uint8_t> bytes(reply.bytes);
    std::size_t pending = 0;  // bytes [pending, i) are due and not yet written
    Clock::time_point earliest = heard + reply.latency;
    for (std::size_t i = 0; i < reply.answerLength; ++i) {
        if (i == 1) earliest += reply.secondByteDelay;
        const Clock::time_point offWire = wire_.Sent(earliest);
        const Clock::time_point due = adapter_.Passed(offWire);
        if (due > Clock::now()) {
            Put(bytes.subspan(pending, i - pending));
            pending = i;
            if (!SleepUntil(due, stop_)) return false;
        }
        earliest = offWire;
    }
    // Surplus bytes go out with the last answer byte, so they sit in the
    // host's input by the time it has read its answer.
    Put(bytes.subspan(pending));
    for (std::size_t i = reply.answerLength; i < bytes.size(); ++i) wire_.Sent(earliest);
    return true;
}

void ReplySender::Put(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            // Non-blocking: a full terminal nobody reads drops the answer
            // rather than hanging the target.
            report_(std::string("answer not delivered: ") + std::strerror(errno));
            return;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

}  // namespace korvane::target
