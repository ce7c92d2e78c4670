#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/target/image_dump.h"
#include "tests/tools/intel_hex_reader.h"
#include "tools/target/intel_hex_writer.h"

namespace korvane::target {
namespace {

using test::HexImage;
using test::ReadIntelHex;
using ByteMap = std::map<std::uint32_t, std::uint8_t>;

TEST(TargetHexDump, RoundTripPlacesEveryAreaWhereAPic16HexFileHasIt) {
    TargetMemory memory;
    memory.Write(0x0000, 0x2837);
    memory.Write(0x0001, 0x3FFF);  // written, though it looks erased
    memory.Write(0x0003, 0x0183);  // after a hole at word 2
    memory.Write(0x1FFF, 0x0008);
    memory.Write(0x2007, 0x3F72);
    memory.Write(0x2100, 0x0041);
    memory.Write(0x21FF, 0x00FE);

    const HexImage image = ReadIntelHex(DumpImage(memory));
    ASSERT_EQ(image.error, "");
    const ByteMap expected{
        {0x0000, 0x37}, {0x0001, 0x28}, {0x0002, 0xFF}, {0x0003, 0x3F}, {0x0006, 0x83}, {0x0007, 0x01},
        {0x3FFE, 0x08}, {0x3FFF, 0x00},  // word 0x1FFF, little-endian
        {0x400E, 0x72}, {0x400F, 0x3F},  // configuration word 0x2007
        {0x4200, 0x41}, {0x4201, 0x00},  // EEPROM byte 0 as a word
        {0x43FE, 0xFE}, {0x43FF, 0x00},  // EEPROM byte 255
    };
    EXPECT_EQ(image.bytes, expected);
    EXPECT_EQ(image.extendedAddressRecords, 0u);
}

TEST(TargetHexDump, FullProgramMemoryInShortAlignedRecords) {
    TargetMemory memory;
    for (std::uint16_t word = 0; word < TargetMemory::ProgramWords; ++word) memory.Write(word, word);
    const HexImage image = ReadIntelHex(DumpImage(memory));
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.bytes.size(), 2 * TargetMemory::ProgramWords);
    EXPECT_EQ(image.dataRecords, 2 * TargetMemory::ProgramWords / 16);
    EXPECT_LE(image.longestRecord, 16u);
    EXPECT_FALSE(image.recordCrossesSixteen);
    EXPECT_EQ(image.bytes.at(2 * 0x1234), 0x34);
    EXPECT_EQ(image.bytes.at(2 * 0x1234 + 1), 0x12);
}

TEST(TargetHexDump, NothingWrittenGivesTheEndRecordAlone) {
    EXPECT_EQ(DumpImage(TargetMemory{}), ":00000001FF\r\n");
}

TEST(TargetIntelHexWriter, ExtendedAddressRecordsAcrossSixtyFourK) {
    std::vector<std::uint8_t> block(40);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    IntelHexWriter writer;
    writer.Data(0x0000FFF0, std::span<const std::uint8_t>(block).first(8));
    writer.Data(0x0001FFEC, block);  // 20 bytes below 0x20000, 20 above
    const std::string text = writer.Finish();

    const HexImage image = ReadIntelHex(text);
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.extendedAddressRecords, 2u);  // to 0x0001, then to 0x0002
    EXPECT_NE(text.find(":020000040001F9\r\n"), std::string::npos);
    EXPECT_NE(text.find(":020000040002F8\r\n"), std::string::npos);
    EXPECT_EQ(image.bytes.size(), 48u);
    EXPECT_EQ(image.bytes.at(0xFFF7), 8);
    EXPECT_EQ(image.bytes.at(0x1FFEC), 1);
    EXPECT_EQ(image.bytes.at(0x1FFFF), 20);
    EXPECT_EQ(image.bytes.at(0x20000), 21);
    EXPECT_EQ(image.bytes.at(0x20013), 40);
    EXPECT_FALSE(image.recordCrossesSixteen);
}

}  // namespace
}  // namespace korvane::target
