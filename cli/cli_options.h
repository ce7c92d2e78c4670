// The command line of korvane-cli.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace korvane::cli {

enum class Mode { Program, Plan, ListPorts, Bootloader, Help, Version };

struct Options {
    Mode mode = Mode::Program;
    std::optional<std::string> port;  // COMn or a device path
    std::optional<std::string> baud;  // one of the six rates
    bool eeprom = false;
    std::optional<std::chrono::milliseconds> searchTimeout;  // 0.1 s .. 1 day
    std::string file;
    std::optional<std::string> chip;        // --plan: the chip the bootloader runs on
    std::optional<std::string> bootloader;  // --bootloader: a chip, or "list"
    std::optional<std::string> crystal;     // --bootloader: the crystal's frequency
    std::optional<std::string> output;      // --bootloader: the HEX file to write
};

struct ParseResult {
    std::optional<Options> options;  // empty: error holds why
    std::string error;
};

ParseResult ParseOptions(const std::vector<std::string>& args);

// "2400, 4800, ... or 56000": the rates the window offers.
std::string RateChoices();

const std::string& UsageText();

}  // namespace korvane::cli
