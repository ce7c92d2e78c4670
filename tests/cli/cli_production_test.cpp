// korvane-cli programming several korvane-targets at once over real
// pseudo-terminals: the log, the serial numbers, the JSON events and the
// exit status of the whole call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_target_fixture.h"
#include "tests/support/as_nobody.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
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

const std::string Python = KORVANE_PYTHON;

// Every line of the file must be a JSON object of the documented events;
// prints one summary line per "end" event, then the number of events.
constexpr const char* JsonCheck = R"(
import json, sys
def refuse(constant): raise ValueError("not JSON: " + constant)
count = 0
for line in open(sys.argv[1], encoding="utf-8", newline="\n").read().split("\n")[:-1]:
    event = json.loads(line, parse_constant=refuse)
    assert isinstance(event, dict), line
    kind = event["event"]
    assert isinstance(event["port"], str) and isinstance(event["time"], (int, float)) and event["time"] >= 0, line
    keys = set(event) - {"event", "port", "time"}
    expected = {"start": {"device", "file", "baud"}, "search": set(), "progress": {"percent"},
                "status": {"text"}, "message": {"text"},
                "end": {"outcome", "exit_status", "seconds", "records", "serial_number"}}[kind]
    assert keys == expected, line
    if kind == "progress": assert isinstance(event["percent"], int) and 0 <= event["percent"] <= 100, line
    if kind in ("status", "message"): assert isinstance(event["text"], str), line
    if kind == "end":
        print("end", event["port"], event["outcome"], event["exit_status"], event["serial_number"], event["records"])
    count += 1
print("events", count)
)";

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// The data records of a HEX text that a run with --eeprom sends: all but the
// configuration words.
std::size_t SentRecords(const std::string& hex) {
    std::size_t count = 0;
    for (const std::string& line : Split(hex, "\r\n")) {
        if (line.size() < 11 || line.substr(7, 2) != "00") continue;
        const unsigned address = std::stoul(line.substr(3, 4), nullptr, 16);
        if (address < 0x4000 || address >= 0x4200) ++count;
    }
    return count;
}

class CliProduction : public ::testing::Test {
protected:
    struct Board {
        std::unique_ptr<ChildProcess> target;
        std::string pty;
        std::string dump;
    };
    Board StartTarget(const std::string& name, std::vector<std::string> args) {
        Board board;
        board.dump = (dir_.Path() / (name + ".hex")).string();
        args.insert(args.end(), {"--dump", board.dump, "--baud", "56000"});
        board.target = std::make_unique<ChildProcess>(Target, args);
        board.pty = board.target->ReadLine();
        EXPECT_FALSE(board.pty.empty()) << board.target->Stderr();
        return board;
    }
    // The CSV lines by port, the header checked.
    std::map<std::string, std::vector<std::string>> LogLines(const std::string& log) {
        const std::vector<std::string> lines = Split(test::ReadBytes(log), "\r\n");
        EXPECT_EQ(lines.front(),
                  "time,port,device,adapter,file,sha256,eeprom,baud,serial_number,outcome,exit_status,seconds,records,"
                  "chip");
        EXPECT_EQ(lines.back(), "");
        std::map<std::string, std::vector<std::string>> byPort;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            const std::vector<std::string> fields = Split(lines[i], ",");
            // The chip column last, empty without a chip named.
            EXPECT_EQ(fields.size(), 14u) << lines[i];
            if (fields.size() == 14) {
                EXPECT_EQ(fields[13], "") << lines[i];
                byPort[fields[1]] = fields;
            }
        }
        EXPECT_EQ(byPort.size(), lines.size() - 2) << "a port logged twice";
        return byPort;
    }
    std::string Sha256Of(const std::string& path) {
        ChildProcess sum("/usr/bin/sha256sum", {path});
        EXPECT_EQ(sum.Wait(10s), 0);
        return sum.Stdout().substr(0, 64);
    }

    test::TempDir dir_;
    std::mt19937 random_{19};
};

// A file whose EEPROM records cover bytes 0..9: the number at 8..10 replaces
// two of the file's bytes and needs one added.
TEST_F(CliProduction, ThreeBoardsGetTheirImageAndNumbersAndALogLineEach) {
    const auto bytes = test::RandomPic16Bytes(random_, 600, 0x300, 10);
    const std::string text = intel_hex::HexText(bytes, 16);
    const std::string hex = dir_.Write("image.hex", text);
    const std::string counter = dir_.Write("next-serial.txt", "4660\n");  // 0x1234
    const std::string log = (dir_.Path() / "runs.csv").string();
    const std::string events = (dir_.Path() / "events.jsonl").string();

    std::vector<Board> boards;
    std::vector<std::string> args{"--baud",          "56000", "--eeprom",         "--log", log, "--json",
                                  "--serial-number", "8:3",   "--serial-counter", counter};
    for (const char* name : {"a", "b", "c"}) {
        boards.push_back(StartTarget(name, {"--exit-after-end"}));
        args.insert(args.end(), {"--port", boards.back().pty});
    }
    args.push_back(hex);
    ChildProcess cli(Cli, args, test::ChildOptions{dir_.Path().string(), {}, events, false});
    ASSERT_EQ(cli.Wait(60s), 0) << test::ReadBytes(events);

    // Every line of stdout is a JSON event.
    ChildProcess check(Python, {"-c", JsonCheck, events});
    ASSERT_EQ(check.Wait(30s), 0) << check.Stderr() << test::ReadBytes(events);
    const std::string summary = check.Stdout();
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 4) << summary;

    const auto logged = LogLines(log);
    ASSERT_EQ(logged.size(), 3u);
    const std::string sha256 = Sha256Of(hex);
    const std::size_t records = SentRecords(text) + 1;  // the number's added record
    std::set<std::uint64_t> numbers;
    for (Board& board : boards) {
        ASSERT_TRUE(board.target->Wait(10s).has_value());
        ASSERT_EQ(logged.count(board.pty), 1u) << board.pty;
        const std::vector<std::string>& f = logged.at(board.pty);
        EXPECT_EQ(f[2], board.pty);
        EXPECT_EQ(f[4], hex);
        EXPECT_EQ(f[5], sha256);
        EXPECT_EQ(f[6], "yes");
        EXPECT_EQ(f[7], "56000");
        EXPECT_EQ(f[9], "programmed");
        EXPECT_EQ(f[10], "0");
        EXPECT_EQ(f[12], std::to_string(records));
        const std::uint64_t number = std::stoull(f[8]);
        numbers.insert(number);
        EXPECT_NE(summary.find("end " + board.pty + " programmed 0 " + f[8] + " " + f[12] + "\n"), std::string::npos)
            << summary;

        // Word-exact: the file's image with the board's number in EEPROM bytes 8..10.
        image::PicImage expected = image::ReadHexImage(hex);
        for (unsigned i = 0; i < 3; ++i) expected.eeprom[8 + i] = static_cast<std::uint8_t>(number >> (8 * i));
        const auto differences = image::CompareProgrammed(expected, image::ReadHexImage(board.dump), true);
        EXPECT_TRUE(differences.empty()) << board.pty << ": " << differences.front();
    }
    EXPECT_EQ(numbers, (std::set<std::uint64_t>{4660, 4661, 4662}));
    EXPECT_EQ(test::ReadBytes(counter), "4663\n");
}

// A silent board takes no number; the others are programmed and the call
// ends with the silent one's exit status, which its log line records.
TEST_F(CliProduction, ASilentBoardFailsAloneAndItsLogLineSaysSo) {
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 200, 0, 4), 16));
    const std::string counter = (dir_.Path() / "next-serial.txt").string();
    const std::string log = (dir_.Path() / "runs.csv").string();
    Board a = StartTarget("a", {"--exit-after-end"});
    Board silent = StartTarget("silent", {"--silent"});
    Board c = StartTarget("c", {"--exit-after-end"});
    auto cli = ChildProcess(
        Cli,
        {"--port", a.pty, "--port", silent.pty, "--port", c.pty, "--eeprom", "--search-timeout", "1.5", "--log", log,
         "--json", "--serial-number", "0:2", "--serial-counter", counter, "--serial-start", "7", hex},
        dir_.Path().string());
    EXPECT_EQ(cli.Wait(60s), 4) << cli.Stdout() << cli.Stderr();
    EXPECT_EQ(cli.Stderr(), "");

    const auto logged = LogLines(log);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged.at(a.pty)[9], "programmed");
    EXPECT_EQ(logged.at(c.pty)[9], "programmed");
    const std::vector<std::string>& quiet = logged.at(silent.pty);
    EXPECT_EQ(quiet[9], "search-timed-out");
    EXPECT_EQ(quiet[10], "4");
    EXPECT_EQ(quiet[8], "") << "the silent board took a number";
    EXPECT_EQ(quiet[12], "0");
    EXPECT_EQ(std::set<std::string>({logged.at(a.pty)[8], logged.at(c.pty)[8]}), (std::set<std::string>{"7", "8"}));
    EXPECT_EQ(test::ReadBytes(counter), "9\n");
    EXPECT_NE(cli.Stdout().find("\"port\":\"" + silent.pty + "\",\"time\":"), std::string::npos);
    EXPECT_NE(cli.Stdout().find("\"outcome\":\"search-timed-out\",\"exit_status\":4"), std::string::npos)
        << cli.Stdout();
}

// Without --json and without a terminal: one line per port as it ends.
TEST_F(CliProduction, WithoutATerminalEachPortGetsOneLineAsItEnds) {
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 100, 0, 0), 16));
    Board a = StartTarget("a", {"--exit-after-end"});
    Board b = StartTarget("b", {"--exit-after-end"});
    ChildProcess cli(Cli, {"--port", a.pty, "--port", b.pty, "--port", "/dev/null", hex}, dir_.Path().string());
    EXPECT_EQ(cli.Wait(60s), 2) << cli.Stdout() << cli.Stderr();
    const std::vector<std::string> lines = Split(cli.Stdout(), "\n");
    ASSERT_EQ(lines.size(), 4u) << cli.Stdout();
    std::set<std::string> ends(lines.begin(), lines.end() - 1);
    EXPECT_EQ(ends.count("/dev/null: port-not-opened, exit status 2, 0.0 s, 0 records"), 1u) << cli.Stdout();
    for (const Board* board : {&a, &b}) {
        const auto line = std::find_if(ends.begin(), ends.end(), [&](const std::string& l) {
            return l.rfind(board->pty + ": programmed, exit status 0, ", 0) == 0;
        });
        EXPECT_NE(line, ends.end()) << cli.Stdout();
    }
    EXPECT_EQ(cli.Stderr(), "/dev/null: seri port hatası ! /dev/null: not a serial device\n");
}

// One port with --log: the output is the run's as ever, and a line is logged.
TEST_F(CliProduction, OnePortWithALogRunsAsBeforeAndLogsItsLine) {
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 100, 0, 0), 16));
    const std::string log = (dir_.Path() / "runs.csv").string();
    Board a = StartTarget("a", {"--exit-after-end"});
    ChildProcess cli(Cli, {"--port", a.pty, "--log", log, hex}, dir_.Path().string());
    EXPECT_EQ(cli.Wait(60s), 0) << cli.Stderr();
    EXPECT_EQ(cli.Stdout().rfind(hex + " at 19200 baud, " + a.pty + "\n0%\nReset\n", 0), 0u) << cli.Stdout();
    const auto logged = LogLines(log);
    ASSERT_EQ(logged.count(a.pty), 1u);
    EXPECT_EQ(logged.at(a.pty)[9], "programmed");
    EXPECT_EQ(logged.at(a.pty)[6], "no");
}

// A log or counter that can't be used stops the call before the port is
// touched: no target is reset for nothing, no number is spent.
TEST_F(CliProduction, UnusableLogOrCounterIsAUsageErrorBeforeAnythingIsSent) {
    test::PtyPair target;  // the test plays the target
    const std::string hex = dir_.Write("p.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    const std::string fifo = (dir_.Path() / "fifo.csv").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string garbage = dir_.Write("garbage.txt", "12 boards\n");
    const std::string full = dir_.Write("full.txt", "256\n");
    const std::string linked = dir_.Write("linked.txt", "17\n");
    ASSERT_EQ(link(linked.c_str(), (dir_.Path() / "second-name.txt").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    for (const Case& c : {
             Case{{"--log", fifo}, "--log " + fifo + ": not a regular file"},
             Case{{"--log", "/dev/null"}, "not a regular file"},
             // Two runs on one device would fight over it.
             Case{{"--port", target.SlavePath()}, ": that device is named twice"},
             Case{{"--log", dir_.Path().string()}, "not a regular file"},
             Case{{"--eeprom", "--serial-number", "0:1", "--serial-counter", garbage}, "holds no decimal number"},
             Case{{"--eeprom", "--serial-number", "0:1", "--serial-counter", full}, "past the largest number (255)"},
             Case{{"--eeprom", "--serial-number", "0:1", "--serial-counter", (dir_.Path() / "new.txt").string()},
                  "give --serial-start N"},
             Case{{"--serial-number", "0:1", "--serial-counter", full}, "it needs --eeprom"},
             Case{{"--eeprom", "--serial-number", "0:1", "--serial-counter", linked},
                  "serial counter " + linked + ": it has another name (a hard link)"},
             Case{{"--eeprom", "--serial-number", "255:2", "--serial-counter", full}, "inside the 256 EEPROM bytes"},
         }) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--port", target.SlavePath(), "--search-timeout", "1", hex});
        ChildProcess cli(Cli, args, dir_.Path().string());
        EXPECT_EQ(cli.Wait(20s), 2) << ::testing::PrintToString(args) << cli.Stderr();
        EXPECT_NE(cli.Stderr().find(c.error), std::string::npos) << cli.Stderr();
        EXPECT_EQ(cli.Stdout(), "");
    }
    EXPECT_EQ(test::ReadBytes(garbage), "12 boards\n");
    EXPECT_EQ(test::ReadBytes(full), "256\n");
    EXPECT_EQ(test::ReadBytes(linked), "17\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "new.txt"));
    EXPECT_TRUE(target.Read(1, 300ms).empty()) << "the port was used";
}

// The log is the production record: a line that can't be written (a full
// disk) makes a programmed port's exit status 3, and --json says so in a
// message event before the port's end. The disk is a 16 KiB tmpfs filled
// up where the test may mount one (as root), else the log is past a file
// size limit, which the kernel refuses the same way (EFBIG, not ENOSPC).
TEST_F(CliProduction, ALogLineThatCanNotBeWrittenFailsTheCall) {
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 60, 0, 0), 16));
    const std::filesystem::path disk = dir_.Path() / "disk";
    std::filesystem::create_directory(disk);
    const bool mounted =
        ::geteuid() == 0 &&
        std::system(("mount -t tmpfs -o size=16k korvane-test " + disk.string() + " 2>/dev/null").c_str()) == 0;
    struct Unmount {
        bool mounted;
        std::string path;
        ~Unmount() {
            if (mounted) {
                EXPECT_EQ(std::system(("umount " + path).c_str()), 0);
            }
        }
    } unmount{mounted, disk.string()};
    const std::string log = (disk / "runs.csv").string();
    {
        std::ofstream kept(log, std::ios::binary);
        // Whole pages, of which tmpfs gives no more; past the 1024 bytes
        // of the size limit too.
        kept << std::string(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) - 2, 'k') << "\r\n";
    }
    if (mounted) {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(512, 'f');
        while (filler.write(block.data(), block.size()) && filler.flush()) {}
    }
    // Run by a shell that sets the limit (in 512 or 1024 byte blocks), the
    // signal for going past it ignored, as a full disk gives none->
    auto command = [&](std::vector<std::string> args) {
        if (mounted) return std::make_unique<ChildProcess>(Cli, args, dir_.Path().string());
        args.insert(args.begin(), {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$@\"", "sh", Cli});
        return std::make_unique<ChildProcess>("/bin/sh", args, dir_.Path().string());
    };
    const std::string before = test::ReadBytes(log);

    Board a = StartTarget("a", {"--exit-after-end"});
    Board b = StartTarget("b", {"--exit-after-end"});
    const auto json = command({"--port", a.pty, "--port", b.pty, "--json", "--log", log, hex});
    EXPECT_EQ(json->Wait(60s), 3) << json->Stdout() << json->Stderr();
    for (const Board* board : {&a, &b}) {
        const std::string port = "\"port\":" + std::string("\"") + board->pty + "\"";
        const std::size_t message = json->Stdout().find("{\"event\":\"message\"," + port);
        const std::size_t end = json->Stdout().find("{\"event\":\"end\"," + port);
        ASSERT_NE(message, std::string::npos) << json->Stdout();
        ASSERT_NE(end, std::string::npos) << json->Stdout();
        EXPECT_LT(message, end);
        EXPECT_NE(json->Stdout().find("the line for " + board->pty + " could not be written to --log " + log, message),
                  std::string::npos)
            << json->Stdout();
        EXPECT_NE(json->Stdout().find("\"outcome\":\"programmed\",\"exit_status\":3", end), std::string::npos)
            << json->Stdout();
    }
    EXPECT_EQ(test::ReadBytes(log), before);

    Board c = StartTarget("c", {"--exit-after-end"});
    const auto one = command({"--port", c.pty, "--log", log, hex});
    EXPECT_EQ(one->Wait(60s), 3) << one->Stdout() << one->Stderr();
    EXPECT_NE(one->Stderr().find("the line for " + c.pty + " could not be written to --log " + log), std::string::npos)
        << one->Stderr();
    EXPECT_NE(one->Stdout().find("yükleme tamam !"), std::string::npos) << one->Stdout();
    EXPECT_EQ(test::ReadBytes(log), before);
}

// A log another program holds locked (here the test, with flock) makes the
// line wait a bounded time, with a message, and then fails the call as a
// line that can't be written does: the board is programmed, the call ends.
TEST_F(CliProduction, ALogLockedByAnotherProgramIsWaitedForABoundedTime) {
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 60, 0, 0), 16));
    const std::string log = dir_.Write("runs.csv", "kept\r\n");
    const int holder = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    Board a = StartTarget("a", {"--exit-after-end"});
    ChildProcess cli(Cli, {"--port", a.pty, "--log", log, hex}, dir_.Path().string());
    const auto started = std::chrono::steady_clock::now();
    const std::optional<int> status = cli.Wait(40s);
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(holder);
    if (!status) cli.End();
    EXPECT_EQ(status, 3) << cli.Stdout() << cli.Stderr();
    EXPECT_GE(waited, 9s);
    EXPECT_NE(cli.Stdout().find("yükleme tamam !"), std::string::npos) << cli.Stdout();
    EXPECT_NE(
        cli.Stderr().find("korvane-cli: --log " + log + ": another program holds it locked; waiting up to 10 s\n"),
        std::string::npos)
        << cli.Stderr();
    EXPECT_NE(cli.Stderr().find("the line for " + a.pty + " could not be written to --log " + log +
                                ": another program held it locked for 10 s"),
              std::string::npos)
        << cli.Stderr();
    EXPECT_EQ(test::ReadBytes(log), "kept\r\n");
}

// Two options naming one file would corrupt it or lose lines without a word
// (a log line appended to the counter is dropped at its next replacement; a
// line appended to the HEX file breaks the runs that still read it). The
// same file under any of its names is a usage error before anything is
// opened.
TEST_F(CliProduction, TwoOptionsNamingOneFileAreAUsageError) {
    test::PtyPair target;  // the test plays the target
    const std::string hexText = ":0400000001020304F2\r\n:00000001FF\r\n";
    const std::string hex = dir_.Write("p.hex", hexText);
    const std::string counter = dir_.Write("next.txt", "41\n");
    std::filesystem::create_symlink(counter, dir_.Path() / "counter-link.txt");
    std::filesystem::create_hard_link(hex, dir_.Path() / "p-too.hex");
    const std::string dir = dir_.Path().string();
    const std::vector<std::string> serial{"--eeprom", "--serial-number", "0:1", "--serial-counter"};
    auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        std::vector<std::string> args;  // the HEX file is p.hex
        std::string error;
    };
    for (const Case& c : {
             Case{with(serial, {counter, "--log", counter}), "--log and --serial-counter name the same file"},
             Case{with(serial, {counter, "--log", dir + "/counter-link.txt"}),
                  "--log and --serial-counter name the same file"},
             Case{{"--log", hex}, "--log and the HEX file name the same file"},
             Case{{"--log", dir + "/p-too.hex"}, "--log and the HEX file name the same file"},
             Case{{"--log", "./p.hex"}, "--log and the HEX file name the same file"},
             Case{with(serial, {dir + "/p-too.hex"}), "--serial-counter and the HEX file name the same file"},
             // Neither is there yet: the names decide.
             Case{with(serial, {"new.txt", "--serial-start", "1", "--log", dir + "/sub/../new.txt"}),
                  "--log and --serial-counter name the same file"},
         }) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--port", target.SlavePath(), "--search-timeout", "1", "p.hex"});
        std::filesystem::create_directory(dir_.Path() / "sub");
        ChildProcess cli(Cli, args, dir);
        EXPECT_EQ(cli.Wait(20s), 2) << ::testing::PrintToString(args) << cli.Stderr();
        EXPECT_NE(cli.Stderr().find("korvane-cli: " + c.error), std::string::npos) << cli.Stderr();
        EXPECT_EQ(cli.Stdout(), "");
    }
    EXPECT_EQ(test::ReadBytes(hex), hexText);
    EXPECT_EQ(test::ReadBytes(counter), "41\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "new.txt"));
    EXPECT_TRUE(target.Read(1, 300ms).empty()) << "the port was used";
}

// A log or a counter the user may not write is refused before the port is
// touched, and left as it was. Root writes every file: run by root, the
// program runs as nobody.
TEST_F(CliProduction, ALogOrCounterTheUserMayNotWriteIsRefusedBeforeAnythingIsSent) {
    test::PtyPair target;  // the test plays the target
    ASSERT_EQ(chmod(target.SlavePath().c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
    const std::string hex = dir_.Write("p.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    const std::string log = dir_.Write("runs.csv", "kept\r\n");
    const std::string counter = dir_.Write("next-serial.txt", "41\n");
    ASSERT_EQ(chmod(log.c_str(), 0444), 0);
    ASSERT_EQ(chmod(counter.c_str(), 0444), 0);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    for (const Case& c : {
             Case{{"--log", log}, "korvane-cli: --log " + log + ": Permission denied\n"},
             Case{{"--eeprom", "--serial-number", "0:1", "--serial-counter", counter},
                  "serial counter " + counter + ": "},
         }) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--port", target.SlavePath(), "--search-timeout", "1", hex});
        const test::Command command = test::AsNobodyWhenRoot(KORVANE_SETPRIV, Cli, args);
        ChildProcess cli(command.program, command.args, dir_.Path().string());
        EXPECT_EQ(cli.Wait(20s), 2) << ::testing::PrintToString(args) << cli.Stderr();
        EXPECT_NE(cli.Stderr().find(c.error), std::string::npos) << cli.Stderr();
        EXPECT_EQ(cli.Stdout(), "");
    }
    EXPECT_EQ(test::ReadBytes(log), "kept\r\n");
    EXPECT_EQ(test::ReadBytes(counter), "41\n");
    EXPECT_TRUE(target.Read(1, 300ms).empty()) << "the port was used";
}

// Ctrl-C reaches every port's run: both searches end, cancelled.
TEST_F(CliProduction, InterruptCancelsEveryPort) {
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 50, 0, 0), 16));
    Board a = StartTarget("a", {"--silent"});
    Board b = StartTarget("b", {"--silent"});
    ChildProcess cli(Cli, {"--port", a.pty, "--port", b.pty, "--json", hex}, dir_.Path().string());
    const std::string searching = "\"event\":\"search\"";
    ASSERT_TRUE(cli.WaitForOutput(searching)) << cli.Stdout();
    std::this_thread::sleep_for(300ms);
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(20s), 130) << cli.Stdout() << cli.Stderr();
    for (const Board* board : {&a, &b}) {
        EXPECT_NE(cli.Stdout().find("\"event\":\"end\",\"port\":\"" + board->pty), std::string::npos) << cli.Stdout();
    }
    const std::string& out = cli.Stdout();
    std::size_t cancelled = 0;
    for (std::size_t at = 0;
         (at = out.find("\"outcome\":\"search-cancelled\",\"exit_status\":130", at)) != std::string::npos; ++at)
        ++cancelled;
    EXPECT_EQ(cancelled, 2u) << out;
}

// On a terminal: a live line per port, redrawn in place, then the table.
TEST_F(CliProduction, OnATerminalLiveLinesThenTheTable) {
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 100, 0, 0), 16));
    Board a = StartTarget("a", {"--exit-after-end"});
    Board b = StartTarget("b", {"--exit-after-end"});
    // script(1) gives korvane-cli a terminal as its stdout.
    const std::string command = "'" + Cli + "' --port " + a.pty + " --port " + b.pty + " '" + hex + "'";
    ChildProcess cli("/usr/bin/script", {"-qec", command, "/dev/null"}, dir_.Path().string());
    ASSERT_EQ(cli.Wait(60s), 0) << cli.Stdout() << cli.Stderr();
    const std::string& out = cli.Stdout();
    EXPECT_NE(out.find("\x1b[2A"), std::string::npos) << "no redraw";
    EXPECT_NE(out.find("\r\x1b[2K" + a.pty), std::string::npos) << out;
    EXPECT_NE(out.find("yükleme tamam !"), std::string::npos) << out;
    const std::size_t table = out.find("outcome            seconds  records");
    ASSERT_NE(table, std::string::npos) << out;
    // The port column is as wide as the longest name (/dev/pts/8 beside /dev/pts/20).
    for (const Board* board : {&a, &b}) {
        const std::size_t row = out.find("\n" + board->pty + " ", table);
        ASSERT_NE(row, std::string::npos) << out;
        const std::size_t outcome = out.find_first_not_of(' ', row + 1 + board->pty.size());
        EXPECT_EQ(out.compare(outcome, 10, "programmed"), 0) << out;
    }
}

// The live lines fit the terminal's width, so none wraps and the redraw
// finds each where it was.
TEST_F(CliProduction, LiveLinesFitTheTerminalsWidth) {
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 40, 0, 0), 16));
    Board a = StartTarget("a", {"--exit-after-end"});
    Board b = StartTarget("b", {"--exit-after-end"});
    constexpr std::size_t Width = 48;
    const std::string command = "stty cols " + std::to_string(Width) + " && exec '" + Cli + "' --port " + a.pty +
                                " --port " + b.pty + " '" + hex + "'";
    ChildProcess cli("/usr/bin/script", {"-qec", command, "/dev/null"}, dir_.Path().string());
    ASSERT_EQ(cli.Wait(60s), 0) << cli.Stdout() << cli.Stderr();
    const std::string& out = cli.Stdout();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = out.find("\r\x1b[2K", at)) != std::string::npos; ++lines) {
        at += 5;
        const std::string line = out.substr(at, out.find_first_of("\r\n", at) - at);
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LT(static_cast<std::size_t>(columns), Width) << "'" << line << "'";
    }
    EXPECT_GE(lines, 4u) << out;
}

// The board fails on the very record that carries its number: the number is
// spent all the same, and the next board gets the one after it.
TEST_F(CliProduction, ANumberWhoseRecordWentOutIsNeverHandedOutAgain) {
    const std::string text = intel_hex::HexText(test::RandomPic16Bytes(random_, 64, 0, 0), 16);
    const std::string hex = dir_.Write("image.hex", text);
    const std::string counter = dir_.Write("next-serial.txt", "41\n");
    const std::string log = (dir_.Path() / "runs.csv").string();
    const std::string numberRecord = std::to_string(SentRecords(text) + 1);
    Board failing = StartTarget("failing", {"--fail-at-record", numberRecord});
    ChildProcess first(
        Cli,
        {"--port", failing.pty, "--eeprom", "--log", log, "--serial-number", "4:2", "--serial-counter", counter, hex},
        dir_.Path().string());
    EXPECT_EQ(first.Wait(60s), 1) << first.Stdout() << first.Stderr();
    EXPECT_EQ(test::ReadBytes(counter), "42\n");
    Board next = StartTarget("next", {"--exit-after-end"});
    ChildProcess second(
        Cli, {"--port", next.pty, "--eeprom", "--log", log, "--serial-number", "4:2", "--serial-counter", counter, hex},
        dir_.Path().string());
    EXPECT_EQ(second.Wait(60s), 0) << second.Stdout() << second.Stderr();
    EXPECT_EQ(test::ReadBytes(counter), "43\n");
    const auto logged = LogLines(log);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged.at(failing.pty)[8], "41");
    EXPECT_EQ(logged.at(failing.pty)[9], "failed");
    EXPECT_EQ(logged.at(failing.pty)[12], std::to_string(SentRecords(text)));
    EXPECT_EQ(logged.at(next.pty)[8], "42");
}

// The file rebuilt after it was hashed, while the target is reset: the run
// sends the new file, so the old file's sha256 must not be logged for it.
TEST_F(CliProduction, AFileChangedAfterItWasHashedIsLoggedWithoutASha256) {
    const std::string hex = dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 64, 0, 0), 16));
    const std::string log = (dir_.Path() / "runs.csv").string();
    Board a = StartTarget("a", {"--exit-after-end"});
    ChildProcess cli(Cli, {"--port", a.pty, "--log", log, hex}, dir_.Path().string());
    ASSERT_TRUE(cli.WaitForOutput("Reset\n")) << cli.Stdout() << cli.Stderr();
    dir_.Write("image.hex", intel_hex::HexText(test::RandomPic16Bytes(random_, 64, 0, 0), 16));
    EXPECT_EQ(cli.Wait(60s), 0) << cli.Stdout() << cli.Stderr();
    EXPECT_NE(cli.Stderr().find("changed during the call: its log line has no sha256"), std::string::npos)
        << cli.Stderr();
    const auto logged = LogLines(log);
    ASSERT_EQ(logged.count(a.pty), 1u);
    EXPECT_EQ(logged.at(a.pty)[5], "");
    EXPECT_EQ(logged.at(a.pty)[9], "programmed");
}

}  // namespace
