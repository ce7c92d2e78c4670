// The pieces of production runs on their own: SHA-256, the CSV log, the
// serial number's records and its counter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hexfile/hex_record.h"
#include "production/file_digest.h"
#include "production/run_log.h"
#include "production/serial_counter.h"
#include "production/serial_number_records.h"
#include "production/sha256.h"
#include "tests/support/file_bytes.h"
#include "tests/support/open_watch.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

using namespace korvane;
using namespace korvane::production;

namespace {

// FIPS 180-2 appendix B and the NIST example values.
TEST(Sha256, GivesTheStandardsTestVectors) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(
        Sha256Hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsm"
                  "nopqrstnopqrstu"),
        "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    // A million 'a', given in pieces that straddle the blocks.
    Sha256 million;
    const std::string piece(997, 'a');
    std::size_t given = 0;
    for (; given + piece.size() <= 1000000; given += piece.size()) million.Add(piece);
    million.Add(std::string(1000000 - given, 'a'));
    EXPECT_EQ(million.FinishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // 55 and 56 bytes: the length does or doesn't fit the last block.
    EXPECT_EQ(Sha256Hex(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    EXPECT_EQ(Sha256Hex(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
}

// The log's fingerprint of the HEX file; nothing for a FIFO (without a
// writer a plain open would wait), a device (not even opened: a serial port
// would raise its lines), a folder or a missing file.
TEST(FileSha256, HashesARegularFileAndRefusesTheRest) {
    test::TempDir dir;
    test::PtyPair pty;
    const test::OpenWatch watch(pty.SlavePath());
    ASSERT_TRUE(watch.Watching());
    EXPECT_EQ(FileSha256(pty.SlavePath()), std::nullopt);
    EXPECT_FALSE(watch.SawOpen()) << "the device was opened";
    EXPECT_EQ(FileSha256(dir.Write("abc.hex", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string fifo = (dir.Path() / "fifo.hex").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {fifo, std::string("/dev/null"), dir.Path().string(), (dir.Path() / "no-such.hex").string()})
        EXPECT_EQ(FileSha256(path), std::nullopt) << path;
}

TEST(RunLog, QuotesOnlyTheFieldsThatNeedIt) {
    EXPECT_EQ(CsvField("COM3"), "COM3");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(CsvField("cr\r"), "\"cr\r\"");
    // Any other control character, such as an adapter's strings may hold, is
    // escaped: a terminal that shows the log obeys none.
    EXPECT_EQ(CsvField("FT\x1b]0;x\x07,\r\n\x1b[2J"), "\"FT\\x1b]0;x\\x07,\r\n\\x1b[2J\"");
    RunLogEntry entry;
    entry.time = "2027-01-01T00:00:00+00:00";
    entry.port = "/dev/ttyUSB0";
    entry.file = "/tmp/a,b.hex";
    entry.eeprom = true;
    entry.baud = "56000";
    entry.serialNumber = 42;
    entry.outcome = "programmed";
    entry.seconds = 1.5;
    entry.records = 7;
    EXPECT_EQ(CsvLine(entry),
              "2027-01-01T00:00:00+00:00,/dev/ttyUSB0,,,\"/tmp/a,b.hex\",,yes,56000,42,programmed,0,1.500,7,\r\n");
    entry.chip = "16F887";
    EXPECT_EQ(
        CsvLine(entry),
        "2027-01-01T00:00:00+00:00,/dev/ttyUSB0,,,\"/tmp/a,b.hex\",,yes,56000,42,programmed,0,1.500,7,16F887\r\n");
    // For a log begun without the column.
    EXPECT_EQ(CsvLine(entry, false),
              "2027-01-01T00:00:00+00:00,/dev/ttyUSB0,,,\"/tmp/a,b.hex\",,yes,56000,42,programmed,0,1.500,7\r\n");
    entry.serialNumber.reset();
    EXPECT_NE(CsvLine(entry).find(",56000,,programmed,"), std::string::npos);
}

TEST(RunLog, TimeIsIso8601WithTheOffset) {
    const std::string time = LocalTimeIso8601(std::chrono::system_clock::now());
    ASSERT_EQ(time.size(), 25u) << time;
    EXPECT_EQ(time[10], 'T');
    EXPECT_TRUE(time[19] == '+' || time[19] == '-') << time;
    EXPECT_EQ(time[22], ':') << time;
}

TEST(RunLog, WritesTheHeaderOnceAndAppendsALinePerCall) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "runs.csv").string();
    for (const char* line : {"a\r\n", "b\r\n"}) {
        std::string error;
        auto log = RunLog::Open(path, error);
        ASSERT_TRUE(log) << error;
        EXPECT_TRUE(log->Append(line));
    }
    EXPECT_EQ(test::ReadBytes(path), std::string(RunLogHeader) + "a\r\nb\r\n");
    // An empty file gets the header too.
    const std::string empty = dir.Write("empty.csv", "");
    std::string error;
    auto log = RunLog::Open(empty, error);
    ASSERT_TRUE(log);
    log->Append("c\r\n");
    EXPECT_EQ(test::ReadBytes(empty), std::string(RunLogHeader) + "c\r\n");
}

// A log an earlier version began, without the chip column, keeps its lines
// of one shape; a new or empty one, or one begun with the column, has it.
TEST(RunLog, ALogBegunWithoutTheChipColumnGetsLinesWithoutIt) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        bool chipColumn;
    };
    for (const Case& c : {Case{"old", std::string(RunLogHeaderWithoutChip) + "a\r\n", false},
                          Case{"new", std::string(RunLogHeader) + "a\r\n", true}, Case{"empty", "", true},
                          Case{"other", "x\r\n", true}}) {
        const std::string path = dir.Write(std::string(c.name) + ".csv", c.content);
        std::string error;
        auto log = RunLog::Open(path, error);
        ASSERT_TRUE(log) << error;
        EXPECT_EQ(log->ChipColumn(), c.chipColumn) << c.name;
    }
    std::string error;
    auto log = RunLog::Open((dir.Path() / "none.csv").string(), error);
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->ChipColumn());
}

// A log that may be appended to but not read (mode 0200) is still used: the
// look for the header it began with is made through a descriptor of its
// own, and one that can't be read is taken to have the chip column. Run as
// nobody too, whom the mode concerns.
TEST(RunLog, AWriteOnlyLogIsStillAppendedTo) {
    test::TempDir dir;
    const std::string path = dir.Write("runs.csv", std::string(RunLogHeaderWithoutChip));
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    std::string error;
    auto log = RunLog::Open(path, error);
    ASSERT_TRUE(log) << error;
    EXPECT_EQ(log->ChipColumn(), ::geteuid() != 0) << "only root reads it";
    EXPECT_TRUE(log->Append("a\r\n"));
    log.reset();
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(test::ReadBytes(path), std::string(RunLogHeaderWithoutChip) + "a\r\n");
}

// A log another holder keeps locked: the line waits the limit, says so once,
// and is not written; once the lock is gone it is.
TEST(RunLog, WaitsForALockedFileABoundedTime) {
    test::TempDir dir;
    const std::string path = dir.Write("runs.csv", "kept\r\n");
    std::string error;
    auto log = RunLog::Open(path, error);
    ASSERT_TRUE(log) << error;
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::vector<std::string> notices;
    std::string why;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(log->Append(
        "a\r\n", {std::chrono::milliseconds(300), [&](const std::string& text) { notices.push_back(text); }}, why));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(notices,
              std::vector<std::string>{"--log " + path + ": another program holds it locked; waiting up to 0.3 s"});
    EXPECT_EQ(why, "another program held it locked for 0.3 s");
    EXPECT_EQ(test::ReadBytes(path), "kept\r\n");
    ::close(holder);
    notices.clear();
    EXPECT_TRUE(log->Append(
        "b\r\n", {std::chrono::milliseconds(300), [&](const std::string& text) { notices.push_back(text); }}, why));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(test::ReadBytes(path), "kept\r\nb\r\n");
}

// A FIFO without a reader would block a plain open; a device or a folder is
// no log either. Each is refused without waiting.
TEST(RunLog, RefusesAnythingButARegularFile) {
    test::TempDir dir;
    const std::string fifo = (dir.Path() / "fifo.csv").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir.Path() / "link.csv");
    for (const std::string& path : {fifo, (dir.Path() / "link.csv").string(), std::string("/dev/null"),
                                    dir.Path().string(), (dir.Path() / "no" / "such.csv").string()}) {
        std::string error;
        EXPECT_FALSE(RunLog::Open(path, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

// The log is reached as korvane.ini is: through the user's own links only.
// A link someone else planted in a shared folder (here given to nobody by
// root) could send the line into any file the user may write; a link that
// leads nowhere would create a file wherever its author chose.
TEST(RunLog, FollowsOnlyTheUsersOwnLinksIntoARegularFile) {
    test::TempDir dir;
    const std::string real = dir.Write("real.csv", "");
    const std::string mine = (dir.Path() / "mine.csv").string();
    std::filesystem::create_symlink(real, mine);
    {
        std::string error;
        auto log = RunLog::Open(mine, error);
        ASSERT_TRUE(log) << error;
        EXPECT_TRUE(log->Append("a\r\n"));
    }
    EXPECT_EQ(test::ReadBytes(real), std::string(RunLogHeader) + "a\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(mine));

    const std::string dangling = (dir.Path() / "dangling.csv").string();
    std::filesystem::create_symlink(dir.Path() / "made-here.csv", dangling);
    std::string error;
    EXPECT_FALSE(RunLog::Open(dangling, error));
    EXPECT_NE(error.find(dangling + ": not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "made-here.csv"));

    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    const std::string secret = dir.Write("secret", "kept\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string planted = (dir.Path() / "planted.csv").string();
    std::filesystem::create_symlink(secret, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(RunLog::Open(planted, error));
    EXPECT_NE(error.find(planted + ": not a regular file"), std::string::npos) << error;
    EXPECT_EQ(test::ReadBytes(secret), "kept\n");
}

// EEPROM byte k is the low byte of word 0x2100 + k, at HEX byte address
// 0x4200 + 2k.
TEST(SerialNumberRecords, ReplacesTheFilesBytesAndAddsTheRest) {
    const SerialNumberPlace place{2, 4};
    std::vector<bool> covered(4, false);
    // EEPROM bytes 0..2: bytes 2 is the number's first.
    const std::string record = ":0642000011002200330052";
    ASSERT_EQ(ClassifyLine(record), LineKind::Data);
    const std::string patched = WithSerialNumber(record, place, 0x0A0B0C0D, covered);
    EXPECT_EQ(patched, ":06420000110022000D0078");
    EXPECT_EQ(ClassifyLine(patched), LineKind::Data) << "the checksum must still hold";
    EXPECT_EQ(covered, (std::vector<bool>{true, false, false, false}));
    // A program record and an EEPROM record beside the number stay as they are.
    EXPECT_EQ(WithSerialNumber(":04001000831603133D", place, 1, covered), ":04001000831603133D");
    EXPECT_EQ(WithSerialNumber(":02420C0055005B", place, 1, covered), ":02420C0055005B");

    const std::vector<std::string> added = SerialNumberRecordsFor(place, 0x0A0B0C0D, covered);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], ":064206000C000B000A0091");
    EXPECT_EQ(ClassifyLine(added[0]), LineKind::Data);
    // Gaps make a record each.
    EXPECT_EQ(SerialNumberRecordsFor({0, 3}, 0x030201, {false, true, false}),
              (std::vector<std::string>{":024200000100BB", ":024204000300B5"}));
}

// A frame carries N / 2 whole words: the last byte of an odd count is never
// sent, so the number's byte there is no more covered than if it were absent.
TEST(SerialNumberRecords, ABytePastTheLastWholeWordIsNotCovered) {
    std::vector<bool> covered(2, false);
    const std::string patched = WithSerialNumber(":03420000AA00BB56", {0, 2}, 1000, covered);
    EXPECT_EQ(patched.substr(0, 15), ":03420000E800BB");
    EXPECT_EQ(covered, (std::vector<bool>{true, false}));
    EXPECT_EQ(SerialNumberRecordsFor({0, 2}, 1000, covered), (std::vector<std::string>{":024202000300B7"}));
}

TEST(SerialNumberRecords, TakesTheNumberOnlyForARecordThatCarriesIt) {
    int taken = 0;
    SerialNumberRecords numbered({0, 2}, [&taken] { return static_cast<std::uint64_t>(++taken + 99); });
    EXPECT_EQ(numbered.BeforeSending(":04001000831603133D"), ":04001000831603133D");
    EXPECT_FALSE(numbered.Number());
    EXPECT_EQ(taken, 0);
    // The file's record covers byte 0, the added one byte 1; one number for both.
    EXPECT_EQ(numbered.BeforeSending(":02420000550067"), ":02420000640058");
    EXPECT_EQ(numbered.AfterLastRecord(), (std::vector<std::string>{":024202000000BA"}));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(numbered.Number(), 100u);
}

class Counter : public ::testing::Test {
protected:
    test::TempDir dir_;
    std::string path_ = (dir_.Path() / "next.txt").string();
};

TEST_F(Counter, StartsANewFileAtTheStartNumberAndAdvances) {
    SerialCounter refused(path_, 0xFFFF, std::nullopt);
    EXPECT_NE(refused.Problem().find("--serial-start"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path_));

    SerialCounter counter(path_, 0xFFFF, 500);
    EXPECT_EQ(counter.Problem(), "");
    EXPECT_EQ(std::get<std::uint64_t>(counter.Take()), 500u);
    EXPECT_EQ(std::get<std::uint64_t>(counter.Take()), 501u);
    EXPECT_EQ(test::ReadBytes(path_), "502\n");
    // A file that holds a number wins over the start number.
    SerialCounter again(path_, 0xFFFF, 7);
    EXPECT_EQ(std::get<std::uint64_t>(again.Take()), 502u);
}

TEST_F(Counter, RefusesGarbageAndAFullCounterAndLeavesTheFile) {
    for (const std::string& content :
         {std::string("12a\n"), std::string("-3\n"), std::string(" 5"), std::string("5\n\n"),
          std::string("99999999999999999999"), std::string("\x01\x02", 2)}) {
        dir_.Write("next.txt", content);
        SerialCounter counter(path_, 0xFFFFFFFF, 1);
        EXPECT_NE(counter.Problem().find("holds no decimal number"), std::string::npos) << content;
        EXPECT_TRUE(std::holds_alternative<std::string>(counter.Take()));
        EXPECT_EQ(test::ReadBytes(path_), content);
    }
    // 255 is the last number of one byte; 256 is refused, never wrapped to 0.
    dir_.Write("next.txt", "255\r\n");
    SerialCounter oneByte(path_, 255, std::nullopt);
    EXPECT_EQ(std::get<std::uint64_t>(oneByte.Take()), 255u);
    EXPECT_EQ(test::ReadBytes(path_), "256\n");
    EXPECT_NE(oneByte.Problem().find("past the largest number (255)"), std::string::npos) << oneByte.Problem();
    EXPECT_TRUE(std::holds_alternative<std::string>(oneByte.Take()));
    EXPECT_EQ(test::ReadBytes(path_), "256\n");
}

// Counters of their own on one file, as separate processes have them: the
// lock hands every number out once.
TEST_F(Counter, CountersOnOneFileNeverHandOutANumberTwice) {
    dir_.Write("next.txt", "1000\n");
    constexpr int Takers = 6, Each = 40;
    std::vector<std::vector<std::uint64_t>> numbers(Takers);
    std::vector<std::thread> threads;
    for (int t = 0; t < Takers; ++t) {
        threads.emplace_back([&, t] {
            SerialCounter counter(path_, 0xFFFFFFFF, std::nullopt);
            for (int i = 0; i < Each; ++i) numbers[t].push_back(std::get<std::uint64_t>(counter.Take()));
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::uint64_t> all;
    for (const auto& list : numbers) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(Takers * Each));
    EXPECT_EQ(*all.begin(), 1000u);
    EXPECT_EQ(*all.rbegin(), 1000u + Takers * Each - 1);
    EXPECT_EQ(test::ReadBytes(path_), std::to_string(1000 + Takers * Each) + "\n");
}

// Two stations, one reaching the counter through a link in a folder of its
// own: processes of their own, each taking numbers as fast as it can. Every
// name of the file takes the one lock, so no number is handed out twice.
TEST_F(Counter, ProcessesReachingTheFileThroughALinkNeverHandOutANumberTwice) {
    std::filesystem::create_directory(dir_.Path() / "station");
    const std::string link = (dir_.Path() / "station" / "next.txt").string();
    std::filesystem::create_symlink(path_, link);
    dir_.Write("next.txt", "1000\n");
    constexpr int Each = 60;
    struct Child {
        pid_t pid;
        int fd;
    };
    std::vector<Child> children;
    for (const std::string& name : {path_, link, path_, link}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            SerialCounter counter(name, 0xFFFFFFFF, std::nullopt);
            for (int i = 0; i < Each; ++i) {
                const auto taken = counter.Take();
                const std::uint64_t number = std::holds_alternative<std::uint64_t>(taken) ? std::get<0>(taken) : 0;
                if (::write(fds[1], &number, sizeof number) != sizeof number) ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        children.push_back({pid, fds[0]});
    }
    std::multiset<std::uint64_t> all;
    for (const Child& child : children) {
        std::uint64_t number = 0;
        while (::read(child.fd, &number, sizeof number) == sizeof number) all.insert(number);
        ::close(child.fd);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(all.size(), 4u * Each);
    EXPECT_EQ(all.count(0), 0u) << "a take failed";
    std::set<std::uint64_t> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size()) << "numbers handed out twice: " << all.size() - distinct.size();
    EXPECT_EQ(test::ReadBytes(path_), std::to_string(1000 + 4 * Each) + "\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// A second hard link would be cut off by the first replacement, and each
// name would then count on its own: refused, and the file left as it is.
TEST_F(Counter, ACounterWithASecondHardLinkIsRefused) {
    dir_.Write("next.txt", "41\n");
    const std::string other = (dir_.Path() / "other.txt").string();
    ASSERT_EQ(::link(path_.c_str(), other.c_str()), 0);
    for (const std::string& name : {path_, other}) {
        SerialCounter counter(name, 0xFFFF, std::nullopt);
        EXPECT_NE(counter.Problem().find("has another name (a hard link)"), std::string::npos) << counter.Problem();
        EXPECT_TRUE(std::holds_alternative<std::string>(counter.Take()));
    }
    EXPECT_EQ(test::ReadBytes(path_), "41\n");
    EXPECT_EQ(std::filesystem::hard_link_count(path_), 2u);
}

}  // namespace
