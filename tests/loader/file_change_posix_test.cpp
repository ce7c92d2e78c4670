// A HEX file changed under a run on a POSIX host, where nothing stops
// another program from rewriting, cutting or replacing it meanwhile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "loader/run_texts.h"
#include "tests/loader/run_fixture.h"

using namespace korvane;
using korvane::test::LargeProgram;
using korvane::test::RunTest;
using testing::ElementsAre;

namespace {

struct FileChange {
    const char* name;
    std::function<void(const std::string& path)> change;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const FileChange& c) { return out << c.name; }
};

class FileChangeTest : public RunTest, public ::testing::WithParamInterface<FileChange> {};

TEST_P(FileChangeTest, FileChangedDuringTheRunIsNeverReportedAsProgrammed) {
    file_ = dir_.Write("prog.hex", LargeProgram(0x11));
    port_.onFrame = [&](int frame) {
        if (frame == 1) GetParam().change(file_);
    };
    programmer_.Run(file_, setup_);
    EXPECT_FALSE(port_.frames.empty());
    EXPECT_EQ(port_.ends, 0);
    EXPECT_THAT(host_.boxes, ElementsAre(texts::FileChanged, texts::WritingError));
    EXPECT_EQ(host_.statuses.back(), texts::WrongWriting);
    EXPECT_EQ(host_.beeps, 0);
    EXPECT_EQ(LastDtr(), "DTR-");
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::Failed);
}

// Rewrites the last records in place, far behind what the writing pass has
// read so far, with other data of the same size, and puts the modification
// time back: every line stays sound, only the content tells.
void RewriteKeepingSizeAndTime(const std::string& path) {
    const auto size = std::filesystem::file_size(path);
    const auto time = std::filesystem::last_write_time(path);
    std::ofstream(path, std::ios::binary | std::ios::in) << LargeProgram(0x11, 0x22, 1900);
    std::filesystem::last_write_time(path, time);
    ASSERT_EQ(std::filesystem::file_size(path), size);
    ASSERT_EQ(std::filesystem::last_write_time(path), time);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileChangeTest,
    ::testing::Values(FileChange{"truncated", [](const std::string& path) { std::filesystem::resize_file(path, 100); }},
                      FileChange{"rebuilt_in_place",
                                 [](const std::string& path) {
                                     // What a compiler does: empty the file, then write the new output.
                                     std::ofstream(path, std::ios::binary | std::ios::trunc)
                                         << LargeProgram(0x33) << LargeProgram(0x33);
                                 }},
                      FileChange{"same_size_and_time", RewriteKeepingSizeAndTime},
                      FileChange{"replaced_by_rename",
                                 [](const std::string& path) {
                                     std::ofstream(path + ".new", std::ios::binary) << LargeProgram(0x44);
                                     std::filesystem::rename(path + ".new", path);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
