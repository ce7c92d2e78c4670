// The target's life on its terminal: waits for the host to open the port,
// feeds what arrives to the bootloader, answers, writes the dump at
// BOOT_END, and outlives the host closing and reopening the port.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "tools/target/adapter_timer.h"
#include "tools/target/bootloader.h"
#include "tools/target/interruptible_sleep.h"
#include "tools/target/pseudo_terminal.h"
#include "tools/target/reply_sender.h"
#include "tools/target/target_options.h"
#include "tools/target/wire_clock.h"

namespace korvane::target {

enum class SessionEnd { Stopped, EndOfRun, Vanished, Failed };

class TargetSession {
public:
    TargetSession(const TargetOptions& options, PseudoTerminal& terminal, const StopFlag& stop, std::ostream& log);

    SessionEnd Run();
    bool DumpFailed() const { return dumpFailed_; }

private:
    using Clock = std::chrono::steady_clock;

    std::optional<SessionEnd> ReadAndHandle();
    std::optional<SessionEnd> Handle(const Exchange& exchange, Clock::time_point heard);
    void HostPresent(bool present);
    void WriteDump();
    void LingerUntilHostCloses();
    void Log(const std::string& line);
    void Error(const std::string& line);

    const TargetOptions& options_;
    PseudoTerminal& terminal_;
    const StopFlag& stop_;
    std::ostream& log_;
    Clock::time_point started_ = Clock::now();
    Bootloader bootloader_;
    WireClock wire_;
    AdapterTimer adapter_;
    ReplySender sender_;
    bool hostPresent_ = false;
    bool dumpFailed_ = false;
};

}  // namespace korvane::target
