// The HEX file through the Windows file calls: the causes of a failed open
// by their Windows codes, and the sharing that keeps writers out.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <ostream>
#include <string>

#include "hexfile/file_error.h"
#include "hexfile/hex_file.h"
#include "loader/host.h"
#include "tests/support/temp_dir.h"

using namespace korvane;

namespace {

constexpr const char* Program = ":04001000831603133D\r\n:00000001FF\r\n";

// The report's text for opening the file, or "" when it opened.
std::string OpenReport(const std::string& path) {
    HexFile hex(path);
    try {
        hex.Reset();
    } catch (const FileError& error) {
        return error.what();
    }
    return "";
}

HANDLE OpenForWriting(const std::string& path, DWORD share) {
    return ::CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct OpenCase {
    const char* name;
    std::function<std::string(test::TempDir&)> path;
    const char* report;
    friend std::ostream& operator<<(std::ostream& out, const OpenCase& c) { return out << c.name; }
};

class OpenFailureTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFailureTest, ReportsTheCauseByItsWindowsCode) {
    test::TempDir dir;
    EXPECT_EQ(OpenReport(GetParam().path(dir)), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, OpenFailureTest,
    ::testing::Values(
        OpenCase{"missing_file", [](test::TempDir& d) { return (d.Path() / "none.hex").string(); }, "File not found"},
        OpenCase{"missing_folder", [](test::TempDir& d) { return (d.Path() / "none" / "x.hex").string(); },
                 "Invalid filename"},
        OpenCase{"folder",
                 [](test::TempDir& d) {
                     std::filesystem::create_directory(d.Path() / "folder.hex");
                     return (d.Path() / "folder.hex").string();
                 },
                 "File access denied"},
        OpenCase{"device_in_a_folder", [](test::TempDir& d) { return (d.Path() / "NUL").string(); },
                 "File access denied"},
        OpenCase{"com_port", [](test::TempDir&) { return std::string("COM1"); }, "File access denied"},
        OpenCase{"read_only_file_opens",
                 [](test::TempDir& d) {
                     const std::string path = d.Write("ro.hex", Program);
                     ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
                     return path;
                 },
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexFileSharing, AFileAnotherProgramWritesFailsWithCode32) {
    test::TempDir dir;
    const std::string path = dir.Write("busy.hex", Program);
    const HANDLE writer = OpenForWriting(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    HexFile hex(path);
    try {
        hex.Reset();
        ADD_FAILURE() << "opened a file that another program writes";
    } catch (const FileError& error) {
        EXPECT_EQ(error.Code(), 32);
        EXPECT_STREQ(error.what(), "I/O error 32");
        EXPECT_EQ(WithFullStop(error.what()), "I/O error 32.");
        EXPECT_EQ(ErrorReportText(error.what()),
                  "I/O error 32.\nAnother program holds the file open: close it there, then try again.");
    }
    ::CloseHandle(writer);
    EXPECT_EQ(OpenReport(path), "");  // the writer is gone: it opens
}

TEST(HexFileSharing, OtherReadersAreWelcome) {
    test::TempDir dir;
    const std::string path = dir.Write("shared.hex", Program);
    const HANDLE reader = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenReport(path), "");
    ::CloseHandle(reader);
}

TEST(HexFileSharing, NoProgramCanStartWritingWhileTheRunReads) {
    test::TempDir dir;
    const std::string path = dir.Write("read.hex", Program);
    HexFile hex(path);
    hex.Reset();
    const HANDLE writer = OpenForWriting(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
    std::string line;
    hex.ReadLine(line);
    EXPECT_EQ(line, ":04001000831603133D");
    hex.Close();
    const HANDLE after = OpenForWriting(path, 0);
    EXPECT_NE(after, INVALID_HANDLE_VALUE);
    if (after != INVALID_HANDLE_VALUE) ::CloseHandle(after);
}

}  // namespace
