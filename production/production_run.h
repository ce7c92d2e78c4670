// A run for production: what is set up before anything is sent (the log,
// the serial counter, the file's fingerprint), each port's log line as its
// run ends, and several ports at once. What there is to show goes back to
// the caller as texts and events; nothing here writes to a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "hexfile/hex_file.h"
#include "production/port_runs.h"
#include "production/run_log.h"
#include "production/serial_counter.h"
#include "production/serial_number_records.h"
#include "serial/port_names.h"

namespace korvane::production {

// What a call asks of production.
struct ProductionRequest {
    std::string file;   // the HEX file
    std::string speed;  // the rate, as given
    bool eeprom = false;
    std::optional<std::chrono::milliseconds> searchLimit;
    std::optional<std::string> log;                 // the CSV file a line per port is appended to
    std::optional<SerialNumberPlace> serialNumber;  // with serialCounter
    std::optional<std::string> serialCounter;
    std::optional<std::uint64_t> serialStart;  // the first number of a new counter
    // The chip named for the runs (RunOptions::chip): the file is counted against it.
    const chips::Chip* chip = nullptr;
};

using Notice = std::function<void(const std::string& text)>;

// What a run for production sets up before anything is sent: a log or
// counter that can't be used is refused then, not a surprise after the
// first board.
struct Production {
    ProductionRequest request;
    // Told when the file was touched after it was hashed: its log lines then
    // go without a sha256.
    Notice warn;
    std::unique_ptr<RunLog> log{};
    std::unique_ptr<SerialCounter> counter{};
    std::string sha256{};
    std::optional<FileIdentity> hashed{};  // the file as it was when its sha256 was taken
};

// Why a run for production can't start.
struct ProductionProblem {
    enum Kind {
        Refused,    // a log or counter that can't be used; text says why
        NoHexFile,  // the file could not be hashed as it is; text is the run's own
    } kind;
    std::string text;
};

// Opens the counter and the log that production.request names, and takes
// the file's sha256 for the log. Nothing when the run can start.
std::optional<ProductionProblem> PrepareProduction(Production& production);

// The port as the command line named it, with its device and the adapter
// the log names.
PortTarget TargetFor(const std::string& name, const PortLookup& ports);

// The ports the names stand for, in their order; nothing, with error
// saying which, when two name one device.
std::optional<std::vector<PortTarget>> PortTargets(const std::vector<std::string>& names, const PortLookup& ports,
                                                   std::string& error);

// The log line of a run that has just ended.
RunLogEntry LogEntryFor(const PortTarget& target, const PortRunResult& result, const Production& production);

// Appends the entry's line, telling through notice when it has to wait for
// another program's lock; the text that says it was lost when it could not
// be written, else empty. Without a log, nothing is written.
std::string WriteLogLine(const Production& production, const RunLogEntry& entry, const Notice& notice);

// The log is the production record: a board programmed without its line
// is not a success of the call.
int WithLostLogLine(int exitStatus);

// The run's log line, written at once; its exit status as the log makes it.
// notice gets the texts to show: the wait for a lock, the line lost.
int LogRun(const Production& production, const PortTarget& target, const PortRunResult& result, const Notice& notice);

// Every target at once, each by a run of its own: the file counted once for
// all first (a FileError when it can't be read), then each port's log line
// as soon as its run ends, before its end goes to shown (a line that can't
// be written is told to shown first, and the end's exit status says so).
// cancelled, asked all along, stops the count and every run. The results as
// the ends told them, in the order of targets.
std::vector<PortRunResult> ProgramPorts(const std::vector<PortTarget>& targets, const PortLookup& ports,
                                        const Production& production, PortEvents& shown,
                                        const std::function<bool()>& cancelled);

}  // namespace korvane::production
