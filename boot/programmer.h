// One programming run: open the port, reset the target, find the bootloader,
// send every data record of the HEX file, end, restart the target, close.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "hex_file.h"
#include "host.h"
#include "serial_port.h"
#include "../settings/setup.h"

namespace korvane {

// How the last run ended; the window does not need it, the command-line
// front end turns it into its exit code.
enum class RunOutcome {
    None,             // no run has passed the Busy test yet
    PortNotOpened,
    SearchCancelled,
    SearchTimedOut,   // only with a search limit
    PortLost,         // the device went away during the search
    Success,
    Failed,           // HEX error, failed exchange or failed end command
    WritingCancelled,
    FileError,
    Unexpected,       // an error the run did not foresee, shown as the error report
};

class Programmer {
public:
    Programmer(Host& host, SerialPort& port, const TSetup& setup);

    void Programing(const std::string& fileName);
    bool Communication(std::uint8_t command, const std::string& line);
    bool OpenCom(const std::string& portName);
    void CloseCom();

    // A run is under way; a second Programing returns at once.
    bool Busy = false;
    // The operator asked to stop or changed a setting. Cleared when a run's
    // search begins, unless the window is closing.
    bool Cancelled = false;

    // The window's close request: cancels like any other command, but the
    // run can no longer forget it when its search begins, so a run under a
    // closing window always ends.
    void RequestClose();
    bool CloseRequested() const { return closeRequested_; }

    // The search is unlimited unless a limit is given here.
    std::optional<std::chrono::milliseconds> SearchLimit;

    RunOutcome LastOutcome() const { return outcome_; }

private:
    enum class SearchResult { Answered, Cancelled, TimedOut, PortGone };
    SearchResult Search();
    // An RTS pulse as long as one Timer1 delay.
    void Pulse(bool pumpAfter);
    void WritingPhase(HexFile& hex);
    // The port's error box, saying which device failed and how.
    void PortErrorBox(const char* text);

    Host& host_;
    SerialPort& ComHandle;  // the port; open only inside a run
    const TSetup& setup_;
    bool closeRequested_ = false;
    RunOutcome outcome_ = RunOutcome::None;
};

}  // namespace korvane
