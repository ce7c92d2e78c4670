// The command line of korvane-cli.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/supplies.h"
#include "production/serial_number_records.h"

namespace korvane::cli {

enum class Mode { Program, Plan, ListPorts, Bootloader, Help, Version };

struct Options {
    Mode mode = Mode::Program;
    std::optional<std::string> port;  // COMn or a device path; the first --port
    std::vector<std::string> ports;   // every --port, in order: more than one programs them side by side
    std::optional<std::string> baud;  // one of the six rates
    bool eeprom = false;
    std::optional<std::chrono::milliseconds> searchTimeout;  // 0.1 s .. 1 day
    std::string file;
    std::optional<std::string> chip;                            // --chip: the chip the bootloader runs on
    std::optional<std::string> bootloader;                      // --bootloader: a chip, or "list"
    std::optional<std::string> crystal;                         // --bootloader: the crystal's frequency
    std::optional<std::string> output;                          // --bootloader: the HEX file to write
    std::optional<catalogue::Supply> supply;                    // --bootloader: the board's supply (5 V when not given)
    std::optional<std::string> log;                             // --log: the CSV file a line per port is appended to
    bool json = false;                                          // --json: JSON Lines on stdout instead of the progress
    std::optional<production::SerialNumberPlace> serialNumber;  // --serial-number
    std::optional<std::string> serialCounter;                   // --serial-counter: the file of the next number
    std::optional<std::uint64_t> serialStart;                   // --serial-start: the first number of a new counter
};

struct ParseResult {
    std::optional<Options> options;  // empty: error holds why
    std::string error;
};

ParseResult ParseOptions(const std::vector<std::string>& args);

// "2400, 4800, ... or 921600": the rates the window offers.
std::string RateChoices();

const std::string& UsageText();

}  // namespace korvane::cli
