#include "programmer.h"

#include <charconv>
#include <optional>

#include "file_error.h"
#include "hex_file.h"
#include "hex_record.h"
#include "protocol.h"
#include "run_texts.h"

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

Programmer::Programmer(Host& host, SerialPort& port, const TSetup& setup)
    : host_(host), ComHandle(port), setup_(setup) {}

void Programmer::RequestClose() {
    Cancelled = true;
    closeRequested_ = true;
}

bool Programmer::OpenCom(const std::string& portName) {
    const char* failure = nullptr;
    if (!ComHandle.Create(portName))
        failure = texts::PortOpenFailed;
    else if (!ComHandle.GetCommState())
        failure = texts::PortReadFailed;
    else if (!ComHandle.SetCommState(BaudOf(setup_.Speed)))
        failure = texts::PortWriteFailed;
    else if (!ComHandle.SetCommTimeouts(TransferTimeouts))
        failure = texts::PortTimeoutsFailed;
    else if (!ComHandle.PurgeComm(PurgeAll))
        failure = texts::PortPurgeFailed;
    if (failure == nullptr) return true;
    host_.MessageBox(failure);
    return false;
}

void Programmer::CloseCom() {
    if (ComHandle.IsOpen()) ComHandle.CloseHandle();
}

bool Programmer::Communication(std::uint8_t command, const std::string& line) {
    WriteFrame frame;
    std::size_t answerLength = 1;
    if (command == BOOT_WRITE) {
        // Judged before anything else: a record kept back costs no traffic.
        const AddressClass memory = ClassOf(WordAddressOf(line));
        if (memory == AddressClass::Config) return true;
        if (memory == AddressClass::Eeprom && !host_.EepromTicked()) return true;
        frame = BuildWriteFrame(line);
        answerLength = 2;
    } else {
        frame.bytes[0] = command;
        frame.length = 1;
    }

    host_.ProcessMessages();
    ComHandle.PurgeComm(PurgeAll);
    ComHandle.WriteFile(frame.bytes.data(), frame.length);
    std::uint8_t answer[2] = {};
    const std::size_t received = ComHandle.ReadFile(answer, answerLength);
    // A late or surplus byte must not reach the next exchange.
    ComHandle.PurgeComm(PurgeAll);

    if (received == 0) {
        host_.MessageBox(texts::ExchangeTimeout);
        return false;
    }
    return AnswerOk(command, answer, received);
}

void Programmer::Pulse(bool pumpAfter) {
    ComHandle.EscapeCommFunction(ModemLine::SETRTS);
    host_.RunTimer1();
    if (pumpAfter) host_.ProcessMessages();
    ComHandle.EscapeCommFunction(ModemLine::CLRRTS);
}

Programmer::SearchResult Programmer::Search() {
    const CommTimeouts before = ComHandle.GetCommTimeouts();
    ComHandle.SetCommTimeouts(
        WithReadFields(before, SearchReadInterval, SearchReadMultiplier, SearchReadConstant));
    host_.SetStatus(texts::Searching);
    bool answered = false;
    bool timedOut = false;
    // A cancel given before the search is forgotten, except the window's
    // close request: a run under a closing window must end.
    Cancelled = closeRequested_;

    const auto start = std::chrono::steady_clock::now();
    for (bool attempted = false; !answered && !Cancelled; attempted = true) {
        if (attempted && SearchLimit && std::chrono::steady_clock::now() - start >= *SearchLimit) {
            timedOut = true;
            break;
        }
        host_.ProcessMessages();
        ComHandle.PurgeComm(PurgeAll);
        ComHandle.WriteFile(&BOOT_SEARCH, 1);
        std::uint8_t answer = 0;
        if (ComHandle.ReadFile(&answer, 1) == 1 && answer == BOOT_HERE) answered = true;
    }

    ComHandle.SetCommTimeouts(WithReadFields(before, TransferTimeouts.ReadIntervalTimeout,
                                             TransferTimeouts.ReadTotalTimeoutMultiplier,
                                             TransferTimeouts.ReadTotalTimeoutConstant));
    if (answered && !Cancelled) return SearchResult::Answered;
    return timedOut && !Cancelled ? SearchResult::TimedOut : SearchResult::Cancelled;
}

void Programmer::WritingPhase(HexFile& hex) {
    host_.SetStatus(texts::Writing);
    std::string line;

    std::int64_t lineCount = 0;
    hex.Reset();
    while (!hex.Eof()) {
        hex.ReadLine(line);
        ++lineCount;
    }

    bool success = true;
    bool endRecord = false;
    std::int64_t lineNumber = 0;
    hex.Reset();
    while (!hex.Eof() && success && !endRecord) {
        // A cancel stops the pass, but the line at hand is still handled.
        if (Cancelled) success = false;
        hex.ReadLine(line);
        ++lineNumber;
        host_.SetProgress(ProgressOf(lineNumber, lineCount));
        switch (ClassifyLine(line)) {
            case LineKind::Empty:
                host_.MessageBox(texts::EmptyLineHead + std::to_string(lineNumber) +
                                 texts::EmptyLineTail);
                success = false;
                break;
            case LineKind::NoColon:
                host_.MessageBox(texts::NoColonHead + std::to_string(lineNumber) +
                                 texts::NoColonTail);
                success = false;
                break;
            case LineKind::Data:
                if (!Communication(BOOT_WRITE, line)) success = false;
                break;
            case LineKind::EndOfFile:
                endRecord = true;
                break;
            case LineKind::Other:
                break;
        }
    }

    if (success) {
        if (Communication(BOOT_END, line)) {
            host_.SetProgress(100);
            host_.MessageBeep();
            host_.SetStatus(texts::Done);
            ComHandle.EscapeCommFunction(ModemLine::CLRDTR);
            Pulse(false);  // restart the target into its new program
        } else {
            success = false;
        }
    }

    if (Cancelled) {
        host_.SetStatus(texts::WritingCancelled);
        outcome_ = RunOutcome::WritingCancelled;
    } else if (!success) {
        host_.SetStatus(texts::WrongWriting);
        host_.MessageBox(texts::WritingError);
        outcome_ = RunOutcome::Failed;
    } else {
        outcome_ = RunOutcome::Success;
    }
    ComHandle.EscapeCommFunction(ModemLine::CLRDTR);
    hex.Close();
}

void Programmer::Programing(const std::string& fileName) {
    if (Busy) return;
    host_.SetProgress(0);
    Busy = true;
    HexFile hex(fileName);
    std::optional<FileError> fileError;

    if (!OpenCom(setup_.Port)) {
        outcome_ = RunOutcome::PortNotOpened;
    } else {
        ComHandle.EscapeCommFunction(ModemLine::SETDTR);
        host_.SetStatus(texts::Reset);
        Pulse(true);

        switch (Search()) {
            case SearchResult::Cancelled:
                host_.SetStatus(texts::SearchCancelled);
                outcome_ = RunOutcome::SearchCancelled;
                break;
            case SearchResult::TimedOut:
                host_.SetStatus(texts::SearchNoAnswer);
                host_.MessageBox(texts::SearchTimeout);
                outcome_ = RunOutcome::SearchTimedOut;
                break;
            case SearchResult::Answered:
                try {
                    WritingPhase(hex);
                } catch (const FileError& error) {
                    // The rest of the writing phase is skipped; the error is
                    // reported once the port is closed and the run is over.
                    ComHandle.EscapeCommFunction(ModemLine::CLRDTR);
                    fileError = error;
                    outcome_ = RunOutcome::FileError;
                }
                break;
        }
    }

    CloseCom();
    Busy = false;
    if (fileError) host_.ShowError(fileError->what());
}

}  // namespace korvane
