#include "loader/programmer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

using namespace std::string_literals;

#include "loader/run_texts.h"
#include "tests/loader/recording_host.h"
#include "tests/loader/run_fixture.h"
#include "tests/support/blocking_file.h"
#include "tests/support/fake_bootloader_port.h"
#include "tests/support/file_open_here.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using korvane::test::Code1;
using korvane::test::Code2;
using korvane::test::Config;
using korvane::test::Eeprom;
using korvane::test::End;
using korvane::test::FakeBootloaderPort;
using korvane::test::Lines;
using korvane::test::RunTest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TEST_F(RunTest, SuccessfulRunWritesEveryDataRecordAndRestartsTheTarget) {
    Run(Lines({Code1, Code2, End}));

    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::Success);
    EXPECT_THAT(host_.statuses, ElementsAre(texts::Reset, texts::Searching, texts::Writing, texts::Done));
    EXPECT_THAT(host_.progress, ElementsAre(0, 33, 66, 100, 100));
    EXPECT_THAT(host_.boxes, IsEmpty());
    EXPECT_EQ(host_.beeps, 1);
    ASSERT_EQ(port_.frames.size(), 2u);
    EXPECT_THAT(port_.frames[0], ElementsAre(0xE3, 0x00, 0x08, 0x04, 0xAF, 0x16, 0x83, 0x13, 0x03));
    EXPECT_EQ(port_.ends, 1);
    EXPECT_EQ(port_.bauds.back(), 56000u);
    EXPECT_FALSE(programmer_.IsBusy());
    EXPECT_FALSE(port_.IsOpen());

    // Port, modem lines, time-outs and pulses in their order.
    EXPECT_THAT(LogOf({"open", "DTR", "RTS", "timer1", "timeouts", "frame", "end", "close", "beep"}),
                ElementsAre("open COM2", "timeouts 50/100/1000 w20/1000", "DTR+", "RTS+", "timer1", "RTS-",
                            "timeouts 0/1/100 w20/1000", "timeouts 50/100/1000 w20/1000", "frame 1", "frame 2", "end",
                            "beep", "DTR-", "RTS+", "timer1", "RTS-", "DTR-", "close"));
}

TEST_F(RunTest, ProgressStopsAtTheEndRecord) {
    // Lines after the end record are never read, so the bad third line is no error.
    Run(Lines({Code1, End, "garbage", ""}));
    EXPECT_THAT(host_.progress, ElementsAre(0, 25, 50, 100));
    EXPECT_THAT(host_.boxes, IsEmpty());
    EXPECT_EQ(host_.statuses.back(), texts::Done);
}

TEST_F(RunTest, ProgressShowsEveryValueTheLinesReachOnceEach) {
    // 333 lines: the bar's values per line are line * 100 / 333, each shown
    // once, in order, whether a line is sent or passed over.
    std::string text;
    for (int i = 1; i < 333; ++i) text += std::string(i % 7 == 0 ? Code1 : Config) + "\r\n";
    text += std::string(End) + "\r\n";
    Run(text);
    std::vector<int> expected{0};
    for (int line = 1; line <= 333; ++line) {
        const int percent = line * 100 / 333;
        if (line == 1 || percent != expected.back()) expected.push_back(percent);
    }
    expected.push_back(100);  // the end command's
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::Success);
    EXPECT_EQ(host_.progress, expected);
}

TEST_F(RunTest, ConfigWordsAreNeverSentAndEepromOnlyWhenTicked) {
    Run(Lines({Code1, Config, Eeprom, End}));
    EXPECT_EQ(port_.frames.size(), 1u);

    port_.frames.clear();
    host_.eeprom = true;
    programmer_.Run(file_, setup_);
    ASSERT_EQ(port_.frames.size(), 2u);
    EXPECT_THAT(port_.frames[1], ElementsAre(0xE3, 0x21, 0x00, 0x04, 0x03, 0x00, 0x01, 0x00, 0x02));
}

TEST_F(RunTest, EveryLineEndingStyleSendsEveryRecord) {
    for (const char* eol : {"\r\n", "\r", "\n", "\n\r"}) {
        port_.frames.clear();
        Run(Lines({Code1, Code2, End}, eol));
        EXPECT_EQ(port_.frames.size(), 2u) << "line end " << ::testing::PrintToString(std::string(eol));
        EXPECT_EQ(host_.statuses.back(), texts::Done);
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

TEST_P(HexErrorTest, BadFileIsReportedBeforeAnythingIsSent) {
    std::string text;
    for (const auto& l : GetParam().lines) text += l + "\r\n";
    Run(text);
    EXPECT_THAT(host_.boxes, ElementsAre(GetParam().box, texts::WritingError));
    EXPECT_THAT(host_.statuses, ElementsAre(texts::Reset, texts::Searching, texts::Writing, texts::WrongWriting));
    EXPECT_TRUE(port_.frames.empty());
    EXPECT_EQ(port_.ends, 0);
    EXPECT_EQ(LastDtr(), "DTR-");
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::Failed);
}

// Damaged records: cut short, a character that is no hex digit, a NUL, a
// wrong checksum; wherever they are, the good records before them stay unsent.
INSTANTIATE_TEST_SUITE_P(
    Lines, HexErrorTest,
    ::testing::Values(
        HexErrorCase{
            "empty_third_line", {Code1, Code2, "", Code1, End}, "Hex dosya hatası !\n\rBoş satır numarası 3 !"},
        HexErrorCase{"blank_before_colon",
                     {Code1, Code2, Code1, Code2, std::string(" ") + Code1, End},
                     "Hex dosya hatası !\n\rSatır numarası 5 sütun ile başlamıyor !"},
        // Two line ends after the last record and no end record.
        HexErrorCase{"trailing_empty_line", {Code1, ""}, "Hex dosya hatası !\n\rBoş satır numarası 2 !"},
        HexErrorCase{"record_cut_short",
                     {Code1, Code2, ":080800008A110A12", End},
                     "Hex dosya hatası !\n\rSatır numarası 3 bozuk kayıt !"},
        HexErrorCase{"letter_no_hex_digit",
                     {Code1, ":04001000831G03133D", End},
                     "Hex dosya hatası !\n\rSatır numarası 2 bozuk kayıt !"},
        HexErrorCase{"nul_bytes",
                     {Code1, Code2, Code1, Code2, Code1, Code2, ":0400100083"s + std::string(6, '\0') + "3D", End},
                     "Hex dosya hatası !\n\rSatır numarası 7 bozuk kayıt !"},
        HexErrorCase{
            "wrong_checksum", {":04001000831603133E", End}, "Hex dosya hatası !\n\rSatır numarası 1 bozuk kayıt !"},
        HexErrorCase{
            "count_not_hex", {":0G001000831603133D", End}, "Hex dosya hatası !\n\rSatır numarası 1 bozuk kayıt !"},
        // The box may be ticked by the time the record comes: judged always.
        HexErrorCase{"eeprom_record_cut",
                     {Code1, ":0442000001000200", End},
                     "Hex dosya hatası !\n\rSatır numarası 2 bozuk kayıt !"},
        // Every record is judged, whatever its type says: a damaged type is a
        // damaged record, not an early end nor a record to pass over.
        HexErrorCase{"data_type_turned_end_record",
                     {Code1, ":080800018A110A120028FF3FD3", Code2, End},
                     "Hex dosya hatası !\n\rSatır numarası 2 bozuk kayıt !"},
        HexErrorCase{"data_type_turned_08",
                     {Code1, Code2, ":080800088A110A120028FF3FD3", End},
                     "Hex dosya hatası !\n\rSatır numarası 3 bozuk kayıt !"},
        HexErrorCase{"unknown_type_with_true_checksum",
                     {Code1, ":0400100606000000E0", End},
                     "Hex dosya hatası !\n\rSatır numarası 2 bozuk kayıt !"},
        HexErrorCase{"end_record_with_a_count",
                     {Code1, ":0100000100FE"},
                     "Hex dosya hatası !\n\rSatır numarası 2 bozuk kayıt !"},
        HexErrorCase{"address_record_wrong_checksum",
                     {":020000040000FB", Code1, End},
                     "Hex dosya hatası !\n\rSatır numarası 1 bozuk kayıt !"},
        HexErrorCase{
            "config_word_cut", {Code1, ":02400E00F23F", End}, "Hex dosya hatası !\n\rSatır numarası 2 bozuk kayıt !"},
        // A record that would carry words into the ID/configuration words or
        // out of them into the EEPROM is refused before anything is sent.
        HexErrorCase{"program_record_into_config_words",
                     {Code1, Code2, ":203FF00000000100020003000400050006000700080009000A000B000C000D000E000F0039", End},
                     "Hex dosya hatası !\n\rSatır numarası 3 program belleğinden yapılandırma alanına taşan kayıt !"},
        HexErrorCase{"config_record_into_eeprom",
                     {Code1, ":0441FE0001000200BA", End},
                     "Hex dosya hatası !\n\rSatır numarası 2 yapılandırma alanından EEPROM alanına taşan kayıt !"},
        // A frame carries whole words: the last byte of an odd count would
        // never be sent, a record at an odd address would land a byte off.
        HexErrorCase{"odd_count_eeprom_record",
                     {Code1, ":03420000AA00BB56", End},
                     "Hex dosya hatası !\n\rSatır numarası 2 tek sayıda bayt taşıyan kayıt !"},
        HexErrorCase{"odd_byte_address",
                     {Code1, Code2, ":020011000102EA", End},
                     "Hex dosya hatası !\n\rSatır numarası 3 tek bayt adresinde başlayan kayıt !"},
        // A file for a chip with memory above 64 KiB: its configuration
        // words would land on program word 7.
        HexErrorCase{"enhanced_pic16_configuration",
                     {":020000040000FA", Code1, ":020000040001F9", ":02000E00E43FCD", End},
                     "Hex dosya hatası !\n\rSatır numarası 4 64 KB sınırının üstüne düşen kayıt: dosya klasik "
                     "PIC16'dan çok belleği olan bir yonga (gelişmiş orta sınıf PIC16 ya da PIC18) için !"},
        HexErrorCase{"segment_address_within_64k",
                     {":020000020100FB", Code1, End},
                     "Hex dosya hatası !\n\rSatır numarası 2 kesim adresiyle (tip 02) kaydırılmış kayıt !"},
        HexErrorCase{"no_end_record", {Code1, Code2}, "Hex dosya hatası !\n\rDosya sonu kaydı eksik !"},
        HexErrorCase{"empty_file", {}, "Hex dosya hatası !\n\rDosya sonu kaydı eksik !"},
        HexErrorCase{
            "end_mark_first", {"\x1A" + std::string(Code1), End}, "Hex dosya hatası !\n\rDosya sonu kaydı eksik !"},
        // A line with no end, far longer than any record.
        HexErrorCase{"line_longer_than_any_record",
                     {":10000000" + std::string(16 * 1024 * 1024, '0')},
                     "Hex dosya hatası !\n\rSatır numarası 1 bozuk kayıt !"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, LinesBehindTheEndRecordAreNotJudged) {
    // Records the run keeps back or passes over, then garbage behind the end record.
    Run(Lines({Code1, Config, ":0400000500000000F7", End, ":04001000831G", ""}));
    EXPECT_THAT(host_.boxes, IsEmpty());
    EXPECT_EQ(port_.frames.size(), 1u);
    EXPECT_EQ(host_.statuses.back(), texts::Done);
}

// A file far larger than a run would read in a moment: a record, then one
// line of 2 GiB of zero bytes (a sparse file, so it costs no disk), which a
// run that gets to its end reports as a line without its colon.
struct CancelWhileCounting {
    const char* name;
    void (*stop)(Programmer&);
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const CancelWhileCounting& c) { return out << c.name; }
};

class CancelWhileCountingTest : public RunTest, public ::testing::WithParamInterface<CancelWhileCounting> {};

TEST_P(CancelWhileCountingTest, EndsTheRunWithNothingSent) {
    file_ = dir_.Write("prog.hex", Lines({Code1}));
    std::filesystem::resize_file(file_, std::uintmax_t{2} << 30);
    int pumpsWhileCounting = 0;
    host_.onPump = [&] {
        if (host_.statuses.back() != texts::Writing) return;
        ++pumpsWhileCounting;
        GetParam().stop(programmer_);
    };
    programmer_.Run(file_, setup_);
    EXPECT_EQ(pumpsWhileCounting, 1);
    EXPECT_THAT(host_.boxes, IsEmpty());
    EXPECT_TRUE(port_.frames.empty());
    EXPECT_EQ(port_.ends, 0);
    EXPECT_EQ(host_.statuses.back(), texts::WritingCancelled);
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::WritingCancelled);
    EXPECT_FALSE(programmer_.IsBusy());
    EXPECT_FALSE(test::FileOpenHere(file_));
}

INSTANTIATE_TEST_SUITE_P(Stops, CancelWhileCountingTest,
                         ::testing::Values(CancelWhileCounting{"cancel", [](Programmer& p) { p.Cancel(); }},
                                           CancelWhileCounting{"close", [](Programmer& p) { p.RequestClose(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Unforeseen {
    const char* name;
    std::function<void()> raise;
    const char* report;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const Unforeseen& c) { return out << c.name; }
};

class UnforeseenErrorTest : public RunTest, public ::testing::WithParamInterface<Unforeseen> {};

TEST_P(UnforeseenErrorTest, EndsTheRunLikeAFailedFileOperation) {
    bool fileOpenAtReport = true;
    host_.onError = [&] {
        fileOpenAtReport = test::FileOpenHere(file_);
        EXPECT_FALSE(programmer_.IsBusy());
        EXPECT_FALSE(port_.IsOpen());
    };
    // The pump before the first frame: the writing pass has the file open.
    host_.onPump = [&] {
        if (host_.progress.size() > 1) GetParam().raise();
    };
    Run(Lines({Code1, Code2, End}));
    EXPECT_THAT(host_.errors, ElementsAre(GetParam().report));
    EXPECT_FALSE(fileOpenAtReport);
    EXPECT_TRUE(port_.frames.empty());
    EXPECT_EQ(LastDtr(), "DTR-");
    EXPECT_EQ(log_.back(), "error "s + GetParam().report);
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::Unexpected);

    host_.onPump = nullptr;
    Run(Lines({Code1, End}));  // the next run works
    EXPECT_EQ(host_.statuses.back(), texts::Done);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, UnforeseenErrorTest,
    ::testing::Values(Unforeseen{"standard", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
                      Unforeseen{"out_of_memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
                      Unforeseen{"not_standard", [] { throw 42; }, "Unknown error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, ANonRegularFileIsRefusedWithoutWaitingOnIt) {
    file_ = test::MakeBlockingFile(dir_.Path());
    programmer_.Run(file_, setup_);
    EXPECT_THAT(host_.errors, ElementsAre("File access denied"));
    EXPECT_EQ(host_.statuses.back(), texts::Writing);
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::FileError);
    EXPECT_FALSE(programmer_.IsBusy());
    EXPECT_FALSE(port_.IsOpen());
}

TEST_F(RunTest, OtherRecordTypesArePassedOverSilently) {
    // Extended addresses of zero and the start addresses; a non-zero
    // extended address moves the records after it (a HEX error).
    Run(Lines(
        {":020000040000FA", ":0400000500000000F7", ":020000020000FC", ":0400000300000000F9", ":0000", Code1, End}));
    EXPECT_THAT(host_.boxes, IsEmpty());
    EXPECT_EQ(port_.frames.size(), 1u);
    EXPECT_EQ(host_.statuses.back(), texts::Done);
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
    port_.writeAnswer = [&](int frame) {
        return frame == 2 ? c.writeAnswer : std::vector<std::uint8_t>{BOOT_WRITTEN, BOOT_READY};
    };
    port_.endAnswer = c.endAnswer;
    Run(Lines({Code1, Code2, Code1, End}));
    EXPECT_EQ(host_.boxes, c.boxes);
    EXPECT_EQ(host_.statuses.back(), texts::WrongWriting);
    EXPECT_EQ(static_cast<int>(port_.frames.size()), c.frames);
    EXPECT_EQ(port_.ends, c.endCommands);
    EXPECT_EQ(host_.beeps, 0);
    EXPECT_EQ(LastDtr(), "DTR-");
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "RTS+"), 1);  // no restart pulse
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExchangeFailureTest,
    ::testing::Values(
        ExchangeFailure{"silent", {}, {BOOT_READY}, {texts::ExchangeTimeout, texts::WritingError}, 2, 0},
        ExchangeFailure{"wrong_pair", {BOOT_READY, BOOT_WRITTEN}, {BOOT_READY}, {texts::WritingError}, 2, 0},
        ExchangeFailure{"first_byte_only", {BOOT_WRITTEN}, {BOOT_READY}, {texts::WritingError}, 2, 0},
        ExchangeFailure{
            "end_silent", {BOOT_WRITTEN, BOOT_READY}, {}, {texts::ExchangeTimeout, texts::WritingError}, 3, 1},
        ExchangeFailure{"end_wrong", {BOOT_WRITTEN, BOOT_READY}, {BOOT_HERE}, {texts::WritingError}, 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, PortThatDoesNotOpenShowsOneMessageAndLeavesTheStatus) {
    const char* messages[] = {texts::PortOpenFailed, texts::PortReadFailed, texts::PortWriteFailed,
                              texts::PortTimeoutsFailed, texts::PortPurgeFailed};
    for (int step = 1; step <= 5; ++step) {
        host_.boxes.clear();
        host_.progress.clear();
        port_.failAtOpenStep = step;
        Run(Lines({Code1, End}));
        EXPECT_THAT(host_.boxes, ElementsAre(messages[step - 1]));
        EXPECT_THAT(host_.progress, ElementsAre(0));
        EXPECT_FALSE(port_.IsOpen()) << "step " << step;  // CloseCom after a partial open
        EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::PortNotOpened);
    }
    EXPECT_THAT(host_.statuses, IsEmpty());
    EXPECT_THAT(LogOf({"DTR", "RTS"}), IsEmpty());
}

// The message stays the program's own; what the port knows of the device
// and the cause comes with it as its detail.
TEST_F(RunTest, PortThatDoesNotOpenTellsTheDeviceAndTheCause) {
    port_.failAtOpenStep = 1;
    port_.detail = "/dev/ttyUSB0: busy, held by another program";
    Run(Lines({Code1, End}));
    EXPECT_THAT(host_.boxes, ElementsAre(texts::PortOpenFailed));
    EXPECT_THAT(host_.details, ElementsAre(port_.detail));
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::PortNotOpened);
}

TEST_F(RunTest, DeviceVanishingDuringTheSearchEndsTheRunAtOnce) {
    port_.answerSearchAfter = FakeBootloaderPort::NeverAnswer;
    port_.vanishAtSearch = 3;
    port_.detail = "/dev/ttyUSB0: the device is gone (unplugged or hung up)";
    programmer_.Run((dir_.Path() / "missing.hex").string(), setup_);

    EXPECT_THAT(host_.statuses, ElementsAre(texts::Reset, texts::Searching, texts::PortLost));
    EXPECT_THAT(host_.boxes, ElementsAre(texts::PortOpenFailed));
    EXPECT_THAT(host_.details, ElementsAre(port_.detail));
    EXPECT_THAT(host_.errors, IsEmpty());  // the file was never opened
    EXPECT_EQ(port_.searches, 2);          // no attempt after the vanish
    EXPECT_EQ(LastDtr(), "DTR+");          // the device is not there to be told
    EXPECT_EQ(log_.back(), "close");
    EXPECT_FALSE(port_.IsOpen());
    EXPECT_FALSE(programmer_.IsBusy());
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::PortLost);
}

// Vanished while writing: a failed exchange at once, told as a port error
// rather than as a time-out.
TEST_F(RunTest, DeviceVanishingWhileWritingFailsTheExchangeAsAPortError) {
    port_.vanishAtFrame = 2;
    port_.detail = "/dev/ttyUSB0: the device is gone (unplugged or hung up)";
    Run(Lines({Code1, Code2, Code1, End}));

    EXPECT_THAT(host_.boxes, ElementsAre(texts::PortOpenFailed, texts::WritingError));
    EXPECT_THAT(host_.details, ElementsAre(port_.detail, ""));
    EXPECT_EQ(host_.statuses.back(), texts::WrongWriting);
    EXPECT_EQ(port_.frames.size(), 1u);
    EXPECT_EQ(port_.ends, 0);
    EXPECT_FALSE(port_.IsOpen());
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::Failed);
}

TEST_F(RunTest, CancelDuringTheSearchEndsItWithoutOpeningTheFile) {
    port_.answerSearchAfter = 1000000;
    host_.onPump = [&] {
        if (port_.searches == 3) programmer_.Cancel();
    };
    programmer_.Run((dir_.Path() / "missing.hex").string(), setup_);
    EXPECT_EQ(host_.statuses.back(), texts::SearchCancelled);
    EXPECT_THAT(host_.boxes, IsEmpty());
    EXPECT_THAT(host_.errors, IsEmpty());  // the file was never opened
    EXPECT_EQ(port_.searches, 4);          // the attempt under way is finished
    EXPECT_EQ(LastDtr(), "DTR+");          // not switched off here
    EXPECT_EQ(LogOf({"timeouts"}).back(), "timeouts 50/100/1000 w20/1000");
    EXPECT_FALSE(port_.IsOpen());
}

TEST_F(RunTest, SearchGoesOnPastWrongAndMissingAnswers) {
    port_.answerSearchAfter = 7;
    Run(Lines({Code1, End}));
    EXPECT_EQ(port_.searches, 8);
    EXPECT_EQ(host_.statuses.back(), texts::Done);
}

TEST_F(RunTest, CancelDuringTheResetPulseIsForgotten) {
    host_.onTimer1 = [&] {
        if (port_.searches == 0) programmer_.Cancel();
    };
    Run(Lines({Code1, End}));
    EXPECT_EQ(host_.statuses.back(), texts::Done);
}

TEST_F(RunTest, CloseRequestDuringTheResetPulseEndsTheRun) {
    host_.onTimer1 = [&] {
        programmer_.RequestClose();
        programmer_.CloseCom();
    };
    Run(Lines({Code1, End}));
    EXPECT_EQ(host_.statuses.back(), texts::SearchCancelled);
    EXPECT_EQ(port_.searches, 0);
    EXPECT_FALSE(programmer_.IsBusy());
}

TEST_F(RunTest, CancelDuringAnExchangeStillHandlesTheNextLine) {
    std::vector<std::string> lines;
    for (int i = 0; i < 15; ++i) lines.push_back(Code1);
    lines.push_back(End);
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    port_.writeAnswer = [&](int frame) {
        if (frame == 10) programmer_.Cancel();
        return std::vector<std::uint8_t>{BOOT_WRITTEN, BOOT_READY};
    };
    Run(text);
    EXPECT_EQ(port_.frames.size(), 11u);
    EXPECT_EQ(port_.ends, 0);
    EXPECT_EQ(host_.statuses.back(), texts::WritingCancelled);
    EXPECT_THAT(host_.boxes, IsEmpty());
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::WritingCancelled);
}

// A cancel or a close request that comes while the end command is exchanged
// or the target restarted: an answered end command means the target holds
// its new program, so the run is a success; only an end command left
// unanswered leaves the cancel to count.
struct CancelAtTheEnd {
    const char* name;
    bool duringRestart;  // else at the pump before the end command
    bool closeRequest;   // else the cancel command
    bool endAnswered;
    friend std::ostream& operator<<(std::ostream& out, const CancelAtTheEnd& c) { return out << c.name; }
};

class CancelAtTheEndTest : public RunTest, public ::testing::WithParamInterface<CancelAtTheEnd> {};

TEST_P(CancelAtTheEndTest, AnAnsweredEndCommandCompletesTheRun) {
    const CancelAtTheEnd& c = GetParam();
    bool given = false;
    const auto give = [&] {
        if (given) return;
        given = true;
        if (c.closeRequest)
            programmer_.RequestClose();
        else
            programmer_.Cancel();
    };
    if (c.duringRestart) {
        host_.onTimer1 = [&] {
            if (port_.ends == 1) give();
        };
    } else {
        host_.onPump = [&] {
            if (port_.frames.size() == 1) give();  // the pump before the end command
        };
    }
    if (!c.endAnswered) port_.endAnswer = {};
    Run(Lines({Code1, End}));

    ASSERT_TRUE(given);
    EXPECT_EQ(port_.ends, 1);
    EXPECT_EQ(LastDtr(), "DTR-");
    EXPECT_FALSE(programmer_.IsBusy());
    if (c.endAnswered) {
        EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::Success);
        EXPECT_THAT(host_.statuses, ElementsAre(texts::Reset, texts::Searching, texts::Writing, texts::Done));
        EXPECT_THAT(host_.boxes, IsEmpty());
        EXPECT_EQ(host_.beeps, 1);
        EXPECT_EQ(std::count(log_.begin(), log_.end(), "RTS+"), 2);  // the restart pulse was given whole
    } else {
        EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::WritingCancelled);
        EXPECT_THAT(host_.statuses,
                    ElementsAre(texts::Reset, texts::Searching, texts::Writing, texts::WritingCancelled));
        EXPECT_THAT(host_.boxes, ElementsAre(texts::ExchangeTimeout));  // never "Writing error !"
        EXPECT_EQ(host_.beeps, 0);
        EXPECT_EQ(std::count(log_.begin(), log_.end(), "RTS+"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, CancelAtTheEndTest,
                         ::testing::Values(CancelAtTheEnd{"cancel_before_the_end_command", false, false, true},
                                           CancelAtTheEnd{"close_request_before_the_end_command", false, true, true},
                                           CancelAtTheEnd{"cancel_during_the_restart_pulse", true, false, true},
                                           CancelAtTheEnd{"close_request_during_the_restart_pulse", true, true, true},
                                           CancelAtTheEnd{"cancel_before_an_unanswered_end_command", false, false,
                                                          false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, ASecondStartDuringARunReturnsAtOnce) {
    host_.onPump = [&] {
        if (port_.frames.size() == 1) {
            const auto progressBefore = host_.progress.size();
            programmer_.Run(file_, setup_);
            EXPECT_EQ(host_.progress.size(), progressBefore);
        }
    };
    Run(Lines({Code1, Code2, End}));
    EXPECT_EQ(port_.frames.size(), 2u);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "open COM2"), 1);
}

TEST_F(RunTest, FileDeletedAfterItWasChosenIsReportedAfterThePortIsClosed) {
    file_ = (dir_.Path() / "gone.hex").string();
    programmer_.Run(file_, setup_);
    EXPECT_THAT(host_.errors, ElementsAre("File not found"));
    EXPECT_EQ(host_.statuses.back(), texts::Writing);
    EXPECT_THAT(host_.boxes, IsEmpty());
    EXPECT_EQ(log_.back(), "error File not found");
    EXPECT_EQ(log_[log_.size() - 2], "close");
    EXPECT_EQ(LastDtr(), "DTR-");
    EXPECT_FALSE(programmer_.IsBusy());

    Run(Lines({Code1, End}));  // the next run works
    EXPECT_EQ(host_.statuses.back(), texts::Done);
}

TEST_F(RunTest, SearchLimitEndsAnUnansweredSearch) {
    port_.answerSearchAfter = 1000000000;
    Programmer limited(host_, port_, {.searchLimit = std::chrono::milliseconds(20)});
    limited.Run(dir_.Write("prog.hex", Lines({Code1, End})), setup_);
    EXPECT_EQ(host_.statuses.back(), texts::SearchNoAnswer);
    EXPECT_THAT(host_.boxes, ElementsAre(texts::SearchTimeout));
    EXPECT_EQ(LastDtr(), "DTR+");
    EXPECT_EQ(limited.LastOutcome(), RunOutcome::SearchTimedOut);
    EXPECT_FALSE(port_.IsOpen());
}

// A limit already spent when the search begins still allows one attempt.
TEST_F(RunTest, SearchLimitAlwaysLeavesOneAttempt) {
    Programmer limited(host_, port_, {.searchLimit = std::chrono::milliseconds(0)});
    port_.answerSearchAfter = 1;
    limited.Run(dir_.Write("prog.hex", Lines({Code1, End})), setup_);
    EXPECT_EQ(port_.searches, 1);
    EXPECT_EQ(limited.LastOutcome(), RunOutcome::SearchTimedOut);

    port_.searches = 0;
    port_.answerSearchAfter = 0;
    limited.Run(dir_.Write("prog.hex", Lines({Code1, End})), setup_);
    EXPECT_EQ(port_.searches, 1);
    EXPECT_EQ(limited.LastOutcome(), RunOutcome::Success);
}

// One exchange at a time, without a run around it.
using CommunicationTest = RunTest;

TEST_F(CommunicationTest, RecordsKeptBackTouchNeitherPortNorMessages) {
    ASSERT_TRUE(port_.Open("COM1"));
    EXPECT_TRUE(programmer_.Communication(BOOT_WRITE, Config));
    EXPECT_TRUE(programmer_.Communication(BOOT_WRITE, ":02400000FFFFC0"));  // word 0x2000
    EXPECT_TRUE(programmer_.Communication(BOOT_WRITE, ":0241FE00FFFFC1"));  // word 0x20FF
    EXPECT_TRUE(programmer_.Communication(BOOT_WRITE, Eeprom));             // box not ticked
    EXPECT_EQ(host_.pumps, 0);
    EXPECT_TRUE(port_.frames.empty());

    EXPECT_TRUE(programmer_.Communication(BOOT_WRITE, ":023FFE00FF3FC3"));  // word 0x1FFF
    EXPECT_EQ(port_.frames.size(), 1u);
    EXPECT_EQ(host_.pumps, 1);
}

TEST_F(CommunicationTest, ClosedPortIsATimeout) {
    EXPECT_FALSE(programmer_.Communication(BOOT_END, ""));
    EXPECT_THAT(host_.boxes, ElementsAre(texts::ExchangeTimeout));
}

TEST(ErrorReport, AddsAFullStopOnlyAfterCharactersAboveIt) {
    EXPECT_EQ(WithFullStop("File not found"), "File not found.");
    EXPECT_EQ(WithFullStop("I/O error 5"), "I/O error 5.");
    EXPECT_EQ(WithFullStop("done."), "done.");
    EXPECT_EQ(WithFullStop("what !"), "what !");
    EXPECT_EQ(WithFullStop("dosya hatası"), "dosya hatası.");  // UTF-8 byte above '.'
    EXPECT_EQ(WithFullStop(""), "");
}

// "I/O error 32." alone does not say that another program holds the file.
TEST(ErrorReport, SaysWhatACodeMeansWhereItsTextDoesNot) {
    EXPECT_EQ(ErrorReportText("I/O error 32"),
              "I/O error 32.\nAnother program holds the file open: close it there, then try again.");
    EXPECT_EQ(ErrorReportText("I/O error 5"), "I/O error 5.");
    EXPECT_EQ(ErrorReportText("I/O error 321"), "I/O error 321.");
    EXPECT_EQ(ErrorReportText("File not found"), "File not found.");
}

}  // namespace
