#include "tools/target/target_session.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "serial/serial_baud_linux.h"
#include "tools/target/atomic_file.h"
#include "tools/target/exchange_log.h"
#include "tools/target/image_dump.h"

namespace korvane::target {

namespace {

constexpr int IdlePollMs = 50;
// While nobody has the port open the master reports a hang-up at once;
// this is how often we look again.
constexpr std::chrono::milliseconds NoHostRetry{20};
constexpr std::chrono::seconds EndLinger{3};

}  // namespace

TargetSession::TargetSession(const TargetOptions& options, PseudoTerminal& terminal, const StopFlag& stop,
                             std::ostream& log)
    : options_(options),
      terminal_(terminal),
      stop_(stop),
      log_(log),
      bootloader_(options.boot),
      wire_(options.baud),
      adapter_(options.adapterLatency),
      sender_(terminal.Master(), wire_, adapter_, stop, [this](const std::string& line) { Error(line); }) {}

SessionEnd TargetSession::Run() {
    while (!stop_) {
        pollfd ready{terminal_.Master(), POLLIN, 0};
        const int count = poll(&ready, 1, IdlePollMs);
        if (count < 0) {
            if (errno == EINTR) continue;
            Error(std::string("poll: ") + std::strerror(errno));
            return SessionEnd::Failed;
        }
        if (count == 0) {
            HostPresent(true);
            continue;
        }
        // Data the host wrote just before closing still comes first.
        if (ready.revents & POLLIN) {
            if (const std::optional<SessionEnd> end = ReadAndHandle()) return *end;
            continue;
        }
        if (ready.revents & (POLLHUP | POLLERR)) {
            HostPresent(false);
            SleepUntil(Clock::now() + NoHostRetry, stop_);
        }
    }
    return SessionEnd::Stopped;
}

std::optional<SessionEnd> TargetSession::ReadAndHandle() {
    std::array<std::uint8_t, 4096> buffer;
    const ssize_t count = read(terminal_.Master(), buffer.data(), buffer.size());
    if (count <= 0) {
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
        HostPresent(false);  // EIO: the host has just closed the port
        return std::nullopt;
    }
    const Clock::time_point readAt = Clock::now();
    HostPresent(true);
    // The rate an identity block names when --baud names none: the one the
    // host set on its side of the terminal.
    if (options_.boot.chip != nullptr && options_.baud == 0) {
        LineSpeeds speeds;
        if (ReadBaud(terminal_.Master(), speeds)) bootloader_.SetLineBaud(speeds.output);
    }
    for (ssize_t i = 0; i < count; ++i) {
        const Clock::time_point heard = wire_.Received(readAt);
        const std::size_t abandoned = bootloader_.AbandonedFrames();
        const std::optional<Exchange> exchange = bootloader_.Feed(buffer[static_cast<std::size_t>(i)], heard);
        if (bootloader_.AbandonedFrames() != abandoned) Log("unfinished write frame dropped after a pause");
        if (!exchange) continue;
        if (const std::optional<SessionEnd> end = Handle(*exchange, heard)) return end;
    }
    return std::nullopt;
}

std::optional<SessionEnd> TargetSession::Handle(const Exchange& exchange, Clock::time_point heard) {
    // The dump is on disk before the host hears the end answer.
    if (exchange.command == Command::End) WriteDump();
    Log(DescribeExchange(exchange));
    if (exchange.vanish) {
        terminal_.Close();
        return SessionEnd::Vanished;
    }
    if (!sender_.Send(exchange.reply, heard)) return SessionEnd::Stopped;
    if (exchange.command == Command::End && options_.exitAfterEnd) {
        LingerUntilHostCloses();
        return SessionEnd::EndOfRun;
    }
    return std::nullopt;
}

void TargetSession::HostPresent(bool present) {
    if (present == hostPresent_) return;
    hostPresent_ = present;
    if (present) {
        Log("host opened the port");
        return;
    }
    const std::size_t abandoned = bootloader_.AbandonedFrames();
    bootloader_.LinkDropped();
    Log(bootloader_.AbandonedFrames() != abandoned ? "host closed the port in the middle of a write frame"
                                                   : "host closed the port");
}

void TargetSession::WriteDump() {
    if (options_.dumpPath.empty()) return;
    if (WriteFileAtomically(options_.dumpPath, DumpImage(bootloader_.Memory()))) {
        Log("image written to " + options_.dumpPath);
    } else {
        dumpFailed_ = true;
        Error("cannot write " + options_.dumpPath + ": " + std::strerror(errno));
    }
}

// Closing the master at once would throw away an answer the host has not
// read yet, so we wait for the host to close the port first.
void TargetSession::LingerUntilHostCloses() {
    const Clock::time_point deadline = Clock::now() + EndLinger;
    while (!stop_ && Clock::now() < deadline) {
        pollfd ready{terminal_.Master(), POLLIN, 0};
        if (poll(&ready, 1, IdlePollMs) <= 0) continue;
        if (ready.revents & POLLIN) {
            std::array<std::uint8_t, 256> ignored;
            if (read(terminal_.Master(), ignored.data(), ignored.size()) > 0) continue;
        }
        if (ready.revents & (POLLHUP | POLLERR)) return;
    }
}

void TargetSession::Log(const std::string& line) {
    if (!options_.log) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%9.3f] ", seconds);
    log_ << stamp << line << std::endl;
}

void TargetSession::Error(const std::string& line) { log_ << "korvane-target: " << line << std::endl; }

}  // namespace korvane::target
