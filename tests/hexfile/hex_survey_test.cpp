#include "hexfile/hex_survey.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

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

namespace {

// A data record of `words` words at a word address, each word 0x0000.
std::string WordsAt(std::uint32_t word, unsigned words) {
    const unsigned bytes = 2 * words;
    const unsigned address = 2 * word;
    unsigned sum = bytes + (address >> 8) + (address & 0xFF);
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X00", bytes, address);
    std::string record = head;
    for (unsigned i = 0; i < bytes; ++i) record += "00";
    char check[8];
    std::snprintf(check, sizeof check, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return record + check;
}

struct ChipCase {
    const char* name;
    const char* chip;
    std::uint32_t word;
    unsigned words;
    std::optional<HexFault::Kind> fault;
    friend std::ostream& operator<<(std::ostream& out, const ChipCase& c) { return out << c.name; }
};

class ChipSurveyTest : public testing::TestWithParam<ChipCase> {};

// Line 2 holds the record; the same file without a chip named has no fault.
TEST_P(ChipSurveyTest, JudgesEveryRecordAgainstTheNamedChip) {
    const ChipCase& c = GetParam();
    test::TempDir dir;
    HexFile hex(dir.Write("c.hex", std::string(Data) + WordsAt(c.word, c.words) + End));
    EXPECT_FALSE(SurveyHexFile(hex).fault);
    const chips::Chip* chip = chips::FindChip(c.chip);
    ASSERT_NE(chip, nullptr);
    const HexSurvey survey = SurveyHexFile(hex, {}, chip);
    ASSERT_EQ(survey.fault.has_value(), c.fault.has_value());
    if (c.fault) {
        EXPECT_EQ(survey.fault->kind, *c.fault);
        EXPECT_EQ(survey.fault->line, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, ChipSurveyTest,
    testing::Values(ChipCase{"last_program_word_4k", "16F873A", 0x0DFF, 1, std::nullopt},
                    ChipCase{"bootloader_4k", "16F873A", 0x0DFF, 2, HexFault::OnBootloader},
                    ChipCase{"beyond_4k", "16F873A", 0x1000, 1, HexFault::BeyondProgram},
                    ChipCase{"bootloader_8k", "16F876A", 0x1F00, 1, HexFault::OnBootloader},
                    ChipCase{"last_program_word_8k", "16F876A", 0x1EF8, 8, std::nullopt},
                    ChipCase{"beyond_2k", "16F882", 0x0800, 1, HexFault::BeyondProgram},
                    ChipCase{"id_words", "16F877A", 0x2000, 4, std::nullopt},
                    ChipCase{"reserved_word", "16F877A", 0x2004, 1, HexFault::NoSuchWord},
                    ChipCase{"config2_on_87xa", "16F877A", 0x2007, 2, HexFault::NoSuchWord},
                    ChipCase{"config2_on_88x", "16F887", 0x2007, 2, std::nullopt},
                    ChipCase{"last_eeprom_byte_128", "16F873A", 0x2100 + 127, 1, std::nullopt},
                    ChipCase{"eeprom_byte_128", "16F873A", 0x2100 + 127, 2, HexFault::BeyondEeprom},
                    ChipCase{"eeprom_256", "16F876A", 0x2100 + 248, 8, std::nullopt},
                    ChipCase{"eeprom_beyond_256", "16F876A", 0x2100 + 256, 1, HexFault::BeyondEeprom}),
    [](const auto& info) { return std::string(info.param.name); });

// An enhanced mid-range chip's file reaches its words above 64 KiB through
// a linear address record (line 2); the record at line 3 is judged at its
// full address against the chip.
class EnhancedSurveyTest : public testing::TestWithParam<ChipCase> {};

TEST_P(EnhancedSurveyTest, JudgesEveryRecordAtItsFullAddress) {
    const ChipCase& c = GetParam();
    const std::uint32_t byte = 2 * c.word;
    const std::string linear =
        intel_hex::HexRecord(0, 4, {static_cast<std::uint8_t>(byte >> 24), static_cast<std::uint8_t>(byte >> 16)});
    test::TempDir dir;
    HexFile hex(dir.Write("e.hex", std::string(Data) + linear + WordsAt((byte & 0xFFFF) / 2, c.words) + End));
    const chips::Chip* chip = chips::FindChip(c.chip);
    ASSERT_NE(chip, nullptr);
    const HexSurvey survey = SurveyHexFile(hex, {}, chip);
    ASSERT_EQ(survey.fault.has_value(), c.fault.has_value()) << (survey.fault ? survey.fault->kind : 0);
    if (c.fault) {
        EXPECT_EQ(survey.fault->kind, *c.fault);
        EXPECT_EQ(survey.fault->line, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, EnhancedSurveyTest,
                         testing::Values(ChipCase{"last_program_word_2k", "16F1823", 0x05FF, 1, std::nullopt},
                                         ChipCase{"bootloader_2k", "16F1823", 0x05F8, 16, HexFault::OnBootloader},
                                         ChipCase{"beyond_2k", "16F1823", 0x0800, 1, HexFault::BeyondProgram},
                                         ChipCase{"bootloader_16k", "16F1788", 0x3E00, 1, HexFault::OnBootloader},
                                         ChipCase{"id_words", "16F1825", 0x8000, 4, std::nullopt},
                                         ChipCase{"config_words", "16F1825", 0x8007, 2, std::nullopt},
                                         ChipCase{"device_id_word", "16F1825", 0x8006, 1, HexFault::NoSuchWord},
                                         ChipCase{"last_eeprom_byte", "16F1825", 0xF0FF, 1, std::nullopt},
                                         ChipCase{"eeprom_beyond_256", "16F1825", 0xF0FF, 2, HexFault::BeyondEeprom},
                                         ChipCase{"eeprom_on_a_chip_without", "16F1709", 0xF000, 1, HexFault::NoEeprom},
                                         ChipCase{"above_the_map", "16F1825", 0x10000, 1, HexFault::NoSuchWord}),
                         [](const auto& info) { return std::string(info.param.name); });

// The configuration words the file sets, by the line that set each last.
TEST(HexSurvey, CollectsTheNamedChipsConfigurationWords) {
    test::TempDir dir;
    HexFile hex(dir.Write("w.hex", std::string(Data) + ":04400E00F22FFF3E50\r\n:02400E007F3FF2\r\n" + End));
    const HexSurvey survey = SurveyHexFile(hex, {}, chips::FindChip("16F887"));
    ASSERT_FALSE(survey.fault);
    ASSERT_EQ(survey.configWords.size(), 2u);
    EXPECT_EQ(survey.configWords.at(0x2007).value, 0x3F7F);
    EXPECT_EQ(survey.configWords.at(0x2007).line, 3);
    EXPECT_EQ(survey.configWords.at(0x2008).value, 0x3EFF);
    EXPECT_EQ(survey.configWords.at(0x2008).line, 2);
    EXPECT_TRUE(SurveyHexFile(hex).configWords.empty());  // without a chip

    // An enhanced chip's, at 0x8007 and 0x8008 behind a linear address.
    HexFile enhanced(dir.Write("e.hex", std::string(Data) + ":020000040001F9\r\n:04000E00C40FFF1A02\r\n" + End));
    const HexSurvey own = SurveyHexFile(enhanced, {}, chips::FindChip("16F1825"));
    ASSERT_FALSE(own.fault);
    ASSERT_EQ(own.configWords.size(), 2u);
    EXPECT_EQ(own.configWords.at(0x8007).value, 0x0FC4);
    EXPECT_EQ(own.configWords.at(0x8008).value, 0x1AFF);
    EXPECT_EQ(SurveyHexFile(enhanced).fault->kind, HexFault::AboveClassic);  // without a chip
}

}  // namespace
