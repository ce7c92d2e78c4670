// The command line of korvane-target.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "tools/target/bootloader.h"

namespace korvane::target {

struct TargetOptions {
    std::string linkPath;  // empty: no symlink
    std::string dumpPath;  // empty: no dump
    unsigned baud = 0;     // 0: not paced
    // A USB adapter's latency timer holding the answers; 0: no adapter.
    std::chrono::milliseconds adapterLatency{0};
    BootloaderSettings boot;
    bool exitAfterEnd = false;
    bool log = false;
};

struct OptionsResult {
    TargetOptions options;
    bool help = false;
    std::string error;  // not empty: the command line is refused
};

// args: the arguments after the program name.
OptionsResult ParseTargetOptions(std::span<const std::string_view> args);

std::string TargetHelpText();

}  // namespace korvane::target
