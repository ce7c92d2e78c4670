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

}  // namespace
