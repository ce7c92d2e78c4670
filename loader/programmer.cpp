#include "loader/programmer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "hexfile/file_error.h"
#include "hexfile/hex_file.h"
#include "hexfile/hex_record.h"
#include "hexfile/hex_survey.h"
#include "loader/hex_error_text.h"
#include "loader/line_action.h"
#include "loader/protocol.h"
#include "loader/run_cleanup.h"
#include "loader/run_texts.h"
#include "loader/writing_pass.h"

namespace korvane {

namespace {

// Line number as a share of the counted lines, kept within 0..100 even if
// the file grew between the two passes; 64-bit so huge files can't overflow.
int ProgressOf(std::int64_t lineNumber, std::int64_t lineCount) {
    if (lineCount <= 0) return 100;
    const std::int64_t percent = lineNumber * 100 / lineCount;
    return static_cast<int>(percent > 100 ? 100 : percent < 0 ? 0 : percent);
}

std::uint32_t BaudOf(const std::string& speed) {
    std::uint32_t baud = 0;
    std::from_chars(speed.data(), speed.data() + speed.size(), baud);
    return baud;
}

}  // namespace

Programmer::Programmer(Host& host, SerialPort& port, RunOptions options)
    : host_(host), port_(port), options_(std::move(options)) {}

void Programmer::RequestClose() {
    cancelled_ = true;
    closeRequested_ = true;
}

bool Programmer::OpenCom(const PortChoice& port) {
    const char* failure = nullptr;
    if (!port_.Open(port.port))
        failure = texts::PortOpenFailed;
    else if (!port_.ReadLineSettings())
        failure = texts::PortReadFailed;
    else if (!port_.Configure(BaudOf(port.speed)))
        failure = texts::PortWriteFailed;
    else if (!port_.SetTimeouts(TransferTimeouts))
        failure = texts::PortTimeoutsFailed;
    else if (!port_.DiscardBuffers())
        failure = texts::PortPurgeFailed;
    if (failure == nullptr) return true;
    PortErrorBox(failure);
    return false;
}

void Programmer::PortErrorBox(const char* text) {
    const std::string detail = port_.FailureDetail();
    if (detail.empty())
        host_.ShowMessage(text);
    else
        host_.ShowDetailedMessage(text, detail);
}

void Programmer::CloseCom() {
    if (port_.IsOpen()) port_.Close();
}

bool Programmer::Communication(std::uint8_t command, const std::string& line, std::optional<std::uint32_t> firstWord) {
    WriteFrame frame;
    std::size_t answerLength = 1;
    if (command == BOOT_WRITE) {
        // Judged before anything else: a record kept back costs no traffic.
        const std::uint32_t word = firstWord.value_or(WordAddressOf(line));
        const chips::MemoryMap& map = options_.chip != nullptr ? options_.chip->Map() : chips::ClassicMap;
        if (RouteOfWord(word, host_.EepromTicked(), map) != RecordRoute::Sent) return true;
        frame = BuildWriteFrame(line, word);
        answerLength = 2;
    } else {
        frame.bytes[0] = command;
        frame.length = 1;
    }
    return Exchange(command, frame, answerLength);
}

bool Programmer::SendFrame(const JoinedFrame& joined) {
    if (Exchange(BOOT_WRITE, joined.frame, 2)) return true;
    // The run's error box will say which of the file's lines went unconfirmed.
    if (joined.records > 1)
        failedFrameLines_ = texts::FrameLinesHead + std::to_string(joined.firstLine) + texts::FrameLinesMiddle +
                            std::to_string(joined.lastLine) + texts::FrameLinesTail;
    return false;
}

bool Programmer::Exchange(std::uint8_t command, const WriteFrame& frame, std::size_t answerLength) {
    host_.PumpEvents();
    port_.DiscardBuffers();
    port_.Write(frame.bytes.data(), frame.length);
    std::uint8_t answer[2] = {};
    const std::size_t received = port_.Read(answer, answerLength);
    // A late or surplus byte must not reach the next exchange.
    port_.DiscardBuffers();

    if (received != 0 && AnswerOk(command, answer, received)) return true;
    // A vanished device is no time-out: say so, at once.
    if (port_.Gone()) {
        PortErrorBox(texts::PortOpenFailed);
        return false;
    }
    if (received == 0) host_.ShowMessage(texts::ExchangeTimeout);
    return false;
}

void Programmer::Pulse(bool pumpAfter) {
    port_.SetRts(true);
    host_.WaitPulse();
    if (pumpAfter) host_.PumpEvents();
    port_.SetRts(false);
}

namespace {

// The search's own read time-outs while it lasts; afterwards the transfer
// read fields again, however the search is left.
class SearchTimeouts {
public:
    explicit SearchTimeouts(SerialPort& port) : port_(port), before_(port.CurrentTimeouts()) {
        port_.SetTimeouts(WithReadFields(before_, SearchReadInterval, SearchReadMultiplier, SearchReadConstant));
    }
    ~SearchTimeouts() {
        try {
            port_.SetTimeouts(WithReadFields(before_, TransferTimeouts.readIntervalTimeout,
                                             TransferTimeouts.readTotalTimeoutMultiplier,
                                             TransferTimeouts.readTotalTimeoutConstant));
        } catch (...) {
            // Left by an error: the run closes the port next.
        }
    }
    SearchTimeouts(const SearchTimeouts&) = delete;
    SearchTimeouts& operator=(const SearchTimeouts&) = delete;

private:
    SerialPort& port_;
    const CommTimeouts before_;
};

}  // namespace

Programmer::SearchResult Programmer::Search() {
    const SearchTimeouts timeouts(port_);
    host_.SetStatus(texts::Searching);
    // A cancel given before the search is forgotten, except the window's
    // close request: a run under a closing window must end.
    cancelled_ = closeRequested_;

    const auto start = std::chrono::steady_clock::now();
    for (bool attempted = false;; attempted = true) {
        if (cancelled_) return SearchResult::Cancelled;
        if (attempted && options_.searchLimit && std::chrono::steady_clock::now() - start >= *options_.searchLimit) {
            return SearchResult::TimedOut;
        }
        host_.PumpEvents();
        port_.DiscardBuffers();
        port_.Write(&BOOT_SEARCH, 1);
        std::uint8_t answer = 0;
        if (port_.Read(&answer, 1) == 1 && answer == BOOT_HERE) {
            return cancelled_ ? SearchResult::Cancelled : SearchResult::Answered;
        }
        // Unplugged or hung up: no later attempt can be answered.
        if (port_.Gone()) return SearchResult::PortGone;
    }
}

bool Programmer::Identify(std::uint32_t baud) {
    const chips::Chip& asked = *options_.chip;
    const CommTimeouts before = port_.CurrentTimeouts();
    host_.PumpEvents();
    port_.DiscardBuffers();
    port_.Write(&BOOT_IDENTIFY, 1);
    // Byte by byte as they come, the late BOOT_HERE bytes of a repeated
    // search skipped, all within one time-out.
    std::vector<std::uint8_t> received;
    const auto deadline = std::chrono::steady_clock::now() + IdentityTimeout(baud);
    constexpr std::size_t MostBytes = 4 * IdentityBlockSize;  // a line that sends nothing but BOOT_HERE
    for (std::size_t missing = IdentityBlockSize; missing > 0 && received.size() < MostBytes;
         missing = IdentityBytesMissing(received)) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        port_.SetTimeouts(WithReadFields(before, 0, 0, static_cast<std::uint32_t>(left)));
        std::uint8_t bytes[IdentityBlockSize];
        const std::size_t count = port_.Read(bytes, missing);
        if (count == 0) break;
        received.insert(received.end(), bytes, bytes + count);
    }
    port_.DiscardBuffers();
    port_.SetTimeouts(before);

    if (port_.Gone()) {
        host_.SetStatus(texts::PortLost);
        PortErrorBox(texts::PortOpenFailed);
        outcome_ = RunOutcome::PortLost;
        return false;
    }
    // Stopped while asking (a close request may have closed the port under
    // the read): nothing has been sent, and nothing is judged.
    if (cancelled_) {
        host_.SetStatus(texts::WritingCancelled);
        outcome_ = RunOutcome::WritingCancelled;
        port_.SetDtr(false);
        return false;
    }
    const IdentityRead read = ReadIdentityBlock(received);
    std::string refusal;
    switch (read.kind) {
        case IdentityRead::None:
            refusal = texts::NoIdentityHead + std::string(asked.name) + texts::NoIdentityTail;
            break;
        case IdentityRead::Damaged: refusal = texts::DamagedIdentity; break;
        case IdentityRead::Read: refusal = IdentityMismatchText(read.identity, asked, baud); break;
    }
    if (refusal.empty()) {
        identity_ = read.identity;
        host_.Identified(*identity_);
        return true;
    }
    host_.SetStatus(texts::IdentityFailed);
    host_.ShowMessage(refusal);
    outcome_ = RunOutcome::Failed;
    port_.SetDtr(false);
    return false;
}

std::function<bool()> Programmer::KeepAliveWhileReading(bool stopOnCancel) {
    // Looked at once every 16 blocks (a MiB): the clock is no cost next to
    // the reading, and a small file is read with no pump at all.
    constexpr unsigned BlocksPerLook = 16;
    return [this, stopOnCancel, blocks = 0u, lastPump = std::chrono::steady_clock::now()]() mutable {
        if (++blocks % BlocksPerLook != 0) return true;
        if (std::chrono::steady_clock::now() - lastPump < options_.readingPumpInterval) return true;
        host_.PumpEvents();
        lastPump = std::chrono::steady_clock::now();
        return !(stopOnCancel && cancelled_);
    };
}

std::optional<Programmer::WritingEnd> Programmer::CountingPass(HexFile& hex, HexSurvey& survey) {
    // Nothing is sent from a file with a fault anywhere the writing pass
    // would read, nor when the operator stops the run while it is counted.
    survey =
        options_.survey != nullptr ? *options_.survey : SurveyHexFile(hex, KeepAliveWhileReading(true), options_.chip);
    if (survey.stopped) return WritingEnd::Cancelled;
    if (!survey.fault) {
        if (options_.chip != nullptr) {
            if (const std::string warning = ConfigWarningText(*options_.chip, survey.configWords); !warning.empty())
                host_.ShowMessage(warning);
        }
        return std::nullopt;
    }
    host_.ShowMessage(HexErrorText(*survey.fault));
    return WritingEnd::HexError;
}

namespace {

// The first line number at which ProgressOf reaches `percent`.
std::int64_t FirstLineAt(int percent, std::int64_t lineCount) {
    if (percent > 100) return INT64_MAX;
    return (static_cast<std::int64_t>(percent) * lineCount + 99) / 100;
}

// The run's side of the writing pass: the progress bar, a write exchange for
// each data record, and the operator's cancel.
class SendingRecords final : public WritingPassVisitor {
public:
    // rows: the frames of whole rows, with an identified bootloader; null:
    // a frame per record.
    SendingRecords(Programmer& run, Host& host, std::int64_t lineCount, RecordHook* hook, RowFrames* rows)
        : run_(run), host_(host), lineCount_(lineCount), hook_(hook), rows_(rows) {}

    bool SendsEeprom() override { return host_.EepromTicked(); }
    // A cancel stops the pass, but the line at hand is still handled.
    bool StopAfterNextLine() override { return run_.Cancelled(); }
    bool OnLine(std::int64_t number, const std::string& line, LineAction action, std::uint32_t firstWord) override {
        // The bar is set at the first line and where its value changes: a
        // file of millions of lines costs a hundred calls, not a division
        // and a call a line.
        if (number >= nextProgressLine_) {
            const int percent = ProgressOf(number, lineCount_);
            host_.SetProgress(percent);
            nextProgressLine_ = std::max(number + 1, FirstLineAt(percent + 1, lineCount_));
        }
        if (rows_ != nullptr) {
            // A line that is not sent ends the row's frame before it.
            const std::optional<JoinedFrame> before =
                action == LineAction::Send
                    ? rows_->Add(number, hook_ != nullptr ? hook_->BeforeSending(line) : line, firstWord)
                    : rows_->Flush();
            return !before || Send(*before);
        }
        if (action != LineAction::Send) return true;
        if (run_.Communication(BOOT_WRITE, hook_ != nullptr ? hook_->BeforeSending(line) : line, firstWord)) {
            if (hook_ != nullptr) hook_->Confirmed();
            return true;
        }
        exchangeFailed_ = true;
        return false;
    }

    // The row's frame still gathered when the pass ends at the end record or
    // at a cancel: its lines were handled, so it goes.
    bool SendLast() {
        if (rows_ == nullptr) return true;
        const std::optional<JoinedFrame> last = rows_->Flush();
        return !last || Send(*last);
    }

    bool ExchangeFailed() const { return exchangeFailed_; }

private:
    bool Send(const JoinedFrame& joined) {
        if (run_.SendFrame(joined)) {
            if (hook_ != nullptr)
                for (std::size_t i = 0; i < joined.records; ++i) hook_->Confirmed();
            return true;
        }
        exchangeFailed_ = true;
        return false;
    }

    Programmer& run_;
    Host& host_;
    const std::int64_t lineCount_;
    RecordHook* const hook_;
    RowFrames* const rows_;
    std::int64_t nextProgressLine_ = 1;
    bool exchangeFailed_ = false;
};

}  // namespace

Programmer::WritingEnd Programmer::WritingPass(HexFile& hex, const HexSurvey& survey) {
    std::optional<RowFrames> rows;
    if (identity_) rows.emplace(identity_->rowWords, identity_->frameBytes, options_.chip->Map());
    SendingRecords sending(*this, host_, survey.lineCount, options_.recordHook, rows ? &*rows : nullptr);
    const WritingPassEnd pass = WalkWritingPass(hex, survey, sending);
    switch (pass.kind) {
        case WritingPassEnd::EndRecord: return sending.SendLast() ? WritingEnd::AllSent : WritingEnd::ExchangeFailed;
        case WritingPassEnd::Stopped:
            if (sending.ExchangeFailed()) return WritingEnd::ExchangeFailed;
            return sending.SendLast() ? WritingEnd::Cancelled : WritingEnd::ExchangeFailed;
        case WritingPassEnd::Changed: break;
    }
    host_.ShowMessage(HexErrorText(HexFault{HexFault::Changed, pass.lastLine}));
    return WritingEnd::HexError;
}

Programmer::WritingEnd Programmer::AddedRecords() {
    RecordHook* hook = options_.recordHook;
    if (hook == nullptr) return WritingEnd::AllSent;
    if (cancelled_) return WritingEnd::Cancelled;
    for (const std::string& record : hook->AfterLastRecord()) {
        if (!Communication(BOOT_WRITE, record)) return WritingEnd::ExchangeFailed;
        hook->Confirmed();
    }
    return WritingEnd::AllSent;
}

Programmer::WritingEnd Programmer::EndCommand() {
    if (!Communication(BOOT_END, {})) return WritingEnd::ExchangeFailed;
    host_.SetProgress(100);
    host_.Beep();
    host_.SetStatus(texts::Done);
    port_.SetDtr(false);
    Pulse(false);  // restart the target into its new program
    return WritingEnd::Programmed;
}

void Programmer::WritingPhase(HexFile& hex) {
    host_.SetStatus(texts::Writing);
    HexSurvey survey;
    const std::optional<WritingEnd> counted = CountingPass(hex, survey);
    WritingEnd end = WritingEnd::HexError;
    if (counted) {
        end = *counted;
    } else {
        // The pass stops only between lines: a cancel counts after the line at hand.
        hex.WhileReading(KeepAliveWhileReading(false));
        end = WritingPass(hex, survey);
        hex.WhileReading({});
    }
    if (end == WritingEnd::AllSent) end = AddedRecords();
    if (end == WritingEnd::AllSent) end = EndCommand();

    // An answered end command completes the run: the target holds its new
    // program, whatever cancel came during the exchange or the restart.
    if (end == WritingEnd::Programmed) {
        outcome_ = RunOutcome::Success;
    } else if (cancelled_) {
        host_.SetStatus(texts::WritingCancelled);
        outcome_ = RunOutcome::WritingCancelled;
    } else {
        host_.SetStatus(texts::WrongWriting);
        if (failedFrameLines_.empty())
            host_.ShowMessage(texts::WritingError);
        else
            host_.ShowDetailedMessage(texts::WritingError, failedFrameLines_);
        outcome_ = RunOutcome::Failed;
    }
    port_.SetDtr(false);
    hex.Close();
}

void Programmer::ProgramTarget(const std::string& fileName, const PortChoice& port, std::optional<HexFile>& hex) {
    host_.SetProgress(0);
    hex.emplace(fileName);
    // The caller's count of the file was stopped by the operator (Ctrl-C
    // while several ports wait for it): the run ends before any port is
    // opened or any board reset.
    if (options_.survey != nullptr && options_.survey->stopped) {
        host_.SetStatus(texts::WritingCancelled);
        outcome_ = RunOutcome::WritingCancelled;
        return;
    }
    if (!OpenCom(port)) {
        outcome_ = RunOutcome::PortNotOpened;
        return;
    }
    port_.SetDtr(true);
    host_.SetStatus(texts::Reset);
    Pulse(true);

    switch (Search()) {
        case SearchResult::Answered:
            if (options_.chip != nullptr && !Identify(BaudOf(port.speed))) return;
            WritingPhase(*hex);
            return;
        case SearchResult::Cancelled:
            host_.SetStatus(texts::SearchCancelled);
            outcome_ = RunOutcome::SearchCancelled;
            return;
        case SearchResult::TimedOut:
            host_.SetStatus(texts::SearchNoAnswer);
            host_.ShowMessage(texts::SearchTimeout);
            outcome_ = RunOutcome::SearchTimedOut;
            return;
        case SearchResult::PortGone:
            host_.SetStatus(texts::PortLost);
            PortErrorBox(texts::PortOpenFailed);
            outcome_ = RunOutcome::PortLost;
            return;
    }
}

void Programmer::Run(const std::string& fileName, const PortChoice& port) {
    if (busy_) return;
    busy_ = true;
    identity_.reset();
    failedFrameLines_.clear();
    bool failed = false;
    std::string report;

    {
        std::optional<HexFile> hex;
        // Winds the run down however it is left, even by an error.
        RunCleanup cleanup(port_, hex, busy_);
        try {
            ProgramTarget(fileName, port, hex);
        } catch (const std::exception& failure) {
            cleanup.LeftByError();
            failed = true;
            outcome_ =
                dynamic_cast<const FileError*>(&failure) != nullptr ? RunOutcome::FileError : RunOutcome::Unexpected;
            report = failure.what();
        } catch (...) {
            cleanup.LeftByError();
            failed = true;
            outcome_ = RunOutcome::Unexpected;
            report = "Unknown error";
        }
    }

    // The run is over: file and port closed, no longer busy.
    if (failed) host_.ShowError(report);
}

}  // namespace korvane
