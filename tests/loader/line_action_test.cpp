#include "loader/line_action.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;

namespace {

std::string Record(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    const std::string record = intel_hex::HexRecord(address, type, data);
    return record.substr(0, record.size() - 2);
}

struct ActionCase {
    const char* name;
    std::string line;
    bool eepromTicked;
    LineAction action;
    friend std::ostream& operator<<(std::ostream& out, const ActionCase& c) { return out << c.name; }
};

class ActionForTest : public testing::TestWithParam<ActionCase> {};

TEST_P(ActionForTest, DecidesWhatTheWritingPassDoes) {
    EXPECT_EQ(ActionFor(GetParam().line, GetParam().eepromTicked), GetParam().action);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ActionForTest,
    testing::Values(ActionCase{"program_word", ":04001000831603133D", false, LineAction::Send},
                    ActionCase{"last_program_word", ":023FFE00FF3F83", false, LineAction::Send},
                    ActionCase{"first_config_word", ":02400000FFFFC0", true, LineAction::KeepConfig},
                    ActionCase{"last_config_word", ":0241FE00FFFFC1", true, LineAction::KeepConfig},
                    ActionCase{"config_word_cut", ":02400E00F23F", true, LineAction::HexError},
                    ActionCase{"config_word", ":02400E00F23F7F", false, LineAction::KeepConfig},
                    ActionCase{"eeprom_box_ticked", ":0442000001000200B7", true, LineAction::Send},
                    ActionCase{"eeprom_box_not_ticked", ":0442000001000200B7", false, LineAction::KeepEeprom},
                    // A damaged record is a HEX error before anything looks at the box.
                    ActionCase{"damaged_eeprom_box_not_ticked", ":0442000001000200B8", false, LineAction::HexError},
                    ActionCase{"empty", "", true, LineAction::HexError},
                    ActionCase{"no_colon", "00000001FF", true, LineAction::HexError},
                    ActionCase{"extended_address", ":020000040000FA", true, LineAction::PassOver},
                    ActionCase{"end_record", ":00000001FF", true, LineAction::Stop},
                    ActionCase{"damaged_type", ":08000801090083160313061022", true, LineAction::HexError},
                    ActionCase{"config_into_eeprom_box_not_ticked", Record(0x41FE, 0, {1, 2, 3, 4}), false,
                               LineAction::HexError}),
    [](const auto& info) { return std::string(info.param.name); });

// The areas are the map's: with a map whose configuration words begin at
// word 0x1000 and whose EEPROM begins at 0x1100, records the classic map sends
// as program words are kept back, or refused for running from one area into
// the next, by the run's judge and by ActionFor alike.
TEST(ActionForMap, TheMapGivenDecidesTheAreas) {
    constexpr chips::MemoryMap Small{0x1000, 0x1000, 0x1007, 0x1008, 0x1100, 128};
    struct Case {
        std::string line;
        LineAction classic, small;
    };
    const Case cases[] = {
        {Record(0x1FF0, 0, std::vector<std::uint8_t>(32, 1)), LineAction::Send, LineAction::HexError},
        {Record(0x200E, 0, {0xF2, 0x3F}), LineAction::Send, LineAction::KeepConfig},
        {Record(0x2200, 0, {1, 0, 2, 0}), LineAction::Send, LineAction::KeepEeprom},
        {Record(0x0010, 0, {1, 2, 3, 4}), LineAction::Send, LineAction::Send},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActionFor(c.line, false), c.classic) << c.line;
        EXPECT_EQ(ActionFor(c.line, false, Small), c.small) << c.line;
        LineJudge judge(Small);
        EXPECT_EQ(ActionFor(judge.Classify(c.line), c.line, false, Small), c.small) << c.line;
    }
}

}  // namespace
