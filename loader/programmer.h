// One programming run: open the port, reset the target, find the bootloader,
// send every data record of the HEX file, end, restart the target, close.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "chips/chips.h"
#include "hexfile/hex_file.h"
#include "hexfile/hex_survey.h"
#include "loader/host.h"
#include "loader/identity.h"
#include "loader/port_choice.h"
#include "loader/record_hook.h"
#include "loader/row_frames.h"
#include "serial/serial_port.h"

namespace korvane {

// How the last run ended; the window does not need it, the command-line
// front end turns it into its exit code.
enum class RunOutcome {
    None,  // no run has passed the busy test yet
    PortNotOpened,
    SearchCancelled,
    SearchTimedOut,  // only with a search limit
    PortLost,        // the device went away during the search
    Success,         // the end command answered, even if a cancel came during its exchange or the restart
    Failed,          // HEX error, failed exchange or failed end command
    WritingCancelled,
    FileError,
    Unexpected,  // an error the run did not foresee, shown as the error report
};

struct RunOptions {
    // The search is unlimited unless a limit is given here.
    std::optional<std::chrono::milliseconds> searchLimit;
    // While a pass reads the file, the front end's events are handled at
    // most this often, so that a huge file neither freezes the window nor
    // is read much slower.
    std::chrono::milliseconds readingPumpInterval{50};
    // korvane-cli's serial number and record count (loader/record_hook.h);
    // it must outlive the run.
    RecordHook* recordHook = nullptr;
    // The file as the caller counted it before the run, when several runs
    // program one file: the run then does not count it again, and its
    // writing pass must find the very lines of this count, so every board
    // gets the same records. It must outlive the run.
    const HexSurvey* survey = nullptr;
    // The chip the operator named (korvane-cli --chip, Chip= in [Target]):
    // the count then judges every record against it and warns of
    // configuration words other than its bootloader's. A survey given above
    // was made with the same chip. The run asks the bootloader who it is
    // after its search and goes on only with the chip's bootloader at the
    // run's rate; the records of one of its rows then go as one frame.
    const chips::Chip* chip = nullptr;
};

class Programmer {
public:
    Programmer(Host& host, SerialPort& port, RunOptions options = {});

    // Programs the HEX file through the chosen port; returns at once when a
    // run is already under way.
    void Run(const std::string& fileName, const PortChoice& port);
    // A write frame for the data record line, at its own word address or at
    // firstWord where a linear address record moves it; for another command,
    // the command byte alone.
    bool Communication(std::uint8_t command, const std::string& line,
                       std::optional<std::uint32_t> firstWord = std::nullopt);
    // One write exchange for the records of a row (loader/row_frames.h);
    // when it fails, the run's error box names the lines the frame held.
    bool SendFrame(const JoinedFrame& joined);
    bool OpenCom(const PortChoice& port);
    void CloseCom();

    bool IsBusy() const { return busy_; }
    // The operator asked to stop or changed a setting. Forgotten when a
    // run's search begins, unless the window is closing.
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }

    // The window's close request: cancels like any other command, but the
    // run can no longer forget it when its search begins, so a run under a
    // closing window always ends.
    void RequestClose();
    bool CloseRequested() const { return closeRequested_; }

    RunOutcome LastOutcome() const { return outcome_; }
    // What the bootloader of the last run said of itself; none without a
    // chip named, or before it answered.
    const std::optional<BootloaderIdentity>& Identity() const { return identity_; }

private:
    // A run from opening the port to restarting the target; hex is opened
    // here and closed by the run however it ends.
    void ProgramTarget(const std::string& fileName, const PortChoice& port, std::optional<HexFile>& hex);

    enum class SearchResult { Answered, Cancelled, TimedOut, PortGone };
    SearchResult Search();
    // With a chip named, after the search: BOOT_IDENTIFY and its block.
    // False when the run ends here, its box shown, with nothing sent.
    bool Identify(std::uint32_t baud);
    // Sends the frame, reads its answer and checks it, between two purges.
    bool Exchange(std::uint8_t command, const WriteFrame& frame, std::size_t answerLength);
    // An RTS pulse as long as one pulse delay of the host.
    void Pulse(bool pumpAfter);

    // How the writing of the records ended.
    enum class WritingEnd {
        AllSent,         // every line up to the end record handled, from the file that was counted
        Programmed,      // ... and the end command confirmed: the target restarts
        HexError,        // a fault in the file, or it changed; its box has been shown
        ExchangeFailed,  // a record or the end command went unconfirmed; Communication said why
        Cancelled,       // stopped by the operator after the line at hand
    };
    void WritingPhase(HexFile& hex);
    // How the run ends before anything is sent: a fault (its box shown) or
    // a cancel during the count; nothing when the writing pass may begin.
    std::optional<WritingEnd> CountingPass(HexFile& hex, HexSurvey& survey);
    // For HexFile::WhileReading: handles the front end's events now and then
    // while a pass reads; with stopOnCancel, a cancel stops the reading.
    std::function<bool()> KeepAliveWhileReading(bool stopOnCancel);
    // Sends the data records through the writing pass's walk, the same one
    // that --plan prints.
    WritingEnd WritingPass(HexFile& hex, const HexSurvey& survey);
    // The hook's records after the file's last one.
    WritingEnd AddedRecords();
    WritingEnd EndCommand();
    // The port's error box, saying which device failed and how.
    void PortErrorBox(const char* text);

    Host& host_;
    SerialPort& port_;  // the port; open only inside a run
    const RunOptions options_;
    bool busy_ = false;
    bool cancelled_ = false;
    bool closeRequested_ = false;
    RunOutcome outcome_ = RunOutcome::None;
    std::optional<BootloaderIdentity> identity_;
    std::string failedFrameLines_;  // a row's frame failed: the lines it held, for the error box
};

}  // namespace korvane
