#include "hexfile/hex_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hexfile/file_error.h"
#include "hexfile/file_error_posix.h"
#include "tests/support/temp_dir.h"

using namespace korvane;

namespace {

std::vector<std::string> LinesOf(HexFile& file) {
    std::vector<std::string> lines;
    std::string line;
    file.Reset();
    while (!file.Eof()) {
        file.ReadLine(line);
        lines.push_back(line);
    }
    return lines;
}

struct SplitCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.name; }
};

class LineSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitTest, SplitsAsTheRunReadsIt) {
    test::TempDir dir;
    HexFile file(dir.Write("f.hex", GetParam().bytes));
    EXPECT_EQ(LinesOf(file), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LineSplitTest,
    testing::Values(SplitCase{"crlf", ":A\r\n:B\r\n", {":A", ":B"}}, SplitCase{"cr_only", ":A\r:B\r", {":A", ":B"}},
                    SplitCase{"lf_only", ":A\n:B\n", {":A", ":B"}}, SplitCase{"lf_cr", ":A\n\r:B\n\r", {":A", ":B"}},
                    SplitCase{"last_line_without_end", ":A\r\n:B", {":A", ":B"}}, SplitCase{"empty_file", "", {}},
                    SplitCase{"eof_mark_first", std::string("\x1A:A\r\n"), {}},
                    SplitCase{"eof_mark_mid_line", std::string(":A\r\n:B\x1A:C\r\n"), {":A", ":B"}},
                    SplitCase{"cr_cr_lf_encloses_empty_line", ":A\r\r\n:B", {":A", "", ":B"}},
                    SplitCase{"two_line_ends_at_the_end", ":A\r\n\r\n", {":A", ""}},
                    SplitCase{"blank_line_only", "\r\n", {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexFile, LongLinesKeepOnlyWhatARecordCanUse) {
    test::TempDir dir;
    // Longer than several buffers; a line with no end must not be held whole.
    const std::string longLine(3 * 1024 * 1024, 'F');
    HexFile file(dir.Write("long.hex", ":" + longLine + "\r\n:01\r\n"));
    file.Reset();
    std::string line;
    file.ReadLine(line);
    EXPECT_EQ(line, ":" + longLine.substr(0, LongestRecordText - 1));
    EXPECT_LT(line.capacity(), 4096u);
    file.ReadLine(line);
    EXPECT_EQ(line, ":01");
    EXPECT_TRUE(file.Eof());
}

TEST(HexFile, ALineEndSplitAcrossBufferRefillsStaysOneLineEnd) {
    test::TempDir dir;
    // Put the CR as the buffer's last byte and the LF as the next buffer's first.
    std::string bytes(64 * 1024 - 1, 'A');
    bytes = ":" + bytes.substr(1) + "\r\n:B";
    HexFile file(dir.Write("edge.hex", bytes));
    const auto lines = LinesOf(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], ":B");
}

// Each way of failing to open the file, made for real, and the text the
// error report gives it: the same text the same situation gives on Windows.
struct OpenFailure {
    const char* name;
    std::function<std::string(const std::filesystem::path& dir)> make;  // returns the path to open
    const char* text;
    bool rootCanRead;  // root ignores file modes: only the unprivileged run shows it
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const OpenFailure& c) { return out << c.name; }
};

// Lowers the open-file limit to what is open now, and puts it back.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int next = dup(0);
        close(next);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(next);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

class OpenFailureTest : public testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFailureTest, ReportsTheCauseByName) {
    if (GetParam().rootCanRead && geteuid() == 0) GTEST_SKIP() << "root reads it; the unprivileged run checks this";
    test::TempDir dir;
    HexFile file(GetParam().make(dir.Path()));
    std::exception_ptr failure;
    {
        std::optional<NoFreeDescriptors> limit;
        if (std::string(GetParam().name) == "too_many_open_files") limit.emplace();
        try {
            file.Reset();
        } catch (...) {
            // Looked at once the limit is back: the sanitizers' checks need files too.
            failure = std::current_exception();
        }
    }
    std::string text;
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const FileError& e) {
        text = e.what();
    }
    chmod(dir.Path().c_str(), 0700);  // so the folder can go
    EXPECT_EQ(text, GetParam().text);
    EXPECT_FALSE(file.IsOpen());
}

std::string Plain(const std::filesystem::path& dir) {
    const auto path = dir / "plain.hex";
    std::ofstream(path) << ":00000001FF\r\n";
    return path.string();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, OpenFailureTest,
    testing::Values(
        OpenFailure{"missing_file", [](const auto& d) { return (d / "nope.hex").string(); }, "File not found", false},
        OpenFailure{"missing_folder", [](const auto& d) { return (d / "nope" / "a.hex").string(); }, "Invalid filename",
                    false},
        OpenFailure{"file_taken_for_a_folder", [](const auto& d) { return Plain(d) + "/a.hex"; }, "Invalid filename",
                    false},
        OpenFailure{"name_too_long", [](const auto& d) { return (d / std::string(300, 'a')).string(); },
                    "Invalid filename", false},
        OpenFailure{"too_many_open_files", [](const auto& d) { return Plain(d); }, "Too many open files", false},
        OpenFailure{"no_read_permission",
                    [](const auto& d) {
                        const std::string path = Plain(d);
                        chmod(path.c_str(), 0200);
                        return path;
                    },
                    "File access denied", true},
        OpenFailure{"folder_closed_to_us",
                    [](const auto& d) {
                        const std::string path = Plain(d);
                        chmod(d.c_str(), 0600);
                        return path;
                    },
                    "File access denied", true},
        // No regular file: refused without waiting on it or touching it.
        OpenFailure{"folder", [](const auto& d) { return d.string(); }, "File access denied", false},
        OpenFailure{"pipe",
                    [](const auto& d) {
                        const auto path = d / "pipe.hex";
                        mkfifo(path.c_str(), 0600);
                        return path.string();
                    },
                    "File access denied", false},
        OpenFailure{"device", [](const auto&) { return std::string("/dev/zero"); }, "File access denied", false},
        OpenFailure{"link_to_a_pipe",
                    [](const auto& d) {
                        mkfifo((d / "pipe").c_str(), 0600);
                        std::filesystem::create_symlink(d / "pipe", d / "link.hex");
                        return (d / "link.hex").string();
                    },
                    "File access denied", false}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef __linux__
// Another program writing the file (a compiler still at its output) would be
// read half-written: a file open for writing anywhere is refused, as Windows
// refuses it by its share mode ("another program holds the file").
TEST(HexFileWriters, AFileOpenForWritingIsRefused) {
    test::TempDir dir;
    const std::string path = Plain(dir.Path());
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    HexFile file(path);
    int code = 0;
    try {
        file.Reset();
    } catch (const FileError& e) {
        code = e.Code();
    }
    EXPECT_EQ(code, 32);
    EXPECT_FALSE(file.IsOpen());
    ::close(writer);
    file.Reset();
    EXPECT_TRUE(file.IsOpen());
}

// What tells a writer is given back at once: a writer that comes after the
// open neither waits nor is turned away.
TEST(HexFileWriters, AWriterAfterTheOpenIsNotKeptWaiting) {
    test::TempDir dir;
    const std::string path = Plain(dir.Path());
    HexFile file(path);
    file.Reset();
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(writer, 0) << std::strerror(errno);
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(LinesOf(file), std::vector<std::string>{":00000001FF"});
}
#endif

TEST(FileErrorCode, OtherFailuresShowTheirNumber) {
    EXPECT_EQ(FileErrorText(FileErrorCode(EIO, "/x")), "I/O error 1117");
    EXPECT_EQ(FileErrorText(FileErrorCode(EBUSY, "/x")), "I/O error 32");
    EXPECT_EQ(FileErrorText(FileErrorCode(ENOSPC, "/x")), "I/O error " + std::to_string(ENOSPC));
    // An errno that happens to be a named Windows code must not pose as one.
    EXPECT_EQ(FileErrorText(FileErrorCode(ESRCH, "/x")), "I/O error 31");
}

}  // namespace
