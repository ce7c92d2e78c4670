// korvane-cli against korvane-target over a real pseudo-terminal: the whole
// run with the real serial code, the outcomes and the exit codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chips/memory_map.h"
#include "loader/protocol.h"
#include "tests/cli/cli_target_fixture.h"
#include "tests/support/as_nobody.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/random_pic16_image.h"
#include "tests/support/temp_dir.h"
#include "tools/image/hex_image.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::Cli;
using test::Target;

namespace {

const std::string Example = KORVANE_EXAMPLE_HEX;

class CliRun : public test::CliTargetTest {
protected:
    std::unique_ptr<ChildProcess> RunCli(std::vector<std::string> args) {
        return std::make_unique<ChildProcess>(Cli, args, dir_.Path().string());
    }
};

struct RoundTrip {
    const char* name;
    std::size_t programWords;
    std::size_t recordBytes;
    bool eeprom;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const RoundTrip& c) { return out << c.name; }
};

class ImageRoundTrip : public CliRun, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(ImageRoundTrip, TargetHoldsExactlyTheFilesData) {
    const RoundTrip& c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.programWords * 31 + c.recordBytes));
    const auto bytes = test::RandomPic16Bytes(random, c.programWords, 0x300, 40);
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(bytes, c.recordBytes));
    const std::string dump = (dir_.Path() / "dump.hex").string();

    const std::string pty = StartTarget({"--dump", dump, "--exit-after-end"});
    std::vector<std::string> args{"--port", pty, "--baud", "56000", hex};
    if (c.eeprom) args.insert(args.begin(), "--eeprom");
    auto cli = RunCli(args);
    ASSERT_EQ(Run(*cli), 0) << cli->Stdout() << cli->Stderr();
    EXPECT_NE(cli->Stdout().find("yükleme tamam !"), std::string::npos);
    ASSERT_TRUE(target_->Wait(10s).has_value());

    const auto differences = image::CompareProgrammed(image::ReadHexImage(hex), image::ReadHexImage(dump), c.eeprom);
    EXPECT_TRUE(differences.empty()) << differences.front();
}

INSTANTIATE_TEST_SUITE_P(Images, ImageRoundTrip,
                         ::testing::Values(RoundTrip{"small_2_byte_records", 40, 2, false},
                                           RoundTrip{"odd_record_size_eeprom", 300, 14, true},
                                           RoundTrip{"records_of_16", 1024, 16, true},
                                           RoundTrip{"records_of_32_no_eeprom", 2048, 32, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rates after 56000, the target paced at the same rate.
class FastRateRoundTrip : public CliRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(FastRateRoundTrip, TargetHoldsTheExampleProgram) {
    const std::string dump = (dir_.Path() / "dump.hex").string();
    const std::string pty = StartTarget({"--dump", dump, "--exit-after-end", "--baud", GetParam()});
    auto cli = RunCli({"--port", pty, "--baud", GetParam(), "--eeprom", Example});
    ASSERT_EQ(Run(*cli), 0) << cli->Stderr();
    EXPECT_NE(cli->Stdout().find(std::string(" at ") + GetParam() + " baud, "), std::string::npos) << cli->Stdout();
    ASSERT_TRUE(target_->Wait(10s).has_value());
    EXPECT_TRUE(image::CompareProgrammed(image::ReadHexImage(Example), image::ReadHexImage(dump), true).empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, FastRateRoundTrip, ::testing::Values("57600", "115200", "230400", "460800", "921600"),
                         [](const auto& info) { return std::string("Baud") + info.param; });

TEST_F(CliRun, ExampleProgramRoundTrip) {
    const std::string dump = (dir_.Path() / "dump.hex").string();
    const std::string pty = StartTarget({"--dump", dump, "--exit-after-end", "--baud", "19200"});
    auto cli = RunCli({"--port", pty, "--baud", "19200", "--eeprom", Example});
    ASSERT_EQ(Run(*cli), 0) << cli->Stderr();
    ASSERT_TRUE(target_->Wait(10s).has_value());
    EXPECT_TRUE(image::CompareProgrammed(image::ReadHexImage(Example), image::ReadHexImage(dump), true).empty());
}

struct Fault {
    const char* name;
    std::vector<std::string> targetArgs;
    int exitCode;
    const char* lastStatus;
    bool timeoutBox;
    bool portGoneBox = false;  // the port's error box, naming the vanished device
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const Fault& c) { return out << c.name; }
};

class FaultOutcome : public CliRun, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultOutcome, EndsAsTheOutcomeTableSays) {
    const Fault& f = GetParam();
    std::string text;
    for (int i = 0; i < 6; ++i) text += intel_hex::HexRecord(static_cast<std::uint16_t>(16 * i), 0, {1, 2, 3, 4});
    const std::string hex = dir_.Write("p.hex", text + ":00000001FF\r\n");
    const std::string pty = StartTarget(f.targetArgs);
    auto cli = RunCli({"--port", pty, "--search-timeout", "2", hex});
    EXPECT_EQ(Run(*cli), f.exitCode) << cli->Stdout() << cli->Stderr();

    const std::string& out = cli->Stdout();
    const auto last = out.rfind(f.lastStatus);
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_EQ(out.find_first_not_of("\r\n0123456789%", last + std::string(f.lastStatus).size()), std::string::npos)
        << "not the last status:\n"
        << out;
    EXPECT_EQ(cli->Stderr().find("iletişimde zaman aşımı !\n") != std::string::npos, f.timeoutBox) << cli->Stderr();
    const std::string goneBox = "seri port hatası !\n" + pty + ": the device is gone (unplugged or hung up)\n";
    EXPECT_EQ(cli->Stderr().find(goneBox) != std::string::npos, f.portGoneBox) << cli->Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultOutcome,
    ::testing::Values(Fault{"healthy", {}, 0, "yükleme tamam !", false},
                      Fault{"answers_search_late", {"--answer-search-after", "4"}, 0, "yükleme tamam !", false},
                      Fault{"surplus_bytes", {"--surplus", "3"}, 0, "yükleme tamam !", false},
                      Fault{"silent", {"--silent"}, 4, "iletişim sağlamadı !", false},
                      Fault{"wrong_answer", {"--wrong-answer"}, 1, "Wrong writing !", false},
                      Fault{"first_byte_only", {"--first-byte-only"}, 1, "Wrong writing !", false},
                      Fault{"late_second_byte", {"--late-second-byte", "200"}, 1, "Wrong writing !", false},
                      Fault{"fails_at_record_3", {"--fail-at-record", "3"}, 1, "Wrong writing !", false},
                      Fault{"vanishes_at_record_2", {"--vanish-at-record", "2"}, 1, "Wrong writing !", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliRun, InterruptDuringTheSearchCancelsIt) {
    const std::string pty = StartTarget({"--silent"});
    auto cli = RunCli({"--port", pty, Example});
    ASSERT_TRUE(cli->WaitForOutput("önyükleyici iletişimi aranıyor."));
    std::this_thread::sleep_for(300ms);
    cli->Signal(SIGINT);
    EXPECT_EQ(Run(*cli), 130);
    EXPECT_NE(cli->Stdout().find("program yükleyiciyi aramaktan vazgeçildi."), std::string::npos);
}

// The adapter unplugged, or the target's terminal gone, while the search
// goes on: the run ends with the port's error instead of searching for ever.
TEST_F(CliRun, DeviceVanishingDuringTheSearchEndsTheRun) {
    const std::string pty = StartTarget({"--silent"});
    auto cli = RunCli({"--port", pty, Example});
    ASSERT_TRUE(cli->WaitForOutput("önyükleyici iletişimi aranıyor."));
    std::this_thread::sleep_for(300ms);
    target_->Kill(SIGKILL);
    EXPECT_EQ(Run(*cli), 2) << cli->Stdout() << cli->Stderr();
    const std::string& out = cli->Stdout();
    EXPECT_EQ(out.substr(out.rfind("önyükleyici")), "önyükleyici iletişimi aranıyor.\nseri port bağlantısı koptu !\n")
        << out;
    EXPECT_EQ(cli->Stderr(), "seri port hatası !\n" + pty + ": the device is gone (unplugged or hung up)\n");
}

class FirstSignal : public CliRun, public ::testing::WithParamInterface<int> {};

// Given while the target is being reset, before the search has begun: the
// search ends at its first check instead of going on for ever.
TEST_P(FirstSignal, DuringTheResetPulseCancelsTheRun) {
    const std::string pty = StartTarget({"--silent"});
    auto cli = RunCli({"--port", pty, Example});
    ASSERT_TRUE(cli->WaitForOutput("Reset\n"));
    cli->Signal(GetParam());
    EXPECT_EQ(Run(*cli), 130) << cli->Stdout() << cli->Stderr();
    EXPECT_NE(cli->Stdout().find("program yükleyiciyi aramaktan vazgeçildi."), std::string::npos) << cli->Stdout();
}

// A hang-up (the terminal closed) cancels as Ctrl-C does.
INSTANTIATE_TEST_SUITE_P(Signals, FirstSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
    return std::string(info.param == SIGINT ? "interrupt" : info.param == SIGTERM ? "terminate" : "hangup");
});

struct SignalPair {
    const char* name;
    int first;
    int second;
    int status;  // as ChildProcess::Wait gives it: 128 + signal when killed
    friend std::ostream& operator<<(std::ostream& out, const SignalPair& c) { return out << c.name; }
};

class SecondSignal : public CliRun, public ::testing::WithParamInterface<SignalPair> {};

// A second signal after the run has taken the first ends the program there
// and then, without waiting for the cancelled run to wind down.
TEST_P(SecondSignal, EndsTheProgramAtOnce) {
    const SignalPair& c = GetParam();
    std::string text;
    for (int i = 0; i < 10; ++i) text += intel_hex::HexRecord(static_cast<std::uint16_t>(16 * i), 0, {1, 2, 3, 4});
    const std::string hex = dir_.Write("p.hex", text + ":00000001FF\r\n");
    // A second per frame, logged as each frame arrives.
    const std::string pty = StartTarget({"--write-ms", "1000", "--log"});
    auto cli = RunCli({"--port", pty, hex});
    ASSERT_TRUE(target_->WaitForError("write #2 at")) << target_->Stderr();
    cli->Signal(c.first);
    // Frame 3 follows the pump that took the first signal; the cancelled run
    // would still send frame 4 and then report "Cancel of writing !".
    ASSERT_TRUE(target_->WaitForError("write #3 at")) << target_->Stderr();
    cli->Signal(c.second);
    EXPECT_EQ(Run(*cli), c.status) << cli->Stdout() << cli->Stderr();
    EXPECT_EQ(cli->Stdout().find("Cancel of writing !"), std::string::npos) << cli->Stdout();
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondSignal,
                         ::testing::Values(SignalPair{"interrupt_twice", SIGINT, SIGINT, 130},
                                           SignalPair{"terminate_twice", SIGTERM, SIGTERM, 128 + SIGTERM},
                                           SignalPair{"terminate_then_interrupt", SIGTERM, SIGINT, 130},
                                           SignalPair{"hangup_twice", SIGHUP, SIGHUP, 128 + SIGHUP},
                                           SignalPair{"hangup_then_interrupt", SIGHUP, SIGINT, 130}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliRun, InterruptDuringWritingCancelsIt) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += intel_hex::HexRecord(static_cast<std::uint16_t>(16 * i), 0, {1, 2, 3, 4});
    const std::string hex = dir_.Write("p.hex", text + ":00000001FF\r\n");
    const std::string pty = StartTarget({"--write-ms", "20"});
    auto cli = RunCli({"--port", pty, hex});
    ASSERT_TRUE(cli->WaitForOutput("Writing, please wait !"));
    std::this_thread::sleep_for(200ms);
    cli->Signal(SIGINT);
    EXPECT_EQ(Run(*cli), 130);
    EXPECT_NE(cli->Stdout().find("Cancel of writing !"), std::string::npos);
    EXPECT_EQ(cli->Stderr().find("Writing error !"), std::string::npos);
}

// Ctrl-C as the end command is answered, in the restart pulse that follows:
// the target holds its program, so the run ends as programmed.
TEST_F(CliRun, InterruptAfterTheEndCommandIsAnsweredEndsAsProgrammed) {
    const std::string dump = (dir_.Path() / "dump.hex").string();
    const std::string pty = StartTarget({"--dump", dump, "--exit-after-end"});
    auto cli = RunCli({"--port", pty, Example});
    ASSERT_TRUE(cli->WaitForOutput("yükleme tamam !")) << cli->Stdout() << cli->Stderr();
    cli->Signal(SIGINT);
    EXPECT_EQ(Run(*cli), 0) << cli->Stdout() << cli->Stderr();
    EXPECT_EQ(cli->Stdout().find("Cancel of writing !"), std::string::npos) << cli->Stdout();
    ASSERT_TRUE(target_->Wait(10s).has_value());
    EXPECT_TRUE(image::CompareProgrammed(image::ReadHexImage(Example), image::ReadHexImage(dump), false).empty());
}

// A 64 GiB file (sparse: one record, then zero bytes) takes a minute to
// count; the first Ctrl-C must end the run at once, with nothing sent.
TEST_F(CliRun, InterruptWhileAHugeFileIsCountedEndsTheRunAtOnce) {
    const std::string hex = dir_.Write("huge.hex", intel_hex::HexRecord(0, 0, {1, 2, 3, 4}));
    std::filesystem::resize_file(hex, std::uintmax_t{64} << 30);
    const std::string pty = StartTarget({"--log"});
    auto cli = RunCli({"--port", pty, hex});
    ASSERT_TRUE(cli->WaitForOutput("Writing, please wait !")) << cli->Stdout() << cli->Stderr();
    cli->Signal(SIGINT);
    const auto status = cli->Wait(10s);
    ASSERT_TRUE(status.has_value()) << "Ctrl-C did not end the count";
    EXPECT_EQ(*status, 130);
    EXPECT_NE(cli->Stdout().find("Cancel of writing !"), std::string::npos) << cli->Stdout();
    EXPECT_EQ(cli->Stderr().find("Hex dosya hatası !"), std::string::npos) << cli->Stderr();
    target_->Kill(SIGTERM);
    ASSERT_TRUE(target_->Wait(10s).has_value());
    EXPECT_EQ(target_->Stderr().find("write #"), std::string::npos) << target_->Stderr();
}

TEST_F(CliRun, ExitCodesForUsageFileAndPortErrors) {
    const std::string hex = dir_.Write("p.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    const std::string bad = dir_.Write("bad.hex", ":0400000001020304F2\r\n\r\n:00000001FF\r\n");
    const std::string noTty = (dir_.Path() / "no-such-tty").string();
    const std::string fifo = (dir_.Path() / "fifo.hex").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string cut = dir_.Write("cut.hex", ":0400000001020304\r\n:00000001FF\r\n");
    const std::string pipe = (dir_.Path() / "pipe.hex").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string stderrText;
    };
    for (const Case& c : {
             Case{{}, 2, "no HEX file given"},
             Case{{"--baud", "128000", hex}, 2, "unsupported baud rate"},
             Case{{"--frobnicate", hex}, 2, "unknown option"},
             Case{{"--search-timeout", "inf", hex}, 2, "from 0.1 to 86400"},
             Case{{"--search-timeout", "0.0001", hex}, 2, "from 0.1 to 86400"},
             // The program's message, then the device and the cause.
             Case{{"--port", noTty, hex}, 2, "seri port hatası !\n" + noTty + ": no such device\n"},
             Case{{"--port", "/dev/null", hex}, 2, "seri port hatası !\n/dev/null: not a serial device\n"},
             Case{{(dir_.Path() / "missing.hex").string()}, 3, "dosya bulunamadı !"},
             // Neither a folder nor a FIFO is read as the file (a FIFO would block).
             Case{{dir_.Path().string()}, 3, "dosya bulunamadı !"},
             Case{{fifo}, 3, "dosya bulunamadı !"},
             Case{{"--plan", bad}, 1, "Boş satır numarası 2 !"},
             Case{{"--plan", cut}, 1, "Satır numarası 1 bozuk kayıt !"},
             // No regular file: the run's own refusal, without waiting on a pipe.
             Case{{"--plan", pipe}, 3, "Korvane: File access denied."},
             Case{{"--plan", dir_.Path().string()}, 3, "Korvane: File access denied."},
             Case{{"--plan", (dir_.Path() / "nowhere" / "p.hex").string()}, 3, "Korvane: Invalid filename."},
             Case{{"--help"}, 0, ""},
         }) {
        auto cli = RunCli(c.args);
        EXPECT_EQ(Run(*cli), c.exitCode) << ::testing::PrintToString(c.args) << cli->Stderr();
        EXPECT_NE(cli->Stderr().find(c.stderrText), std::string::npos) << cli->Stderr();
    }
}

// With several ports the file is counted once before any run begins; Ctrl-C
// then ends the program with no port opened and no board reset.
TEST_F(CliRun, InterruptDuringTheSharedCountOpensNoPort) {
    const std::string hex = dir_.Write("huge.hex", intel_hex::HexRecord(0, 0, {1, 2, 3, 4}));
    std::filesystem::resize_file(hex, std::uintmax_t{64} << 30);
    const std::string first = StartTarget({"--log"});
    ChildProcess second(Target, {"--log"});
    const std::string other = second.ReadLine();
    ASSERT_FALSE(other.empty()) << second.Stderr();
    auto cli = RunCli({"--port", first, "--port", other, hex});
    // The count of 64 GiB takes a minute; nothing is printed while it lasts.
    std::this_thread::sleep_for(500ms);
    cli->Signal(SIGINT);
    const auto status = cli->Wait(10s);
    ASSERT_TRUE(status.has_value()) << "Ctrl-C did not end the count";
    EXPECT_EQ(*status, 130) << cli->Stdout() << cli->Stderr();
    EXPECT_EQ(cli->Stderr().find("Hex dosya hatası !"), std::string::npos) << cli->Stderr();
    for (ChildProcess* target : {target_.get(), &second}) {
        target->Kill(SIGTERM);
        ASSERT_TRUE(target->Wait(10s).has_value());
        EXPECT_EQ(target->Stderr().find("host opened the port"), std::string::npos) << target->Stderr();
    }
}

// Records the bootloader refuses are refused by the virtual target too, as
// E7 EE: the run fails there and never says "yükleme tamam !".
TEST_F(CliRun, RecordsTheBootloaderRefusesFailTheRun) {
    const std::string start = intel_hex::HexRecord(0, 0, {1, 2, 3, 4});
    for (const std::string& refused : {intel_hex::HexRecord(0x0100, 0, std::vector<std::uint8_t>(34, 0x01)),
                                       intel_hex::HexRecord(0x4400, 0, {0x11, 0x00})}) {
        const std::string hex = dir_.Write("p.hex", start + refused + ":00000001FF\r\n");
        const std::string pty = StartTarget({"--exit-after-end"});
        auto cli = RunCli({"--port", pty, "--eeprom", "--search-timeout", "2", hex});
        EXPECT_EQ(Run(*cli), 1) << refused << cli->Stdout() << cli->Stderr();
        EXPECT_NE(cli->Stdout().find("Wrong writing !"), std::string::npos) << cli->Stdout();
        EXPECT_EQ(cli->Stdout().find("yükleme tamam !"), std::string::npos) << cli->Stdout();
        target_->Kill(SIGTERM);
        ASSERT_TRUE(target_->Wait(10s).has_value());
    }
}

// --plan's verdict on records no frame can carry as they stand: the line,
// why, and that the run sends nothing.
TEST_F(CliRun, PlanRefusesOddAndMovedRecordsAsTheRunDoes) {
    struct Case {
        const char* text;
        std::string out;
        std::string err;
    };
    for (const Case& c : {
             Case{":0400000001020304F2\r\n:03420000AA00BB56\r\n:00000001FF\r\n",
                  "line 2: malformed (data record of an odd byte count",
                  "Satır numarası 2 tek sayıda bayt taşıyan kayıt !"},
             Case{":020011000102EA\r\n:00000001FF\r\n", "line 1: malformed (data record at an odd byte address",
                  "Satır numarası 1 tek bayt adresinde başlayan kayıt !"},
             Case{":020000040000FA\r\n:0400000001020304F2\r\n:020000040001F9\r\n:02000E00E43FCD\r\n:00000001FF\r\n",
                  "line 4: malformed (data record above byte address 0xFFFF: the file is for a chip with more memory "
                  "than the classic PIC16 (an enhanced mid-range PIC16 or a PIC18)): the run sends nothing",
                  "Satır numarası 4 64 KB sınırının üstüne düşen kayıt"},
         }) {
        auto cli = RunCli({"--plan", "--eeprom", dir_.Write("p.hex", c.text)});
        EXPECT_EQ(Run(*cli), 1) << c.text;
        EXPECT_NE(cli->Stdout().find(c.out), std::string::npos) << cli->Stdout();
        EXPECT_EQ(cli->Stdout().find("written"), std::string::npos) << cli->Stdout();
        EXPECT_NE(cli->Stderr().find(c.err), std::string::npos) << cli->Stderr();
    }
}

// A usage error is its line and where to read more, not the whole help
// after it.
TEST_F(CliRun, UsageErrorIsItsLineAndAPointerToTheHelp) {
    const std::string hex = dir_.Write("p.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    const std::string pointer = "Try 'korvane-cli --help' for the options.\n";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    for (const Case& c : {
             Case{{}, "korvane-cli: no HEX file given\n"},
             Case{{"--frobnicate", hex}, "korvane-cli: unknown option --frobnicate\n"},
             Case{{"--plan", "--chip", "16F1", hex}, "korvane-cli: unknown chip '16F1': the catalogue has "},
         }) {
        auto cli = RunCli(c.args);
        EXPECT_EQ(Run(*cli), 2) << ::testing::PrintToString(c.args);
        const std::string err = cli->Stderr();
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_TRUE(err.ends_with(pointer)) << err;
        EXPECT_TRUE(cli->Stdout().empty()) << cli->Stdout();
    }
}

// A file name holding a line end is refused as a usage error before the
// port is touched, whether it names a file or not.
TEST_F(CliRun, FileNameWithALineEndIsRefusedBeforeThePortIsTouched) {
    test::PtyPair target;  // the test plays the target
    for (const char* name : {"a\nb.hex", "a\rb.hex", "ab.hex\r\n"}) {
        const std::string hex = dir_.Write(name, ":0400000001020304F2\r\n:00000001FF\r\n");
        for (const std::vector<std::string>& args : {
                 std::vector<std::string>{"--port", target.SlavePath(), "--search-timeout", "1", hex},
                 std::vector<std::string>{"--plan", hex},
             }) {
            auto cli = RunCli(args);
            EXPECT_EQ(Run(*cli), 2) << ::testing::PrintToString(args) << cli->Stdout() << cli->Stderr();
            EXPECT_EQ(cli->Stderr().rfind("korvane-cli: the HEX file name holds a line end (LF or CR)\n", 0), 0u)
                << cli->Stderr();
            EXPECT_EQ(cli->Stdout(), "");
        }
    }
    EXPECT_TRUE(target.Read(1, 300ms).empty()) << "the port was used";
}

// A file the user may not read is refused before the port is touched, so
// the target is not reset into its bootloader for nothing. Root reads every
// file: run by root, the program runs as nobody.
TEST_F(CliRun, UnreadableFileIsRefusedBeforeThePortIsTouched) {
    test::PtyPair target;  // the test plays the target
    ASSERT_EQ(chmod(target.SlavePath().c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
    const std::string hex = dir_.Write("locked.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    ASSERT_EQ(chmod(hex.c_str(), 0), 0);

    std::vector<std::string> args{"--port", target.SlavePath(), "--search-timeout", "1", hex};
    const test::Command command = test::AsNobodyWhenRoot(KORVANE_SETPRIV, Cli, args);
    const auto cli = std::make_unique<ChildProcess>(command.program, command.args, dir_.Path().string());
    EXPECT_EQ(Run(*cli), 3) << cli->Stdout() << cli->Stderr();
    EXPECT_EQ(cli->Stderr(), "Korvane: File access denied.\n");
    EXPECT_TRUE(target.Read(1, 300ms).empty()) << "the port was used";
}

TEST_F(CliRun, HexErrorEndsAsWrongWriting) {
    const std::string bad = dir_.Write("bad.hex", ":0400000001020304F2\r\n\r\n:00000001FF\r\n");
    const std::string pty = StartTarget({});
    auto cli = RunCli({"--port", pty, bad});
    EXPECT_EQ(Run(*cli), 1);
    EXPECT_NE(cli->Stderr().find("Hex dosya hatası !\nBoş satır numarası 2 !"), std::string::npos) << cli->Stderr();
    EXPECT_NE(cli->Stderr().find("Writing error !"), std::string::npos);
}

// The target keeps its end of the terminal open between runs, so whatever
// a run leaves on the tty meets the next one; run as nobody too, whom a
// leftover exclusive flag would shut out.
TEST_F(CliRun, SecondRunAgainstTheSameTargetOpensThePort) {
    const std::string pty = StartTarget({});
    for (int run = 1; run <= 2; ++run) {
        auto cli = RunCli({"--port", pty, Example});
        EXPECT_EQ(Run(*cli), 0) << "run " << run << ": " << cli->Stderr();
        EXPECT_NE(cli->Stdout().find("yükleme tamam !"), std::string::npos) << "run " << run;
    }
}

// A run killed during its search (kill -9, as a second Ctrl-C ends it too)
// closes nothing itself, while the target keeps its end of the terminal
// open; the next run, by an ordinary user whom a tty left marked exclusive
// would shut out, still opens the port and searches. Run by root, the second
// run runs as nobody.
// Whether the run sends a search byte within the limit. Until it opens the
// terminal, the master end reads as hung up at once, so it is asked again.
bool SearchSeen(test::PtyPair& target, ChildProcess& cli, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!target.Read(1, 100ms).empty()) return true;
        if (!cli.Running()) return !target.Read(1, 100ms).empty();
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST_F(CliRun, RunKilledDuringTheSearchLeavesThePortFree) {
    test::PtyPair target;  // the test plays a target that never answers
    ASSERT_EQ(chmod(target.SlavePath().c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
    const std::string hex = dir_.Write("p.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    ASSERT_EQ(chmod(hex.c_str(), 0644), 0);
    const std::vector<std::string> args{"--port", target.SlavePath(), "--search-timeout", "30", hex};

    auto killed = RunCli(args);
    ASSERT_TRUE(SearchSeen(target, *killed, 10s)) << "no search began: " << killed->Stderr();
    killed->Kill(SIGKILL);

    const test::Command command = test::AsNobodyWhenRoot(KORVANE_SETPRIV, Cli, args);
    const auto next = std::make_unique<ChildProcess>(command.program, command.args, dir_.Path().string());
    EXPECT_TRUE(SearchSeen(target, *next, 10s)) << "the next run did not search: " << next->Stderr();
    next->Signal(SIGINT);
    EXPECT_TRUE(next->Wait(10s).has_value()) << "the next run did not end on Ctrl-C";
    EXPECT_EQ(next->Stderr().find("busy"), std::string::npos) << next->Stderr();
}

TEST_F(CliRun, DamagedFileSendsNothingAndIsNotReportedAsProgrammed) {
    // A record cut in the middle, as a build stopped half-way leaves it.
    const std::string cut = dir_.Write(
        "cut.hex", intel_hex::HexRecord(0, 0, {1, 2, 3, 4}) + intel_hex::HexRecord(16, 0, {5, 6, 7, 8}).substr(0, 15));
    const std::string dump = (dir_.Path() / "dump.hex").string();
    const std::string pty = StartTarget({"--dump", dump});
    auto cli = RunCli({"--port", pty, cut});
    EXPECT_EQ(Run(*cli), 1);
    EXPECT_NE(cli->Stderr().find("Hex dosya hatası !\nSatır numarası 2 bozuk kayıt !\nWriting error !"),
              std::string::npos)
        << cli->Stderr();
    EXPECT_NE(cli->Stdout().find("Wrong writing !"), std::string::npos);
    EXPECT_EQ(cli->Stdout().find("yükleme tamam !"), std::string::npos);
    EXPECT_EQ(cli->Stdout().find("50%"), std::string::npos) << "a record was handled:\n" << cli->Stdout();
    EXPECT_FALSE(std::filesystem::exists(dump)) << "the target got the end command";
}

// A file with a bad record goes to the target: the run must end with the HEX
// error before a single frame is sent, and never as programmed.
struct RefusedFile {
    const char* name;
    std::string (*text)();
    const char* box;  // on stderr, after the HEX error's first line
    friend std::ostream& operator<<(std::ostream& out, const RefusedFile& c) { return out << c.name; }
};

// The example with one digit of the third line's record type "00" changed,
// as a bad copy leaves it.
template <std::size_t Position, char Digit>
std::string ExampleWithDamagedType() {
    std::ifstream example(Example, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
    const std::size_t third = text.find(":08000800");
    if (third != std::string::npos) text[third + Position] = Digit;
    return text;
}

// Sixteen words from a byte address on: from 0x3FF0 (word 0x1FF8) the last
// eight are ID and configuration words; from 0x41F8 (word 0x20FC) the last
// twelve are EEPROM bytes.
std::string RecordAcross(std::uint16_t byteAddress) {
    std::vector<std::uint8_t> data(32);
    for (std::size_t i = 0; i < data.size(); i += 2) data[i] = static_cast<std::uint8_t>(i);
    return intel_hex::HexRecord(0, 0, {0x83, 0x16, 0x03, 0x13}) + intel_hex::HexRecord(byteAddress, 0, data) +
           intel_hex::EndRecord;
}

class RefusedFileRun : public CliRun, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFileRun, EndsWithTheHexErrorBeforeAnythingIsSent) {
    const std::string hex = dir_.Write("f.hex", GetParam().text());
    const std::string dump = (dir_.Path() / "dump.hex").string();
    const std::string pty = StartTarget({"--dump", dump, "--log"});

    auto cli = RunCli({"--port", pty, "--eeprom", hex});
    EXPECT_EQ(Run(*cli), 1) << cli->Stdout() << cli->Stderr();
    EXPECT_NE(cli->Stderr().find("Hex dosya hatası !\n" + std::string(GetParam().box) + "\nWriting error !"),
              std::string::npos)
        << cli->Stderr();
    EXPECT_EQ(cli->Stdout().find("yükleme tamam !"), std::string::npos) << cli->Stdout();
    target_->Kill(SIGTERM);
    ASSERT_TRUE(target_->Wait(10s).has_value());
    EXPECT_EQ(target_->Stderr().find("write #"), std::string::npos) << target_->Stderr();
    EXPECT_FALSE(std::filesystem::exists(dump)) << "the target got the end command";

    // --plan gives the same verdict.
    auto plan = RunCli({"--plan", "--eeprom", hex});
    EXPECT_EQ(Run(*plan), 1) << plan->Stdout();
    EXPECT_NE(plan->Stderr().find("Hex dosya hatası !\n" + std::string(GetParam().box)), std::string::npos)
        << plan->Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileRun,
    ::testing::Values(
        RefusedFile{"type_00_turned_end_record", ExampleWithDamagedType<8, '1'>, "Satır numarası 3 bozuk kayıt !"},
        RefusedFile{"type_00_turned_08", ExampleWithDamagedType<8, '8'>, "Satır numarası 3 bozuk kayıt !"},
        RefusedFile{"type_00_turned_10", ExampleWithDamagedType<7, '1'>, "Satır numarası 3 bozuk kayıt !"},
        RefusedFile{"program_into_config_words", [] { return RecordAcross(0x3FF0); },
                    "Satır numarası 2 program belleğinden yapılandırma alanına taşan kayıt !"},
        RefusedFile{"config_words_into_eeprom", [] { return RecordAcross(0x41F8); },
                    "Satır numarası 2 yapılandırma alanından EEPROM alanına taşan kayıt !"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliRun, PortNamesComeFromThePortsSection) {
    const std::string pty = StartTarget({"--exit-after-end"});
    dir_.Write("korvane.ini", "[Setup]\r\nPort=COM3\r\nSpeed=38400\r\n[Ports]\r\nCOM3=" + pty + "\r\n");
    auto cli = RunCli({Example});
    EXPECT_EQ(Run(*cli), 0) << cli->Stderr();
    EXPECT_NE(cli->Stdout().find("38400 baud, COM3 (" + pty + ")"), std::string::npos) << cli->Stdout();
}

TEST_F(CliRun, PlanTellsWhatARunWouldDo) {
    auto cli = RunCli({"--plan", "--eeprom", "--baud", "9600", Example});
    EXPECT_EQ(Run(*cli), 0);
    const std::string& out = cli->Stdout();
    EXPECT_NE(out.find("passed over (record type 04)"), std::string::npos) << out;
    EXPECT_NE(out.find("passed over (config word 0x2007)"), std::string::npos) << out;
    EXPECT_NE(out.find("written (EEPROM, word 0x2100, 16 bytes)"), std::string::npos) << out;
    EXPECT_NE(out.find("7 write frames"), std::string::npos) << out;
}

// Output into a pipe whose reader goes away early (`| head -n1`): the run
// goes on to its end without printing, and the exit status is the run's.
TEST_F(CliRun, OutputPipeClosedEarlyDoesNotStopTheRun) {
    std::mt19937 random(16);
    const std::string hex =
        dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random, 1024, 0x300, 0), 8));
    const std::string dump = (dir_.Path() / "dump.hex").string();
    const std::string pty = StartTarget({"--dump", dump, "--exit-after-end"});
    ChildProcess shell(
        "/bin/bash",
        {"-c", "\"$0\" \"$@\" | head -n1; exit \"${PIPESTATUS[0]}\"", Cli, "--port", pty, "--baud", "56000", hex},
        dir_.Path().string());
    ASSERT_EQ(Run(shell), 0) << shell.Stdout() << shell.Stderr();
    EXPECT_EQ(shell.Stdout(), hex + " at 56000 baud, " + pty + "\n");
    ASSERT_TRUE(target_->Wait(10s).has_value());
    const auto differences = image::CompareProgrammed(image::ReadHexImage(hex), image::ReadHexImage(dump), false);
    EXPECT_TRUE(differences.empty()) << differences.front();
}

struct ClosedStreams {
    const char* name;
    const char* redirections;  // as the shell writes them
    friend std::ostream& operator<<(std::ostream& out, const ClosedStreams& c) { return out << c.name; }
};

class ClosedStandardStreams : public CliRun, public ::testing::WithParamInterface<ClosedStreams> {};

// Started with standard streams closed, the program must not let the port
// take one of their numbers: what it prints would go down the serial line.
// The target (here the test, never answering) gets search bytes alone.
TEST_P(ClosedStandardStreams, OnlyTheProtocolReachesThePort) {
    test::PtyPair target;
    const std::string hex = dir_.Write("p.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    ChildProcess cli("/bin/sh",
                     {"-c", std::string("exec \"$0\" \"$@\" ") + GetParam().redirections, Cli, "--port",
                      target.SlavePath(), "--search-timeout", "1", hex},
                     dir_.Path().string());
    // Until the program closes the port, or at most this long.
    const std::vector<std::uint8_t> sent = target.Read(4096, 5s);
    EXPECT_EQ(Run(cli), 4);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), BOOT_SEARCH), static_cast<std::ptrdiff_t>(sent.size()))
        << ::testing::PrintToString(std::string(sent.begin(), sent.end()));
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStandardStreams,
                         ::testing::Values(ClosedStreams{"stdout", ">&-"}, ClosedStreams{"stderr", "2>&-"},
                                           ClosedStreams{"all_three", "<&- >&- 2>&-"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
