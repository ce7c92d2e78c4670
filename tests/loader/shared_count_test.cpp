// Several runs of one file share one count: a run given the count reads the
// file only to send it, and sends nothing from a file that is no longer the
// one counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "hexfile/hex_file.h"
#include "hexfile/hex_survey.h"
#include "loader/run_texts.h"
#include "tests/loader/run_fixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

class CountedBeforeTheRun : public RunTest {
protected:
    void RunWithCount(const std::string& counted, const std::string& sent) {
        file_ = dir_.Write("prog.hex", counted);
        HexFile hex(file_);
        survey_ = SurveyHexFile(hex);
        hex.Close();
        if (sent != counted) {
            // Another file in its place, as a build writing its output anew.
            const std::string other = dir_.Write("other.hex", sent);
            // Windows renames onto no existing file.
            ASSERT_EQ(std::remove(file_.c_str()), 0);
            ASSERT_EQ(std::rename(other.c_str(), file_.c_str()), 0);
        }
        RunOptions options;
        options.survey = &survey_;
        programmer_.emplace(host_, port_, options);
        programmer_->Run(file_, setup_);
    }
    HexSurvey survey_;
    std::optional<Programmer> programmer_;
};

TEST_F(CountedBeforeTheRun, SendsTheCountedFile) {
    RunWithCount(Lines({Code1, Code2, End}), Lines({Code1, Code2, End}));
    EXPECT_EQ(programmer_->LastOutcome(), RunOutcome::Success);
    EXPECT_EQ(port_.frames.size(), 2u);
    EXPECT_EQ(port_.ends, 1);
}

TEST_F(CountedBeforeTheRun, RefusesAFileReplacedSinceTheCount) {
    RunWithCount(Lines({Code1, Code2, End}), Lines({Code2, Code1, End}));
    EXPECT_EQ(programmer_->LastOutcome(), RunOutcome::Failed);
    EXPECT_TRUE(port_.frames.empty());
    EXPECT_EQ(port_.ends, 0);
}

// Ctrl-C during the count of several ports: no port is opened, no board is
// reset, and the run ends cancelled, as it does when the count it makes
// itself is stopped.
TEST_F(CountedBeforeTheRun, ACountThatWasStoppedOpensNoPort) {
    file_ = dir_.Write("prog.hex", Lines({Code1, Code2, End}));
    survey_.stopped = true;
    RunOptions options;
    options.survey = &survey_;
    programmer_.emplace(host_, port_, options);
    programmer_->Run(file_, setup_);
    EXPECT_EQ(programmer_->LastOutcome(), RunOutcome::WritingCancelled);
    EXPECT_TRUE(port_.opened.empty());
    EXPECT_TRUE(LogOf({"RTS", "DTR"}).empty());
    EXPECT_EQ(port_.searches, 0);
    EXPECT_FALSE(programmer_->IsBusy());
    ASSERT_FALSE(host_.statuses.empty());
    EXPECT_EQ(host_.statuses.back(), texts::WritingCancelled);
    EXPECT_TRUE(host_.boxes.empty());
}

}  // namespace
