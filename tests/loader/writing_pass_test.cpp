// The writing pass's walk over a HEX file, on its own: which lines a visitor
// is handed, and how the pass ends.
#include "loader/writing_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "hexfile/hex_file.h"
#include "hexfile/hex_survey.h"
#include "loader/line_action.h"
#include "tests/loader/run_fixture.h"
#include "tests/support/temp_dir.h"

using namespace korvane;
using korvane::test::Code1;
using korvane::test::Code2;
using korvane::test::Config;
using korvane::test::Eeprom;
using korvane::test::End;
using korvane::test::Lines;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Records what it is handed; stops where the test says.
class RecordingVisitor : public WritingPassVisitor {
public:
    RecordingVisitor(bool eeprom, std::int64_t stopBeforeLine, std::int64_t refusedLine)
        : eeprom_(eeprom), stopBeforeLine_(stopBeforeLine), refusedLine_(refusedLine) {}

    bool SendsEeprom() override { return eeprom_; }
    bool StopAfterNextLine() override { return stopBeforeLine_ != 0 && ++asked_ >= stopBeforeLine_; }
    bool OnLine(std::int64_t number, const std::string&, LineAction action, std::uint32_t) override {
        seen_.push_back(std::to_string(number) + " " + Name(action));
        return number != refusedLine_;
    }

    // "number action" for each line handed
    const std::vector<std::string>& Seen() const { return seen_; }

private:
    static const char* Name(LineAction action) {
        switch (action) {
            case LineAction::HexError: return "error";
            case LineAction::Send: return "send";
            case LineAction::KeepConfig: return "config";
            case LineAction::KeepEeprom: return "eeprom kept";
            case LineAction::PassOver: return "pass over";
            case LineAction::Stop: return "stop";
        }
        return "";
    }

    bool eeprom_;
    std::int64_t stopBeforeLine_;  // StopAfterNextLine says yes from this line on; 0: never
    std::int64_t refusedLine_;     // OnLine answers false for this line; 0: never
    std::int64_t asked_ = 0;
    std::vector<std::string> seen_;
};

struct WalkCase {
    const char* name;
    std::string text;
    bool eeprom;
    std::int64_t stopBeforeLine;
    std::int64_t refusedLine;
    std::vector<std::string> seen;
    WritingPassEnd::Kind end;
    std::int64_t lastLine;
    friend std::ostream& operator<<(std::ostream& out, const WalkCase& c) { return out << c.name; }
};

class WritingPassWalk : public ::testing::TestWithParam<WalkCase> {
protected:
    test::TempDir dir_;
};

// The count is taken from the file as it is, faults and all: the pass itself
// only compares what it reads with the count.
TEST_P(WritingPassWalk, HandsEachLineUpToTheEndRecord) {
    const WalkCase& c = GetParam();
    HexFile hex(dir_.Write("prog.hex", c.text));
    const HexSurvey survey = SurveyHexFile(hex);
    RecordingVisitor visitor(c.eeprom, c.stopBeforeLine, c.refusedLine);

    const WritingPassEnd end = WalkWritingPass(hex, survey, visitor);

    EXPECT_EQ(visitor.Seen(), c.seen);
    EXPECT_EQ(end.kind, c.end);
    EXPECT_EQ(end.lastLine, c.lastLine);
}

const std::string EveryKind = Lines({Code1, Config, Eeprom, ":020000040000FA", End, "not a record"});

INSTANTIATE_TEST_SUITE_P(
    Files, WritingPassWalk,
    ::testing::Values(
        // Lines behind the end record are never read.
        WalkCase{"every_kind_of_line",
                 EveryKind,
                 false,
                 0,
                 0,
                 {"1 send", "2 config", "3 eeprom kept", "4 pass over", "5 stop"},
                 WritingPassEnd::EndRecord,
                 5},
        WalkCase{"eeprom_sent",
                 EveryKind,
                 true,
                 0,
                 0,
                 {"1 send", "2 config", "3 send", "4 pass over", "5 stop"},
                 WritingPassEnd::EndRecord,
                 5},
        // Asked before line 2 is read: line 2 is still handled.
        WalkCase{"stop_before_line_2",
                 Lines({Code1, Code2, Code1, End}),
                 false,
                 2,
                 0,
                 {"1 send", "2 send"},
                 WritingPassEnd::Stopped,
                 2},
        // A stop that comes with the end record still stops: no end command follows.
        WalkCase{"stop_before_the_end_record",
                 Lines({Code1, End}),
                 false,
                 2,
                 0,
                 {"1 send", "2 stop"},
                 WritingPassEnd::Stopped,
                 2},
        WalkCase{"line_refused", Lines({Code1, Code2, End}), false, 0, 1, {"1 send"}, WritingPassEnd::Stopped, 1},
        // A faulty line is a change of the file, whatever the visitor says.
        WalkCase{"faulty_line",
                 Lines({Code1, "", Code2, End}),
                 false,
                 0,
                 2,
                 {"1 send", "2 error"},
                 WritingPassEnd::Changed,
                 2},
        WalkCase{
            "no_end_record", Lines({Code1, Code2}), false, 0, 0, {"1 send", "2 send"}, WritingPassEnd::Changed, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountMismatch {
    const char* name;
    std::function<void(HexSurvey&)> change;
    friend std::ostream& operator<<(std::ostream& out, const CountMismatch& c) { return out << c.name; }
};

class WritingPassCount : public ::testing::TestWithParam<CountMismatch> {
protected:
    test::TempDir dir_;
};

// An end record that is not the one counted, or lines that read otherwise:
// the pass reaches it, but the run must not send its end command.
TEST_P(WritingPassCount, AnEndRecordOtherThanTheCountedOneIsAChange) {
    HexFile hex(dir_.Write("prog.hex", Lines({Code1, Code2, End})));
    HexSurvey survey = SurveyHexFile(hex);
    ASSERT_FALSE(survey.fault);
    GetParam().change(survey);
    RecordingVisitor visitor(false, 0, 0);

    const WritingPassEnd end = WalkWritingPass(hex, survey, visitor);

    EXPECT_THAT(visitor.Seen(), ElementsAre("1 send", "2 send", "3 stop"));
    EXPECT_EQ(end.kind, WritingPassEnd::Changed);
    EXPECT_EQ(end.lastLine, 3);
}

INSTANTIATE_TEST_SUITE_P(Counts, WritingPassCount,
                         ::testing::Values(CountMismatch{"end_record_elsewhere",
                                                         [](HexSurvey& s) { ++s.endRecordLine; }},
                                           CountMismatch{"other_lines", [](HexSurvey& s) { s.digest ^= 1; }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Replaced between the count and the pass (a compiler writing a new file and
// renaming it over the old one): not a line of it is handed on.
TEST(WritingPassReplaced, FileReplacedAfterTheCountHandsNoLine) {
    test::TempDir dir;
    const std::string path = dir.Write("prog.hex", Lines({Code1, End}));
    HexFile hex(path);
    const HexSurvey survey = SurveyHexFile(hex);
    std::ofstream(path + ".new", std::ios::binary) << Lines({Code2, End});
#ifdef _WIN32
    // Windows does not let a file the run holds open be replaced at all.
    std::error_code refused;
    std::filesystem::rename(path + ".new", path, refused);
    EXPECT_TRUE(refused);
    GTEST_SKIP() << "the file the run holds can't be replaced here";
#else
    std::filesystem::rename(path + ".new", path);
#endif
    RecordingVisitor visitor(false, 0, 0);

    const WritingPassEnd end = WalkWritingPass(hex, survey, visitor);

    EXPECT_THAT(visitor.Seen(), IsEmpty());
    EXPECT_EQ(end.kind, WritingPassEnd::Changed);
    EXPECT_EQ(end.lastLine, 0);
}

}  // namespace
