/*
 * Checks the two judgements made on a single text line: ClassifyLine tells what kind of line it
 * is, and ActionFor turns the line and the state of the EEPROM box into the step the writing pass
 * takes. Both are called on plain strings, with no port or file involved, and each table row
 * becomes a test named after its first field.
 */
#include "boot/hex_record.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using namespace std::string_literals;

namespace {

// The longest record there is, 255 data bytes, built with a true checksum.
std::string Longest() {
    // The text comes to 1 + 8 + 510 + 2 = 521 characters: colon, header digits, two digits for
    // each data byte, checksum.
    std::string record = intel_hex::HexRecord(0x0100, 0, std::vector<std::uint8_t>(255, 0x3F));
    return record.substr(0, record.size() - 2);  // without its line end
}

struct LineCase {
    const char* name;
    // A std::string rather than a C string, because one case carries a NUL in its middle that must
    // reach the code.
    std::string line;
    LineKind kind;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }
};

class ClassifyLineTest : public testing::TestWithParam<LineCase> {};

// A data record's bytes, checksum included, must add up to 0 in the low byte. For
// :04001000831603133D the bytes before the last sum to 0xC3, and 0xC3 + 0x3D = 0x100.
TEST_P(ClassifyLineTest, TellsWhatTheRunDoesWithTheLine) { EXPECT_EQ(ClassifyLine(GetParam().line), GetParam().kind); }

// The end record is known by its type alone: :00000001 counts although its checksum is cut off,
// while :0000 stops before the type digits and is Other. A count of 0 is still Data, so
// :0000000000 passes and :0000000001 is damaged. The count fixes where the checksum stands, and
// text behind it is ignored, which is why the trailing "; led" does no harm.
INSTANTIATE_TEST_SUITE_P(Lines, ClassifyLineTest,
                         testing::Values(LineCase{"empty", "", LineKind::Empty},
                                         LineCase{"blank_before_colon", " :00000001FF", LineKind::NoColon},
                                         LineCase{"shorter_than_a_type", ":0000", LineKind::Other},
                                         LineCase{"extended_address", ":020000040000FA", LineKind::Other},
                                         LineCase{"end_record", ":00000001FF", LineKind::EndOfFile},
                                         LineCase{"end_record_not_judged", ":00000001", LineKind::EndOfFile},
                                         LineCase{"data", ":04001000831603133D", LineKind::Data},
                                         LineCase{"lower_case_digits", ":04001000831603133d", LineKind::Data},
                                         LineCase{"zero_count", ":0000000000", LineKind::Data},
                                         LineCase{"longest_record", Longest(), LineKind::Data},
                                         LineCase{"characters_after_the_checksum", ":04001000831603133D ; led",
                                                  LineKind::Data},
                                         LineCase{"cut_before_checksum", ":0400100083160313", LineKind::Damaged},
                                         LineCase{"longest_record_cut_by_one",
                                                  Longest().substr(0, LongestRecordText - 1), LineKind::Damaged},
                                         LineCase{"letter_in_data", ":04001000831G03133D", LineKind::Damaged},
                                         LineCase{"nul_in_data", ":040010008316"s + '\0' + "3133D", LineKind::Damaged},
                                         LineCase{"blank_in_checksum", ":04001000831603133 ", LineKind::Damaged},
                                         LineCase{"wrong_checksum", ":04001000831603133E", LineKind::Damaged},
                                         LineCase{"zero_count_wrong_checksum", ":0000000001", LineKind::Damaged},
                                         LineCase{"count_not_hex", ":0G001000831603133D", LineKind::Damaged},
                                         LineCase{"address_not_hex", ":04001G00831603133D", LineKind::Damaged},
                                         // Configuration words are never sent: only their address must hold.
                                         LineCase{"config_word_cut", ":02400E00F23F", LineKind::Data},
                                         LineCase{"config_word_wrong_checksum", ":02400E00F23F00", LineKind::Data},
                                         LineCase{"config_word_address_not_hex", ":02400G00F23F7F", LineKind::Damaged},
                                         // EEPROM data goes out whenever the box is ticked: judged like program data.
                                         LineCase{"eeprom_wrong_checksum", ":0442000001000200B8", LineKind::Damaged}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ActionCase {
    const char* name;
    std::string line;
    // Matters for records in the EEPROM range; the configuration cases set it to true to show that
    // ticking the box does not let them through.
    bool eepromTicked;
    LineAction action;
    friend std::ostream& operator<<(std::ostream& out, const ActionCase& c) { return out << c.name; }
};

class ActionForTest : public testing::TestWithParam<ActionCase> {};

TEST_P(ActionForTest, DecidesWhatTheWritingPassDoes) {
    EXPECT_EQ(ActionFor(GetParam().line, GetParam().eepromTicked), GetParam().action);
}

// The ranges meet at byte addresses, two to a word: 0x3FFE is still sent, 0x4000 and 0x41FE are
// kept back as configuration, and 0x4200 depends on the box. Damaged, empty and colonless lines
// all become HexError, while a sound record of another type is passed over.
INSTANTIATE_TEST_SUITE_P(
    Lines, ActionForTest,
    testing::Values(ActionCase{"program_word", ":04001000831603133D", false, LineAction::Send},
                    ActionCase{"last_program_word", ":023FFE00FF3F83", false, LineAction::Send},
                    ActionCase{"first_config_word", ":02400000FFFFC0", true, LineAction::KeepConfig},
                    ActionCase{"last_config_word", ":0241FE00FFFFC1", true, LineAction::KeepConfig},
                    ActionCase{"config_word_cut", ":02400E00F23F", true, LineAction::KeepConfig},
                    ActionCase{"eeprom_box_ticked", ":0442000001000200B7", true, LineAction::Send},
                    ActionCase{"eeprom_box_not_ticked", ":0442000001000200B7", false, LineAction::KeepEeprom},
                    // A damaged record is a HEX error before anything looks at the box.
                    ActionCase{"damaged_eeprom_box_not_ticked", ":0442000001000200B8", false, LineAction::HexError},
                    ActionCase{"empty", "", true, LineAction::HexError},
                    ActionCase{"no_colon", "00000001FF", true, LineAction::HexError},
                    ActionCase{"extended_address", ":020000040000FA", true, LineAction::PassOver},
                    ActionCase{"end_record", ":00000001FF", true, LineAction::Stop}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
