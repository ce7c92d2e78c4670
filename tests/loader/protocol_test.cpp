#include "loader/protocol.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace korvane;

namespace {

std::vector<std::uint8_t> FrameOf(const std::string& record) {
    const WriteFrame frame = BuildWriteFrame(record);
    return {frame.bytes.begin(), frame.bytes.begin() + static_cast<long>(frame.length)};
}

struct FrameCase {
    const char* name;
    std::string record;
    std::vector<std::uint8_t> frame;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const FrameCase& c) { return out << c.name; }
};

class FrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, BuildsTheFrameTheBootloaderExpects) { EXPECT_EQ(FrameOf(GetParam().record), GetParam().frame); }

INSTANTIATE_TEST_SUITE_P(
    Records, FrameTest,
    testing::Values(
        FrameCase{"four_bytes", ":04001000831603133D", {0xE3, 0x00, 0x08, 0x04, 0xAF, 0x16, 0x83, 0x13, 0x03}},
        FrameCase{"eight_bytes",
                  ":080800008A110A120028FF3FD3",
                  {0xE3, 0x04, 0x00, 0x08, 0x1D, 0x11, 0x8A, 0x12, 0x0A, 0x28, 0x00, 0x3F, 0xFF}},
        FrameCase{"eeprom", ":0442000001000200B7", {0xE3, 0x21, 0x00, 0x04, 0x03, 0x00, 0x01, 0x00, 0x02}},
        FrameCase{"count_zero", ":0000000000", {0xE3, 0x00, 0x00, 0x00, 0x00}},
        FrameCase{
            "odd_address_drops_low_bit", ":04001100831603133D", {0xE3, 0x00, 0x08, 0x04, 0xAF, 0x16, 0x83, 0x13, 0x03}},
        FrameCase{"lower_case_digits", ":04001000831603133d", {0xE3, 0x00, 0x08, 0x04, 0xAF, 0x16, 0x83, 0x13, 0x03}},
        // The last byte of an odd count has no word to go into: 0x00 filler.
        FrameCase{"odd_count", ":030000000102030000", {0xE3, 0x00, 0x00, 0x03, 0x03, 0x02, 0x01, 0x00}},
        // Malformed pairs take the value of their leading digits.
        FrameCase{"malformed_pairs",
                  ":02000000"
                  "3GG3"
                  "00",
                  {0xE3, 0x00, 0x00, 0x02, 0x03, 0x00, 0x03}},
        // A line shorter than its count: missing characters count as non-digits.
        FrameCase{"short_line", ":0400000012", {0xE3, 0x00, 0x00, 0x04, 0x12, 0x00, 0x12, 0x00, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Frame, CarriesAnyCountUpTo255WithinItsBuffer) {
    std::string record = ":FF000000";
    for (int i = 0; i < 255; ++i) record += "01";
    const WriteFrame frame = BuildWriteFrame(record);
    ASSERT_EQ(frame.length, 260u);
    EXPECT_EQ(frame.bytes[4], 254 % 256);  // 127 words of 0x01 0x01
    EXPECT_EQ(frame.bytes[258], 0x01);
    EXPECT_EQ(frame.bytes[259], 0x00);  // odd count: filler
}

TEST(PairValue, ReadsLeadingHexDigitsOnly) {
    struct Case {
        const char* text;
        std::uint8_t value;
    };
    for (const Case& c : {Case{"FF", 0xFF}, Case{"a5", 0xA5}, Case{"3G", 0x03}, Case{"G3", 0x00}, Case{" 1", 0x00},
                          Case{"+1", 0x00}, Case{"7", 0x07}, Case{"", 0x00}}) {
        EXPECT_EQ(PairValue(c.text, 0), c.value) << c.text;
    }
}

TEST(WordAddress, IsHalfTheRecordsByteAddress) { EXPECT_EQ(WordAddressOf(":02400E00F23F7F"), 0x2007); }

TEST(Answer, EachCommandWantsItsOwnAnswer) {
    struct Case {
        std::uint8_t command;
        std::vector<std::uint8_t> answer;
        bool ok;
    };
    for (const Case& c : {
             Case{BOOT_WRITE, {BOOT_WRITTEN, BOOT_READY}, true},
             Case{BOOT_WRITE, {BOOT_READY, BOOT_WRITTEN}, false},
             Case{BOOT_WRITE, {BOOT_WRITTEN}, false},
             Case{BOOT_END, {BOOT_READY}, true},
             Case{BOOT_END, {BOOT_HERE}, false},
             Case{BOOT_SEARCH, {BOOT_HERE}, true},
             Case{BOOT_SEARCH, {BOOT_READY}, false},
             Case{BOOT_END, {}, false},
         }) {
        EXPECT_EQ(AnswerOk(c.command, c.answer.data(), c.answer.size()), c.ok)
            << int(c.command) << " with " << c.answer.size() << " bytes";
    }
}

}  // namespace
