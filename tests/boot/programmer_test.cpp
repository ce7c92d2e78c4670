/*
 * Drives whole programming runs against an in-memory port and a recording host, then checks what
 * came out: frames, status texts, message boxes, progress and one time-ordered log. A run goes
 * through port opening, reset pulse, search, writing, end command and restart pulse. The tests
 * disturb it at different stages by setting the port's answers or by acting from the host's onPump
 * and onTimer1 hooks while the run is in progress. The last tests call Communication for one
 * exchange alone, or check a text helper.
 */
#include "programmer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

using namespace std::string_literals;

#include "../support/temp_dir.h"
#include "../support/fake_bootloader_port.h"
#include "recording_host.h"
#include "run_texts.h"

using namespace korvane;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Lines of a small program: two data records, one config word, one EEPROM
// record, and the end record.
constexpr const char* Code1 = ":04001000831603133D";
constexpr const char* Code2 = ":080800008A110A120028FF3FD3";
constexpr const char* Config = ":02400E00F23F7F";
constexpr const char* Eeprom = ":0442000001000200B7";
constexpr const char* End = ":00000001FF";

// The line end follows the last line too, so a trailing "" in the list makes a real empty line in
// the file.
std::string Lines(std::initializer_list<std::string> lines, const char* eol = "\r\n") {
    std::string text;
    for (const auto& l : lines) text += l + eol;
    return text;
}

// The members are built in the order they are declared: log before host and port, which write into
// it, and programmer last because it takes the other three.
class RunTest : public ::testing::Test {
protected:
    // The programmer already exists when this body runs, so the tests rely on it seeing values put
    // into setup afterwards.
    RunTest() { setup.Port = "COM2"; setup.Speed = "56000"; }

    void Run(const std::string& hexText) {
        file = dir.Write("prog.hex", hexText);
        programmer.Programing(file);
    }

    // Entries of the log that are one of the given kinds, in order.
    std::vector<std::string> LogOf(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> out;
        // rfind with position 0 tests for a prefix. An entry is added once for each prefix it
        // matches, so overlapping prefixes would list it twice.
        for (const auto& entry : log)
            for (const auto& p : prefixes)
                if (entry.rfind(p, 0) == 0) out.push_back(entry);
        return out;
    }
    std::string LastDtr() const {
        auto lines = LogOf({"DTR"});
        return lines.empty() ? "" : lines.back();
    }

    korvane::test_support::TempDir dir;
    std::string file;
    std::vector<std::string> log;
    TSetup setup;
    korvane::test_support::RecordingHost host{log};
    korvane::test_support::FakeBootloaderPort port{&log};
    Programmer programmer{host, port, setup};
};

// The first pulse, with DTR on, resets the target before the search; the second, with DTR off,
// restarts it after the end command. The short read time-outs 0/1/100 hold for the search, and
// 50/100/1000 are back before the first frame.
TEST_F(RunTest, SuccessfulRunWritesEveryDataRecordAndRestartsTheTarget) {
    Run(Lines({Code1, Code2, End}));

    EXPECT_EQ(programmer.LastOutcome(), RunOutcome::Success);
    EXPECT_THAT(host.statuses, ElementsAre(texts::Reset, texts::Searching, texts::Writing, texts::Done));
    // Three lines give 100/3 = 33, 200/3 = 66 and 100; one more 100 comes when the run finishes.
    EXPECT_THAT(host.progress, ElementsAre(0, 33, 66, 100, 100));
    EXPECT_THAT(host.boxes, IsEmpty());
    EXPECT_EQ(host.beeps, 1);
    ASSERT_EQ(port.Frames.size(), 2u);
    // Traced from Code1: byte address 0x0010 becomes word address 0x0008, the count stays 4, and
    // 0xAF is the data sum 0x83 + 0x16 + 0x03 + 0x13. The two bytes of each word are then swapped,
    // so 83 16 goes out as 16 83.
    EXPECT_THAT(port.Frames[0], ElementsAre(0xE3, 0x00, 0x08, 0x04, 0xAF, 0x16, 0x83, 0x13, 0x03));
    EXPECT_EQ(port.Ends, 1);
    EXPECT_EQ(port.Bauds.back(), 56000u);
    EXPECT_FALSE(programmer.Busy);
    EXPECT_FALSE(port.IsOpen());

    // Port, modem lines, time-outs and pulses in their order.
    EXPECT_THAT(LogOf({"open", "DTR", "RTS", "timer1", "timeouts", "frame", "end", "close", "beep"}),
                ElementsAre("open COM2", "timeouts 50/100/1000 w20/1000", "DTR+", "RTS+", "timer1", "RTS-",
                            "timeouts 0/1/100 w20/1000", "timeouts 50/100/1000 w20/1000", "frame 1",
                            "frame 2", "end", "beep", "DTR-", "RTS+", "timer1", "RTS-", "DTR-", "close"));
}

TEST_F(RunTest, ProgressStopsAtTheEndRecord) {
    // Lines after the end record are never read, so the bad third line is no error.
    Run(Lines({Code1, End, "garbage", ""}));
    EXPECT_THAT(host.progress, ElementsAre(0, 25, 50, 100));
    EXPECT_THAT(host.boxes, IsEmpty());
    EXPECT_EQ(host.statuses.back(), texts::Done);
}

TEST_F(RunTest, ConfigWordsAreNeverSentAndEepromOnlyWhenTicked) {
    Run(Lines({Code1, Config, Eeprom, End}));
    EXPECT_EQ(port.Frames.size(), 1u);

    port.Frames.clear();
    host.eeprom = true;
    programmer.Programing(file);
    ASSERT_EQ(port.Frames.size(), 2u);
    EXPECT_THAT(port.Frames[1], ElementsAre(0xE3, 0x21, 0x00, 0x04, 0x03, 0x00, 0x01, 0x00, 0x02));
}

TEST_F(RunTest, EveryLineEndingStyleSendsEveryRecord) {
    for (const char* eol : {"\r\n", "\r", "\n", "\n\r"}) {
        port.Frames.clear();
        Run(Lines({Code1, Code2, End}, eol));
        EXPECT_EQ(port.Frames.size(), 2u) << "line end " << ::testing::PrintToString(std::string(eol));
        EXPECT_EQ(host.statuses.back(), texts::Done);
    }
}

TEST_F(RunTest, AnEmptyFileStillEndsAndRestarts) {
    // Both texts yield no line, the second because 0x1A ends the file before the record behind it.
    // The run must still send BOOT_END and finish with Done.
    for (const std::string& text : {std::string(), std::string("\x1A") + Code1}) {
        port.Ends = 0;
        Run(text);
        EXPECT_TRUE(port.Frames.empty());
        EXPECT_EQ(port.Ends, 1);
        EXPECT_EQ(host.statuses.back(), texts::Done);
    }
}

struct HexErrorCase {
    const char* name;
    std::vector<std::string> lines;
    std::string box;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const HexErrorCase& c) { return out << c.name; }
};

class HexErrorTest : public RunTest, public ::testing::WithParamInterface<HexErrorCase> {};

// Two boxes come in a fixed order: the one naming the line, then the general writing error. The
// bad line must also keep BOOT_END from going out, while DTR is still switched off.
TEST_P(HexErrorTest, MalformedLineStopsTheRunWithoutEndCommand) {
    std::string text;
    for (const auto& l : GetParam().lines) text += l + "\r\n";
    Run(text);
    EXPECT_THAT(host.boxes, ElementsAre(GetParam().box, texts::WritingError));
    EXPECT_EQ(host.statuses.back(), texts::WrongWriting);
    EXPECT_EQ(port.Ends, 0);
    EXPECT_EQ(LastDtr(), "DTR-");
    EXPECT_EQ(programmer.LastOutcome(), RunOutcome::Failed);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HexErrorTest,
    ::testing::Values(
        HexErrorCase{"empty_third_line", {Code1, Code2, "", Code1, End},
                     "Hex dosya hatası !\n\rBoş satır numarası 3 !"},
        HexErrorCase{"blank_before_colon", {Code1, Code2, Code1, Code2, std::string(" ") + Code1, End},
                     "Hex dosya hatası !\n\rSatır numarası 5 sütun ile başlamıyor !"},
        // Two line ends after the last record and no end record.
        HexErrorCase{"trailing_empty_line", {Code1, ""}, "Hex dosya hatası !\n\rBoş satır numarası 2 !"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, OtherRecordTypesArePassedOverSilently) {
    Run(Lines({":020000040000FA", ":0400000500000000F7", ":020000021000EC", ":0000", Code1, End}));
    EXPECT_THAT(host.boxes, IsEmpty());
    EXPECT_EQ(port.Frames.size(), 1u);
    EXPECT_EQ(host.statuses.back(), texts::Done);
}

struct ExchangeFailure {
    const char* name;
    std::vector<std::uint8_t> writeAnswer;
    std::vector<std::uint8_t> endAnswer;
    std::vector<std::string> boxes;
    int frames;
    int endCommands;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const ExchangeFailure& c) { return out << c.name; }
};

class ExchangeFailureTest : public RunTest, public ::testing::WithParamInterface<ExchangeFailure> {};

TEST_P(ExchangeFailureTest, FailedExchangeEndsAsWrongWriting) {
    const auto& c = GetParam();
    port.WriteAnswer = [&](int frame) {
        return frame == 2 ? c.writeAnswer : std::vector<std::uint8_t>{BOOT_WRITTEN, BOOT_READY};
    };
    port.EndAnswer = c.endAnswer;
    Run(Lines({Code1, Code2, Code1, End}));
    EXPECT_EQ(host.boxes, c.boxes);
    EXPECT_EQ(host.statuses.back(), texts::WrongWriting);
    EXPECT_EQ(static_cast<int>(port.Frames.size()), c.frames);
    EXPECT_EQ(port.Ends, c.endCommands);
    EXPECT_EQ(host.beeps, 0);
    EXPECT_EQ(LastDtr(), "DTR-");
    EXPECT_EQ(std::count(log.begin(), log.end(), "RTS+"), 1);  // no restart pulse
}

// The time-out box appears when no byte at all comes back. A single byte, or the right bytes in
// the wrong order, goes straight to the writing error. Failures at frame 2 leave the third frame
// and the end command unsent.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExchangeFailureTest,
    ::testing::Values(
        ExchangeFailure{"silent", {}, {BOOT_READY}, {texts::ExchangeTimeout, texts::WritingError}, 2, 0},
        ExchangeFailure{"wrong_pair", {BOOT_READY, BOOT_WRITTEN}, {BOOT_READY}, {texts::WritingError}, 2, 0},
        ExchangeFailure{"first_byte_only", {BOOT_WRITTEN}, {BOOT_READY}, {texts::WritingError}, 2, 0},
        ExchangeFailure{"end_silent", {BOOT_WRITTEN, BOOT_READY}, {},
                        {texts::ExchangeTimeout, texts::WritingError}, 3, 1},
        ExchangeFailure{"end_wrong", {BOOT_WRITTEN, BOOT_READY}, {BOOT_HERE}, {texts::WritingError}, 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, PortThatDoesNotOpenShowsOneMessageAndLeavesTheStatus) {
    const char* messages[] = {texts::PortOpenFailed, texts::PortReadFailed, texts::PortWriteFailed,
                              texts::PortTimeoutsFailed, texts::PortPurgeFailed};
    for (int step = 1; step <= 5; ++step) {
        // Boxes and progress start afresh for each step, but statuses are left to gather, so the
        // check after the loop covers all five openings.
        host.boxes.clear();
        host.progress.clear();
        port.FailAtOpenStep = step;
        Run(Lines({Code1, End}));
        EXPECT_THAT(host.boxes, ElementsAre(messages[step - 1]));
        EXPECT_THAT(host.progress, ElementsAre(0));
        EXPECT_FALSE(port.IsOpen()) << "step " << step;  // CloseCom after a partial open
        EXPECT_EQ(programmer.LastOutcome(), RunOutcome::PortNotOpened);
    }
    EXPECT_THAT(host.statuses, IsEmpty());
    EXPECT_THAT(LogOf({"DTR", "RTS"}), IsEmpty());
}

TEST_F(RunTest, CancelDuringTheSearchEndsItWithoutOpeningTheFile) {
    port.AnswerSearchAfter = 1000000;
    host.onPump = [&] {
        if (port.Searches == 3) programmer.Cancelled = true;
    };
    programmer.Programing((dir.path() / "missing.hex").string());
    EXPECT_EQ(host.statuses.back(), texts::SearchCancelled);
    EXPECT_THAT(host.boxes, IsEmpty());
    EXPECT_THAT(host.errors, IsEmpty());  // the file was never opened
    EXPECT_EQ(port.Searches, 4);  // the attempt under way is finished
    EXPECT_EQ(LastDtr(), "DTR+");  // not switched off here
    EXPECT_EQ(LogOf({"timeouts"}).back(), "timeouts 50/100/1000 w20/1000");
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(RunTest, SearchGoesOnPastWrongAndMissingAnswers) {
    port.AnswerSearchAfter = 7;
    Run(Lines({Code1, End}));
    EXPECT_EQ(port.Searches, 8);
    EXPECT_EQ(host.statuses.back(), texts::Done);
}

TEST_F(RunTest, CancelDuringTheResetPulseIsForgotten) {
    host.onTimer1 = [&] {
        // The restart pulse waits on timer1 as well; the zero search count limits the cancel to
        // the reset pulse.
        if (port.Searches == 0) programmer.Cancelled = true;
    };
    Run(Lines({Code1, End}));
    EXPECT_EQ(host.statuses.back(), texts::Done);
}

// Unlike a plain cancel, a close request made in the pulse is not forgotten when the search
// begins, and no search byte goes out. The hook also closes the port in the middle of the run,
// which has to end in good order all the same.
TEST_F(RunTest, CloseRequestDuringTheResetPulseEndsTheRun) {
    host.onTimer1 = [&] {
        programmer.RequestClose();
        programmer.CloseCom();
    };
    Run(Lines({Code1, End}));
    EXPECT_EQ(host.statuses.back(), texts::SearchCancelled);
    EXPECT_EQ(port.Searches, 0);
    EXPECT_FALSE(programmer.Busy);
}

TEST_F(RunTest, CancelDuringAnExchangeStillHandlesTheNextLine) {
    std::vector<std::string> lines;
    for (int i = 0; i < 15; ++i) lines.push_back(Code1);
    lines.push_back(End);
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    port.WriteAnswer = [&](int frame) {
        if (frame == 10) programmer.Cancelled = true;
        return std::vector<std::uint8_t>{BOOT_WRITTEN, BOOT_READY};
    };
    Run(text);
    EXPECT_EQ(port.Frames.size(), 11u);
    EXPECT_EQ(port.Ends, 0);
    EXPECT_EQ(host.statuses.back(), texts::WritingCancelled);
    EXPECT_THAT(host.boxes, IsEmpty());
    EXPECT_EQ(programmer.LastOutcome(), RunOutcome::WritingCancelled);
}

TEST_F(RunTest, CancelDuringTheEndExchangeLetsItAndTheRestartFinish) {
    host.onPump = [&] {
        if (port.Frames.size() == 1) programmer.Cancelled = true;  // the pump before BOOT_END
    };
    Run(Lines({Code1, End}));
    EXPECT_EQ(port.Ends, 1);
    EXPECT_EQ(host.beeps, 1);
    // Done comes from the completed end exchange, and the cancel is reported after it, so both
    // statuses appear in this order.
    EXPECT_THAT(host.statuses, ElementsAre(texts::Reset, texts::Searching, texts::Writing, texts::Done,
                                           texts::WritingCancelled));
    EXPECT_EQ(std::count(log.begin(), log.end(), "RTS+"), 2);
}

TEST_F(RunTest, ASecondStartDuringARunReturnsAtOnce) {
    host.onPump = [&] {
        if (port.Frames.size() == 1) {
            // A nested run that really started would report progress 0, so an unchanged count
            // shows that it returned at once.
            const auto progressBefore = host.progress.size();
            programmer.Programing(file);
            EXPECT_EQ(host.progress.size(), progressBefore);
        }
    };
    Run(Lines({Code1, Code2, End}));
    EXPECT_EQ(port.Frames.size(), 2u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "open COM2"), 1);
}

TEST_F(RunTest, FileDeletedAfterItWasChosenIsReportedAfterThePortIsClosed) {
    file = (dir.path() / "gone.hex").string();
    programmer.Programing(file);
    EXPECT_THAT(host.errors, ElementsAre("File not found"));
    // The file is opened after the search, so the run had already reached the writing status when
    // it failed.
    EXPECT_EQ(host.statuses.back(), texts::Writing);
    EXPECT_THAT(host.boxes, IsEmpty());
    EXPECT_EQ(log.back(), "error File not found");
    EXPECT_EQ(log[log.size() - 2], "close");
    EXPECT_EQ(LastDtr(), "DTR-");
    EXPECT_FALSE(programmer.Busy);

    Run(Lines({Code1, End}));  // the next run works
    EXPECT_EQ(host.statuses.back(), texts::Done);
}

TEST_F(RunTest, SearchLimitEndsAnUnansweredSearch) {
    port.AnswerSearchAfter = 1000000000;
    programmer.SearchLimit = std::chrono::milliseconds(20);
    Run(Lines({Code1, End}));
    EXPECT_EQ(host.statuses.back(), texts::SearchNoAnswer);
    EXPECT_THAT(host.boxes, ElementsAre(texts::SearchTimeout));
    EXPECT_EQ(LastDtr(), "DTR+");
    EXPECT_EQ(programmer.LastOutcome(), RunOutcome::SearchTimedOut);
    EXPECT_FALSE(port.IsOpen());
}

// A limit already spent when the search begins still allows one attempt.
TEST_F(RunTest, SearchLimitAlwaysLeavesOneAttempt) {
    programmer.SearchLimit = std::chrono::milliseconds(0);
    port.AnswerSearchAfter = 1;
    Run(Lines({Code1, End}));
    EXPECT_EQ(port.Searches, 1);
    EXPECT_EQ(programmer.LastOutcome(), RunOutcome::SearchTimedOut);

    port.Searches = 0;
    // Now the single attempt is answered. The run succeeds although the limit is spent, so an
    // answer counts before the limit does.
    port.AnswerSearchAfter = 0;
    Run(Lines({Code1, End}));
    EXPECT_EQ(port.Searches, 1);
    EXPECT_EQ(programmer.LastOutcome(), RunOutcome::Success);
}

// One exchange at a time, without a run around it.
using CommunicationTest = RunTest;

TEST_F(CommunicationTest, RecordsKeptBackTouchNeitherPortNorMessages) {
    ASSERT_TRUE(port.Create("COM1"));
    EXPECT_TRUE(programmer.Communication(BOOT_WRITE, Config));
    EXPECT_TRUE(programmer.Communication(BOOT_WRITE, ":02400000FFFFC0"));  // word 0x2000
    EXPECT_TRUE(programmer.Communication(BOOT_WRITE, ":0241FE00FFFFC1"));  // word 0x20FF
    EXPECT_TRUE(programmer.Communication(BOOT_WRITE, Eeprom));             // box not ticked
    // Kept-back records return true without pumping messages, so to the caller they look like
    // records that were written.
    EXPECT_EQ(host.pumps, 0);
    EXPECT_TRUE(port.Frames.empty());

    EXPECT_TRUE(programmer.Communication(BOOT_WRITE, ":023FFE00FF3FC3"));  // word 0x1FFF
    EXPECT_EQ(port.Frames.size(), 1u);
    EXPECT_EQ(host.pumps, 1);
}

// A closed port accepts and returns no bytes, which looks the same as a silent bootloader and gets
// the same box.
TEST_F(CommunicationTest, ClosedPortIsATimeout) {
    EXPECT_FALSE(programmer.Communication(BOOT_END, ""));
    EXPECT_THAT(host.boxes, ElementsAre(texts::ExchangeTimeout));
}

// '!' (0x21) sorts below '.' (0x2E), so "what !" stays as it is, and "done." stays because its
// last character equals the full stop. The last byte of ı is 0xB1 and must be compared as
// unsigned; as a negative char it would fall below '.'. Empty text has no last character and stays
// empty.
TEST(ErrorReport, AddsAFullStopOnlyAfterCharactersAboveIt) {
    EXPECT_EQ(WithFullStop("File not found"), "File not found.");
    EXPECT_EQ(WithFullStop("I/O error 5"), "I/O error 5.");
    EXPECT_EQ(WithFullStop("done."), "done.");
    EXPECT_EQ(WithFullStop("what !"), "what !");
    EXPECT_EQ(WithFullStop("dosya hatası"), "dosya hatası.");  // UTF-8 byte above '.'
    EXPECT_EQ(WithFullStop(""), "");
}

}  // namespace
