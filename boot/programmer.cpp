#include "boot/programmer.h"

#include <charconv>
#include <exception>
#include <optional>
#include <utility>

#include "boot/file_error.h"
#include "boot/hex_file.h"
#include "boot/hex_record.h"
#include "boot/hex_survey.h"
#include "boot/protocol.h"
#include "boot/run_texts.h"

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
    : host_(host), ComHandle(port), options_(std::move(options)) {}

void Programmer::RequestClose() {
    cancelled_ = true;
    closeRequested_ = true;
}

bool Programmer::OpenCom(const PortChoice& port) {
    const char* failure = nullptr;
    if (!ComHandle.Open(port.Port))
        failure = texts::PortOpenFailed;
    else if (!ComHandle.ReadLineSettings())
        failure = texts::PortReadFailed;
    else if (!ComHandle.Configure(BaudOf(port.Speed)))
        failure = texts::PortWriteFailed;
    else if (!ComHandle.SetTimeouts(TransferTimeouts))
        failure = texts::PortTimeoutsFailed;
    else if (!ComHandle.DiscardBuffers())
        failure = texts::PortPurgeFailed;
    if (failure == nullptr) return true;
    PortErrorBox(failure);
    return false;
}

void Programmer::PortErrorBox(const char* text) {
    const std::string detail = ComHandle.FailureDetail();
    if (detail.empty())
        host_.ShowMessage(text);
    else
        host_.ShowDetailedMessage(text, detail);
}

void Programmer::CloseCom() {
    if (ComHandle.IsOpen()) ComHandle.Close();
}

bool Programmer::Communication(std::uint8_t command, const std::string& line) {
    WriteFrame frame;
    std::size_t answerLength = 1;
    if (command == BOOT_WRITE) {
        // Judged before anything else: a record kept back costs no traffic.
        if (RouteOf(line, host_.EepromTicked()) != RecordRoute::Sent) return true;
        frame = BuildWriteFrame(line);
        answerLength = 2;
    } else {
        frame.bytes[0] = command;
        frame.length = 1;
    }

    host_.PumpEvents();
    ComHandle.DiscardBuffers();
    ComHandle.Write(frame.bytes.data(), frame.length);
    std::uint8_t answer[2] = {};
    const std::size_t received = ComHandle.Read(answer, answerLength);
    // A late or surplus byte must not reach the next exchange.
    ComHandle.DiscardBuffers();

    if (received != 0 && AnswerOk(command, answer, received)) return true;
    // A vanished device is no time-out: say so, at once.
    if (ComHandle.Gone()) {
        PortErrorBox(texts::PortOpenFailed);
        return false;
    }
    if (received == 0) host_.ShowMessage(texts::ExchangeTimeout);
    return false;
}

void Programmer::Pulse(bool pumpAfter) {
    ComHandle.SetRts(true);
    host_.WaitPulse();
    if (pumpAfter) host_.PumpEvents();
    ComHandle.SetRts(false);
}

Programmer::SearchResult Programmer::Search() {
    const CommTimeouts before = ComHandle.CurrentTimeouts();
    ComHandle.SetTimeouts(
        WithReadFields(before, SearchReadInterval, SearchReadMultiplier, SearchReadConstant));
    host_.SetStatus(texts::Searching);
    bool answered = false;
    bool timedOut = false;
    bool gone = false;
    // A cancel given before the search is forgotten, except the window's
    // close request: a run under a closing window must end.
    cancelled_ = closeRequested_;

    const auto start = std::chrono::steady_clock::now();
    for (bool attempted = false; !answered && !cancelled_; attempted = true) {
        if (attempted && options_.SearchLimit && std::chrono::steady_clock::now() - start >= *options_.SearchLimit) {
            timedOut = true;
            break;
        }
        host_.PumpEvents();
        ComHandle.DiscardBuffers();
        ComHandle.Write(&BOOT_SEARCH, 1);
        std::uint8_t answer = 0;
        if (ComHandle.Read(&answer, 1) == 1 && answer == BOOT_HERE) {
            answered = true;
        } else if (ComHandle.Gone()) {
            // Unplugged or hung up: no later attempt can be answered.
            gone = true;
            break;
        }
    }

    ComHandle.SetTimeouts(WithReadFields(before, TransferTimeouts.ReadIntervalTimeout,
                                             TransferTimeouts.ReadTotalTimeoutMultiplier,
                                             TransferTimeouts.ReadTotalTimeoutConstant));
    if (gone) return SearchResult::PortGone;
    if (answered && !cancelled_) return SearchResult::Answered;
    return timedOut && !cancelled_ ? SearchResult::TimedOut : SearchResult::Cancelled;
}

void Programmer::WritingPhase(HexFile& hex) {
    host_.SetStatus(texts::Writing);

    // Counting pass: nothing is sent from a file with a fault anywhere the
    // writing pass would read.
    const HexSurvey survey = SurveyHexFile(hex);
    std::optional<HexFault> fault = survey.fault;

    bool success = true;
    bool endRecord = false;
    std::int64_t lineNumber = 0;
    std::string line;
    LineDigest digest;
    if (!fault) {
        hex.Reset();
        // A compiler rebuilding its output between the passes.
        if (hex.Identity() != survey.identity) fault = HexFault{HexFault::Changed, 0};
    }
    if (fault) {
        host_.ShowMessage(HexErrorText(*fault));
        success = false;
    }
    while (!fault && !hex.Eof() && success && !endRecord) {
        // A cancel stops the pass, but the line at hand is still handled.
        if (cancelled_) success = false;
        hex.ReadLine(line);
        ++lineNumber;
        host_.SetProgress(ProgressOf(lineNumber, survey.lineCount));
        digest.Add(line);
        const LineKind kind = ClassifyLine(line);
        if (LineFault(kind, lineNumber)) {
            // The count found no fault here: the file has changed since.
            host_.ShowMessage(HexErrorText(HexFault{HexFault::Changed, lineNumber}));
            success = false;
        }
        switch (kind) {
            case LineKind::Data:
                if (!Communication(BOOT_WRITE, line)) success = false;
                break;
            case LineKind::EndOfFile:
                endRecord = true;
                break;
            case LineKind::Empty:
            case LineKind::NoColon:
            case LineKind::Damaged:
            case LineKind::Other:
                break;
        }
    }
    // What was sent came from the file that was counted, whole and unchanged,
    // or the end command is not sent.
    if (success && (!endRecord || lineNumber != survey.endRecordLine || digest.Value() != survey.digest ||
                    hex.Identity() != survey.identity)) {
        host_.ShowMessage(HexErrorText(HexFault{HexFault::Changed, lineNumber}));
        success = false;
    }

    if (success) {
        if (Communication(BOOT_END, line)) {
            host_.SetProgress(100);
            host_.Beep();
            host_.SetStatus(texts::Done);
            ComHandle.SetDtr(false);
            Pulse(false);  // restart the target into its new program
        } else {
            success = false;
        }
    }

    if (cancelled_) {
        host_.SetStatus(texts::WritingCancelled);
        outcome_ = RunOutcome::WritingCancelled;
    } else if (!success) {
        host_.SetStatus(texts::WrongWriting);
        host_.ShowMessage(texts::WritingError);
        outcome_ = RunOutcome::Failed;
    } else {
        outcome_ = RunOutcome::Success;
    }
    ComHandle.SetDtr(false);
    hex.Close();
}

void Programmer::Run(const std::string& fileName, const PortChoice& port) {
    if (busy_) return;
    busy_ = true;
    bool failed = false;
    std::string report;

    {
        std::optional<HexFile> hex;
        // However the run is left, even by an error raised while the error
        // itself is taken down: after a failure DTR off and the file closed,
        // then always the port closed and the run no longer busy.
        struct EndOfRun {
            Programmer& run;
            std::optional<HexFile>& hex;
            bool failed = false;
            ~EndOfRun() {
                if (failed) {
                    try {
                        run.ComHandle.SetDtr(false);
                    } catch (...) {
                        // The port is closed next all the same.
                    }
                    if (hex) hex->Release();
                }
                try {
                    run.CloseCom();
                } catch (...) {
                    // Nothing more can be done for the port; the run must still end.
                }
                run.busy_ = false;
            }
        } end{*this, hex};

        try {
            host_.SetProgress(0);
            hex.emplace(fileName);
            if (!OpenCom(port)) {
                outcome_ = RunOutcome::PortNotOpened;
            } else {
                ComHandle.SetDtr(true);
                host_.SetStatus(texts::Reset);
                Pulse(true);

                switch (Search()) {
                    case SearchResult::Cancelled:
                        host_.SetStatus(texts::SearchCancelled);
                        outcome_ = RunOutcome::SearchCancelled;
                        break;
                    case SearchResult::TimedOut:
                        host_.SetStatus(texts::SearchNoAnswer);
                        host_.ShowMessage(texts::SearchTimeout);
                        outcome_ = RunOutcome::SearchTimedOut;
                        break;
                    case SearchResult::PortGone:
                        host_.SetStatus(texts::PortLost);
                        PortErrorBox(texts::PortOpenFailed);
                        outcome_ = RunOutcome::PortLost;
                        break;
                    case SearchResult::Answered:
                        WritingPhase(*hex);
                        break;
                }
            }
        } catch (const std::exception& failure) {
            end.failed = failed = true;
            outcome_ = dynamic_cast<const FileError*>(&failure) != nullptr ? RunOutcome::FileError
                                                                             : RunOutcome::Unexpected;
            report = failure.what();
        } catch (...) {
            end.failed = failed = true;
            outcome_ = RunOutcome::Unexpected;
            report = "Unknown error";
        }
    }

    // The run is over: file and port closed, no longer busy.
    if (failed) host_.ShowError(report);
}

}  // namespace korvane
