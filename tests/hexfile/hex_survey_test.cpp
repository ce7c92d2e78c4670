#include "hexfile/hex_survey.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/temp_dir.h"

using namespace korvane;

namespace {

constexpr const char* Data = ":04001000831603133D\r\n";
constexpr const char* End = ":00000001FF\r\n";

struct SurveyCase {
    const char* name;
    std::string text;
    std::int64_t lineCount;
    std::int64_t endRecordLine;
    std::optional<HexFault::Kind> fault;
    std::int64_t faultLine;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const SurveyCase& c) { return out << c.name; }
};

class SurveyTest : public testing::TestWithParam<SurveyCase> {};

TEST_P(SurveyTest, CountsAndFindsTheFirstFault) {
    test::TempDir dir;
    HexFile hex(dir.Write("s.hex", GetParam().text));
    const HexSurvey survey = SurveyHexFile(hex);
    EXPECT_EQ(survey.lineCount, GetParam().lineCount);
    EXPECT_EQ(survey.endRecordLine, GetParam().endRecordLine);
    ASSERT_EQ(survey.fault.has_value(), GetParam().fault.has_value());
    if (survey.fault) {
        EXPECT_EQ(survey.fault->kind, *GetParam().fault);
        EXPECT_EQ(survey.fault->line, GetParam().faultLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SurveyTest,
    testing::Values(
        // Lines behind the end record count for the progress bar, unjudged.
        SurveyCase{"lines_behind_the_end", std::string(Data) + End + "junk\r\n\r\n", 4, 2, std::nullopt, 0},
        SurveyCase{"first_fault_wins", std::string(Data) + "\r\n" + "x\r\n" + End, 2, 0, HexFault::EmptyLine, 2},
        SurveyCase{"short_line_passed_then_no_colon", std::string(Data) + ":0400\r\n" + "x\r\n" + End, 3, 0,
                   HexFault::NoColon, 3},
        SurveyCase{"cut_record", std::string(Data) + Data + ":04001000831603\r\n" + End, 3, 0, HexFault::Damaged, 3},
        // A damaged type is no end record: the lines behind it are judged too.
        SurveyCase{"damaged_type", std::string(Data) + ":04001001831603133D\r\n" + Data + End, 2, 0, HexFault::Damaged,
                   2},
        SurveyCase{"file_cut_mid_record", std::string(Data) + ":0400100083", 2, 0, HexFault::Damaged, 2},
        SurveyCase{"no_end_record", std::string(Data) + Data, 2, 0, HexFault::NoEndRecord, 2},
        SurveyCase{"nothing", "", 0, 0, HexFault::NoEndRecord, 0},
        // A whole-word rule: the EEPROM record of three bytes, one at an odd address.
        SurveyCase{"odd_count", std::string(Data) + ":03420000AA00BB56\r\n" + End, 2, 0, HexFault::OddCount, 2},
        SurveyCase{"odd_address", std::string(Data) + ":020011000102EA\r\n" + End, 2, 0, HexFault::OddAddress, 2},
        // An enhanced mid-range PIC16's file: gpasm's zero address passes,
        // the configuration words behind the address 0001 do not.
        SurveyCase{"above_64k",
                   ":020000040000FA\r\n" + std::string(Data) + ":020000040001F9\r\n" + ":02000E00E43FCD\r\n" + End, 4,
                   0, HexFault::AboveClassic, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexSurvey, AFileRebuiltAfterTheCountIsNotTheOneCounted) {
    test::TempDir dir;
    const std::string path = dir.Write("s.hex", std::string(Data) + End);
    HexFile hex(path);
    const HexSurvey survey = SurveyHexFile(hex);
    ASSERT_FALSE(survey.fault);
    hex.Close();  // Windows lets no one write a file the run holds open
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Data << Data << End;
    hex.Reset();
    EXPECT_NE(hex.Identity(), survey.identity);
}

}  // namespace
