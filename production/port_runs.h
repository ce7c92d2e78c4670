// Several ports programmed at the same time: a thread per port, each with
// a run of its own (its own Programmer, serial port, host, pulses and
// time-outs); nothing is shared between them but the HEX file's name, the
// serial counter (locked) and the place their events go to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/programmer.h"
#include "production/serial_number_records.h"
#include "serial/port_names.h"

namespace korvane::production {

class SerialCounter;

// One port as the command line named it.
struct PortTarget {
    std::string name;     // as given: COMn or a device path
    std::string device;   // the device it stands for now; empty when none
    std::string adapter;  // the USB adapter for the log (production/logged_adapter.h)
};

struct PortRunResult {
    RunOutcome outcome = RunOutcome::None;
    int exitStatus = 0;
    std::string startedAt;  // ISO 8601, local time with its offset
    double seconds = 0;
    std::uint64_t records = 0;  // write frames the bootloader confirmed
    std::optional<std::uint64_t> serialNumber;
    std::string chip;  // the chip the bootloader named itself for; empty without one named
};

// What happens on a port, as it happens.
struct PortEvent {
    enum Kind { Start, Search, Progress, Status, Message, End };
    Kind kind;
    std::size_t port;             // index into the targets
    std::string text;             // Status, Message
    int percent = 0;              // Progress
    const PortRunResult* result;  // End
    // Search, with a chip named: what the bootloader said of itself; the
    // event then comes once it has said so, before the first frame.
    std::optional<BootloaderIdentity> identity{};
};

// Where the events go; called from the ports' threads at once, so every
// implementation serialises itself.
class PortEvents {
public:
    virtual ~PortEvents() = default;
    virtual void Event(const PortEvent& event) = 0;
};

struct PortRunRequest {
    std::string file;
    std::string speed;
    bool eeprom = false;
    std::optional<std::chrono::milliseconds> searchLimit;
    std::optional<SerialNumberPlace> serialNumber;
    SerialCounter* counter = nullptr;  // with serialNumber
    // The file counted once for all ports (RunOptions::survey).
    const HexSurvey* survey = nullptr;
    // Whether the runs are to stop (Ctrl-C), asked at every pump; once true
    // it stays so.
    std::function<bool()> cancelled;
    // The chip named for the run (RunOptions::chip); the survey was made with it.
    const chips::Chip* chip = nullptr;
};

// The record hook of one run: the count alone, or the count and the serial
// number, taken from the counter when its first record is about to go out.
std::unique_ptr<CountingRecords> RecordHookFor(const std::optional<SerialNumberPlace>& place, SerialCounter* counter);

// Runs the programmer once, timed; the records and the serial number come
// from the run's record hook.
PortRunResult TimedRun(Programmer& programmer, const CountingRecords& hook, const std::string& file,
                       const PortChoice& port);

// Runs one port from start to end on the calling thread.
PortRunResult RunPort(std::size_t index, const PortTarget& target, const PortLookup& lookup,
                      const PortRunRequest& request, PortEvents& events);

// Runs every port at once and returns when all have ended; results in the
// order of targets. request.cancelled cancels every run.
std::vector<PortRunResult> RunPorts(const std::vector<PortTarget>& targets, const PortLookup& lookup,
                                    const PortRunRequest& request, PortEvents& events);

// 0 when every port was programmed, else the highest exit status.
int CombinedExitStatus(const std::vector<PortRunResult>& results);

}  // namespace korvane::production
