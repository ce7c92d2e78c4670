// korvane-cli's production files through the Windows file calls: the log
// that another program holds locked, the counter with a second hard link,
// and two names of one file. Under wine, LockFileEx between two handles,
// CreateHardLinkW and the file index behave as on Windows for these calls;
// what wine can't show is a lock taken by another process of Windows' own
// (wine keeps locks in its server), nor a symbolic link that leads nowhere:
// wine reports no attributes for one (Windows reports the link's own) and
// replaces it with a new file where Windows would follow it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "cli/same_file.h"
#include "common/windows_paths.h"
#include "production/run_log.h"
#include "production/serial_counter.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace korvane {
namespace {

using namespace cli;
using namespace production;

TEST(RunLogWin32, WaitsForALockedFileABoundedTime) {
    test::TempDir dir;
    const std::string path = dir.Write("runs.csv", "kept\r\n");
    std::string error;
    auto log = RunLog::Open(path, error);
    ASSERT_TRUE(log) << error;
    const HANDLE holder = CreateFileW(ForFileCalls(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    ASSERT_TRUE(LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));

    std::vector<std::string> notices;
    const LogLockWaiting waiting{std::chrono::milliseconds(300),
                                 [&](const std::string& text) { notices.push_back(text); }};
    std::string why;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(log->Append("a\r\n", waiting, why));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(notices,
              std::vector<std::string>{"--log " + path + ": another program holds it locked; waiting up to 0.3 s"});
    EXPECT_EQ(why, "another program held it locked for 0.3 s");
    EXPECT_EQ(test::ReadBytes(path), "kept\r\n");

    UnlockFileEx(holder, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(holder);
    notices.clear();
    EXPECT_TRUE(log->Append("b\r\n", waiting, why));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(test::ReadBytes(path), "kept\r\nb\r\n");
}

// A log an earlier version began without the chip column gets its lines
// without it, read through a handle of its own beside the appending one.
TEST(RunLogWin32, ALogBegunWithoutTheChipColumnGetsLinesWithoutIt) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        bool chipColumn;
    };
    for (const Case& c : {Case{"old", std::string(RunLogHeaderWithoutChip) + "a\r\n", false},
                          Case{"new", std::string(RunLogHeader) + "a\r\n", true}, Case{"empty", "", true}}) {
        const std::string path = dir.Write(std::string(c.name) + ".csv", c.content);
        std::string error;
        auto log = RunLog::Open(path, error);
        ASSERT_TRUE(log) << error;
        EXPECT_EQ(log->ChipColumn(), c.chipColumn) << c.name;
        EXPECT_TRUE(log->Append("b\r\n"));
        log.reset();
        EXPECT_EQ(test::ReadBytes(path), (c.content.empty() ? std::string(RunLogHeader) : c.content) + "b\r\n");
    }
}

TEST(SerialCounterWin32, ACounterWithASecondHardLinkIsRefused) {
    test::TempDir dir;
    const std::string path = dir.Write("next.txt", "41\n");
    const std::string other = (dir.Path() / "other.txt").string();
    ASSERT_TRUE(CreateHardLinkW(ForFileCalls(other).c_str(), ForFileCalls(path).c_str(), nullptr));
    SerialCounter counter(path, 0xFFFF, std::nullopt);
    EXPECT_NE(counter.Problem().find("has another name (a hard link)"), std::string::npos) << counter.Problem();
    EXPECT_TRUE(std::holds_alternative<std::string>(counter.Take()));
    EXPECT_EQ(test::ReadBytes(path), "41\n");
    // With one name again it counts.
    ASSERT_TRUE(DeleteFileW(ForFileCalls(other).c_str()));
    SerialCounter single(path, 0xFFFF, std::nullopt);
    EXPECT_EQ(std::get<std::uint64_t>(single.Take()), 41u);
    EXPECT_EQ(test::ReadBytes(path), "42\n");
}

TEST(SameFileWin32, KnowsOneFileUnderItsNames) {
    test::TempDir dir;
    const std::string path = dir.Write("next.txt", "41\n");
    const std::string other = (dir.Path() / "other.txt").string();
    ASSERT_TRUE(CreateHardLinkW(ForFileCalls(other).c_str(), ForFileCalls(path).c_str(), nullptr));
    const std::string folder = dir.Path().string();
    EXPECT_EQ(FileKeyOf(path), FileKeyOf(other));
    EXPECT_EQ(FileKeyOf(path), FileKeyOf(folder + "\\.\\NEXT.TXT"));
    EXPECT_EQ(FileKeyOf(folder + "\\new.csv"), FileKeyOf(folder + "/sub/../NEW.csv"));
    EXPECT_NE(FileKeyOf(folder + "\\new.csv"), FileKeyOf(path));
    EXPECT_EQ(FileKeyOf("COM1"), FileKeyOf("com1"));
    EXPECT_NE(SameFileNamedTwice({{"--log", other}, {"--serial-counter", path}})
                  .find("--log and --serial-counter name the same file"),
              std::string::npos);
    EXPECT_EQ(SameFileNamedTwice({{"--log", folder + "\\runs.csv"}, {"--serial-counter", path}}), "");
}

}  // namespace
}  // namespace korvane
