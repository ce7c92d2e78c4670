/*
 * Checks how HexFile cuts a file into lines and how its failures are reported. The splitting tests
 * write real bytes into a temporary directory and read them back through LinesOf, so they see the
 * lines in the order a caller would. The others look at the error code and text that come out when
 * a file cannot be opened.
 */
#include "hex_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "file_error.h"

using namespace korvane;

namespace {

std::vector<std::string> LinesOf(HexFile& file) {
    std::vector<std::string> lines;
    std::string line;
    // Reset opens the file and comes first; Eof is asked before each read so that an empty file
    // gives no lines.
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
    test_support::TempDir dir;
    HexFile file(dir.Write("f.hex", GetParam().bytes));
    EXPECT_EQ(LinesOf(file), GetParam().lines);
}

// CR, LF and both pairs of them count as one line end. In \r\r\n the first CR ends :A and the CR
// LF after it ends an empty line. 0x1A ends the file wherever it stands, so :B before it is kept
// and :C after it is dropped.
INSTANTIATE_TEST_SUITE_P(
    Files, LineSplitTest,
    testing::Values(
        SplitCase{"crlf", ":A\r\n:B\r\n", {":A", ":B"}},
        SplitCase{"cr_only", ":A\r:B\r", {":A", ":B"}},
        SplitCase{"lf_only", ":A\n:B\n", {":A", ":B"}},
        SplitCase{"lf_cr", ":A\n\r:B\n\r", {":A", ":B"}},
        SplitCase{"last_line_without_end", ":A\r\n:B", {":A", ":B"}},
        SplitCase{"empty_file", "", {}},
        SplitCase{"eof_mark_first", std::string("\x1A:A\r\n"), {}},
        SplitCase{"eof_mark_mid_line", std::string(":A\r\n:B\x1A:C\r\n"), {":A", ":B"}},
        SplitCase{"cr_cr_lf_encloses_empty_line", ":A\r\r\n:B", {":A", "", ":B"}},
        SplitCase{"two_line_ends_at_the_end", ":A\r\n\r\n", {":A", ""}},
        SplitCase{"blank_line_only", "\r\n", {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexFile, LinesLongerThanTheBufferComeWhole) {
    test_support::TempDir dir;
    const std::string longLine(200000, 'F');
    HexFile file(dir.Write("long.hex", ":" + longLine + "\r\n:01\r\n"));
    const auto lines = LinesOf(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), longLine.size() + 1);
    EXPECT_EQ(lines[1], ":01");
}

TEST(HexFile, ALineEndSplitAcrossBufferRefillsStaysOneLineEnd) {
    test_support::TempDir dir;
    // Put the CR as the buffer's last byte and the LF as the next buffer's first.
    std::string bytes(64 * 1024 - 1, 'A');
    // The first 65535 characters fill indexes 0 to 65534, so CR lands at 65535, the last of 64 *
    // 1024, and LF at 65536.
    bytes = ":" + bytes.substr(1) + "\r\n:B";
    HexFile file(dir.Write("edge.hex", bytes));
    const auto lines = LinesOf(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], ":B");
}

TEST(HexFile, FailuresCarryTheTextOfTheirCode) {
    test_support::TempDir dir;
    // Building the object does not throw for a missing file, so this stays outside the try; the
    // error comes from Reset.
    HexFile missing((dir.path() / "nope.hex").string());
    try {
        missing.Reset();
        FAIL() << "opening a missing file must fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_STREQ(e.what(), "File not found");
    }

    // A plain file stands where a directory is needed, so the path cannot be opened.
    HexFile underFile(dir.Write("plain", "x") + "/inside.hex");
    EXPECT_THROW(underFile.Reset(), FileError);
}

TEST(FileErrorText, NamesTheCommonCauses) {
    EXPECT_EQ(FileErrorText(ENOENT), "File not found");
    EXPECT_EQ(FileErrorText(ENOTDIR), "Invalid filename");
    EXPECT_EQ(FileErrorText(ENAMETOOLONG), "Invalid filename");
    EXPECT_EQ(FileErrorText(EMFILE), "Too many open files");
    EXPECT_EQ(FileErrorText(EACCES), "File access denied");
    EXPECT_EQ(FileErrorText(EIO), "I/O error " + std::to_string(EIO));
}

}  // namespace
