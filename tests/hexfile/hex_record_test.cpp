#include "hexfile/hex_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using namespace std::string_literals;

namespace {

// The longest record there is, 255 data bytes, built with a true checksum.
std::string Longest() {
    std::string record = intel_hex::HexRecord(0x0100, 0, std::vector<std::uint8_t>(255, 0x3F));
    return record.substr(0, record.size() - 2);  // without its line end
}

struct LineCase {
    const char* name;
    std::string line;
    LineKind kind;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }
};

class ClassifyLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ClassifyLineTest, TellsWhatTheRunDoesWithTheLine) { EXPECT_EQ(ClassifyLine(GetParam().line), GetParam().kind); }

// A record of any type with a true checksum, without its line end.
std::string Record(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    const std::string record = intel_hex::HexRecord(address, type, data);
    return record.substr(0, record.size() - 2);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ClassifyLineTest,
    testing::Values(
        LineCase{"empty", "", LineKind::Empty}, LineCase{"blank_before_colon", " :00000001FF", LineKind::NoColon},
        LineCase{"shorter_than_a_type", ":0000", LineKind::Other},
        LineCase{"end_record", ":00000001FF", LineKind::EndOfFile},
        LineCase{"data", ":04001000831603133D", LineKind::Data},
        LineCase{"lower_case_digits", ":04001000831603133d", LineKind::Data},
        LineCase{"zero_count", ":0000000000", LineKind::Data},
        // Whole but of an odd count: see the whole-word cases below.
        LineCase{"longest_record", Longest(), LineKind::OddCount},
        LineCase{"longest_even_record", Record(0x0100, 0, std::vector<std::uint8_t>(254, 0x3F)), LineKind::Data},
        LineCase{"characters_after_the_checksum", ":04001000831603133D ; led", LineKind::Data},
        LineCase{"cut_before_checksum", ":0400100083160313", LineKind::Damaged},
        LineCase{"longest_record_cut_by_one", Longest().substr(0, LongestRecordText - 1), LineKind::Damaged},
        LineCase{"letter_in_data", ":04001000831G03133D", LineKind::Damaged},
        LineCase{"nul_in_data", ":040010008316"s + '\0' + "3133D", LineKind::Damaged},
        LineCase{"blank_in_checksum", ":04001000831603133 ", LineKind::Damaged},
        LineCase{"wrong_checksum", ":04001000831603133E", LineKind::Damaged},
        LineCase{"zero_count_wrong_checksum", ":0000000001", LineKind::Damaged},
        LineCase{"count_not_hex", ":0G001000831603133D", LineKind::Damaged},
        LineCase{"address_not_hex", ":04001G00831603133D", LineKind::Damaged},
        // Configuration words are never sent, but a damaged one is a damaged file.
        LineCase{"config_word", ":02400E00F23F7F", LineKind::Data},
        LineCase{"config_word_cut", ":02400E00F23F", LineKind::Damaged},
        LineCase{"config_word_wrong_checksum", ":02400E00F23F00", LineKind::Damaged},
        LineCase{"config_word_address_not_hex", ":02400G00F23F7F", LineKind::Damaged},
        LineCase{"eeprom_wrong_checksum", ":0442000001000200B8", LineKind::Damaged},
        // Every record type is judged: one damaged character in the
        // type must not turn data into an end record or into a record
        // that is passed over.
        LineCase{"type_00_turned_01", ":08000801090083160313061022", LineKind::Damaged},
        LineCase{"type_00_turned_08", ":08000808090083160313061022", LineKind::Damaged},
        LineCase{"type_00_turned_10", ":08000810090083160313061022", LineKind::Damaged},
        LineCase{"type_not_hex", ":0800080G090083160313061022", LineKind::Damaged},
        LineCase{"end_record_cut", ":00000001", LineKind::Damaged},
        LineCase{"end_record_wrong_checksum", ":00000001FE", LineKind::Damaged},
        LineCase{"end_record_with_a_count", Record(0, 1, {0x00}), LineKind::Damaged},
        LineCase{"end_record_elsewhere", Record(0x1234, 1, {}), LineKind::EndOfFile},
        LineCase{"type_02", Record(0, 2, {0x10, 0x00}), LineKind::Other},
        LineCase{"type_03", Record(0, 3, {0x00, 0x00, 0x12, 0x34}), LineKind::Other},
        LineCase{"type_04", ":020000040000FA", LineKind::Other},
        LineCase{"type_05", Record(0, 5, {0x00, 0x00, 0x01, 0x00}), LineKind::Other},
        LineCase{"type_02_wrong_checksum", ":020000021000EB", LineKind::Damaged},
        LineCase{"type_03_cut", ":0400000300001234", LineKind::Damaged},
        LineCase{"type_04_count_too_long", ":040000040000FA", LineKind::Damaged},
        LineCase{"type_05_digit_not_hex", ":04000005000Z0100F6", LineKind::Damaged},
        LineCase{"type_06_true_checksum", Record(0, 6, {0x00}), LineKind::Damaged},
        LineCase{"type_08_true_checksum", Record(0x10, 8, {1, 2, 3, 4}), LineKind::Damaged},
        LineCase{"type_FF_true_checksum", Record(0, 0xFF, {}), LineKind::Damaged},
        // A data record lies in one memory area, judged by the word
        // of its first and of its last data byte.
        LineCase{"last_program_words", Record(0x3FF0, 0, std::vector<std::uint8_t>(16, 1)), LineKind::Data},
        LineCase{"program_into_config", Record(0x3FF0, 0, std::vector<std::uint8_t>(32, 1)), LineKind::IntoConfig},
        LineCase{"odd_count_last_byte_in_config", Record(0x3FFE, 0, {1, 2, 3}), LineKind::IntoConfig},
        // A frame carries whole words: a data record of an odd count would
        // lose its last byte, one at an odd address would be written a byte
        // off. Whatever the area, even one never sent.
        LineCase{"odd_count", Record(0x4200, 0, {0xAA, 0x00, 0xBB}), LineKind::OddCount},
        LineCase{"odd_count_of_one", Record(0x0010, 0, {0x3F}), LineKind::OddCount},
        LineCase{"odd_count_in_config", Record(0x400E, 0, {0xF2, 0x3F, 0x00}), LineKind::OddCount},
        LineCase{"odd_byte_address", Record(0x3FFF, 0, {1, 2}), LineKind::OddAddress},
        LineCase{"odd_byte_address_no_data", Record(0x0011, 0, {}), LineKind::OddAddress},
        LineCase{"odd_count_at_odd_address", Record(0x0011, 0, {1, 2, 3}), LineKind::OddCount},
        // An extended address record carries its two bytes and no more.
        LineCase{"type_04_one_byte", Record(0, 4, {0x00}), LineKind::Damaged},
        LineCase{"type_02_three_bytes", Record(0, 2, {0x00, 0x00, 0x00}), LineKind::Damaged},
        LineCase{"last_config_words", Record(0x41F0, 0, std::vector<std::uint8_t>(16, 1)), LineKind::Data},
        LineCase{"config_into_eeprom", Record(0x41F0, 0, std::vector<std::uint8_t>(32, 1)), LineKind::IntoEeprom},
        LineCase{"damage_comes_before_crossing",
                 ":203FF00000000100020003000400050006000700080009000A000B000C000D000E000F0038", LineKind::Damaged}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Lines judged in file order: an extended address record moves the data
// records after it, and a classic PIC16 has no memory above byte 0xFFFF.
struct JudgeCase {
    const char* name;
    std::vector<std::string> lines;
    LineKind last;  // what the last line is
    const chips::MemoryMap* map = &chips::ClassicMap;
    std::optional<std::uint32_t> firstWord = std::nullopt;  // of the last line, a data record's full word address
    friend std::ostream& operator<<(std::ostream& out, const JudgeCase& c) { return out << c.name; }
};

class LineJudgeTest : public testing::TestWithParam<JudgeCase> {};

TEST_P(LineJudgeTest, JudgesEachLineWithTheAddressBeforeIt) {
    LineJudge judge(*GetParam().map);
    LineKind kind = LineKind::Empty;
    for (const std::string& line : GetParam().lines) kind = judge.Classify(line);
    EXPECT_EQ(kind, GetParam().last);
    if (GetParam().firstWord) {
        EXPECT_EQ(judge.FirstWordOf(GetParam().lines.back()), *GetParam().firstWord);
    }
}

const chips::MemoryMap* const Enhanced = &chips::EnhancedMap;

const std::string Data0010 = Record(0x0010, 0, {0x83, 0x16, 0x03, 0x13});

INSTANTIATE_TEST_SUITE_P(
    Lines, LineJudgeTest,
    testing::Values(
        JudgeCase{"data_alone", {Data0010}, LineKind::Data},
        JudgeCase{"linear_zero_as_gpasm_writes", {":020000040000FA", Data0010}, LineKind::Data},
        JudgeCase{"segment_zero", {Record(0, 2, {0x00, 0x00}), Data0010}, LineKind::Data},
        // An enhanced mid-range PIC16's configuration words (byte 0x1000E).
        JudgeCase{"linear_one", {":020000040001F9", Record(0x000E, 0, {0xE4, 0x3F})}, LineKind::AboveClassic},
        // A PIC18's configuration bytes (0x300000).
        JudgeCase{"linear_pic18_config", {":020000040030CA", Record(0, 0, {0x00, 0x22})}, LineKind::AboveClassic},
        JudgeCase{"segment_above_64k", {Record(0, 2, {0x10, 0x00}), Data0010}, LineKind::AboveClassic},
        JudgeCase{"segment_record_runs_past_64k",
                  {Record(0, 2, {0x0F, 0xFF}), Record(0x000C, 0, {1, 2, 3, 4, 5, 6})},
                  LineKind::AboveClassic},
        JudgeCase{"record_runs_past_64k_without_extended_address",
                  {Record(0xFFFC, 0, {1, 2, 3, 4, 5, 6})},
                  LineKind::AboveClassic},
        // Within 64 KiB but not where its own address says.
        JudgeCase{"segment_moves_within_64k", {Record(0, 2, {0x01, 0x00}), Data0010}, LineKind::Shifted},
        // Odd records behind a moving address: the address speaks first.
        JudgeCase{"odd_count_above_64k", {":020000040001F9", Record(0x4200, 0, {1, 2, 3})}, LineKind::AboveClassic},
        JudgeCase{"back_to_zero", {":020000040001F9", ":020000040000FA", Data0010}, LineKind::Data},
        JudgeCase{"other_records_stay_passed_over",
                  {":020000040001F9", Record(0, 5, {0x00, 0x00, 0x01, 0x00})},
                  LineKind::Other},
        JudgeCase{"end_record_above_64k", {":020000040001F9", ":00000001FF"}, LineKind::EndOfFile},
        JudgeCase{"data_alone_at_its_own_word", {Data0010}, LineKind::Data, &chips::ClassicMap, 0x0008},
        // The enhanced map honours linear addresses: the configuration words
        // at HEX 0x1000E, the EEPROM at 0x1E000, as gpasm writes them.
        JudgeCase{
            "enhanced_config", {":020000040001F9", Record(0x000E, 0, {0xC4, 0x0F})}, LineKind::Data, Enhanced, 0x8007},
        JudgeCase{
            "enhanced_eeprom", {":020000040001F9", Record(0xE000, 0, {1, 0, 2, 0})}, LineKind::Data, Enhanced, 0xF000},
        JudgeCase{"enhanced_program", {":020000040000FA", Data0010}, LineKind::Data, Enhanced, 0x0008},
        JudgeCase{"enhanced_back_to_zero",
                  {":020000040001F9", ":020000040000FA", Data0010},
                  LineKind::Data,
                  Enhanced,
                  0x0008},
        // Judged at the full address: from the configuration area into EEPROM.
        JudgeCase{"enhanced_into_eeprom",
                  {":020000040001F9", Record(0xDFFE, 0, {1, 0, 2, 0})},
                  LineKind::IntoEeprom,
                  Enhanced},
        JudgeCase{
            "enhanced_odd_count", {":020000040001F9", Record(0xE000, 0, {1, 2, 3})}, LineKind::OddCount, Enhanced},
        // Above word 0xFFFF no frame can address it.
        JudgeCase{"enhanced_above_its_map", {":020000040002F8", Data0010}, LineKind::BeyondMap, Enhanced},
        JudgeCase{"enhanced_runs_past_its_map",
                  {":020000040001F9", Record(0xFFFE, 0, {1, 0, 2, 0})},
                  LineKind::BeyondMap,
                  Enhanced},
        // A segment address still moves what it should not.
        JudgeCase{"enhanced_segment", {Record(0, 2, {0x10, 0x00}), Data0010}, LineKind::Shifted, Enhanced},
        JudgeCase{"enhanced_segment_after_linear",
                  {":020000040001F9", Record(0, 2, {0x01, 0x00}), Data0010},
                  LineKind::Shifted,
                  Enhanced}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
