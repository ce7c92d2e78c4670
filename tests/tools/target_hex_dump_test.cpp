#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/intel_hex/intel_hex_reader.h"
#include "tools/target/image_dump.h"

namespace korvane::target {
namespace {

using HexImage = intel_hex::HexContents;
using intel_hex::ParseIntelHex;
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

    const HexImage image = ParseIntelHex(DumpImage(memory));
    ASSERT_EQ(image.error, "");
    EXPECT_TRUE(image.everyLineEndsInCrLf);
    const ByteMap expected{
        {0x0000, 0x37}, {0x0001, 0x28}, {0x0002, 0xFF}, {0x0003, 0x3F},
        {0x0006, 0x83}, {0x0007, 0x01}, {0x3FFE, 0x08}, {0x3FFF, 0x00},  // word 0x1FFF, little-endian
        {0x400E, 0x72}, {0x400F, 0x3F},                                  // configuration word 0x2007
        {0x4200, 0x41}, {0x4201, 0x00},                                  // EEPROM byte 0 as a word
        {0x43FE, 0xFE}, {0x43FF, 0x00},                                  // EEPROM byte 255
    };
    EXPECT_EQ(image.bytes, expected);
    EXPECT_EQ(image.extendedAddressRecords, 0u);
}

TEST(TargetHexDump, FullProgramMemoryInShortAlignedRecords) {
    TargetMemory memory;
    for (std::uint16_t word = 0; word < memory.ProgramWords(); ++word) memory.Write(word, word);
    const HexImage image = ParseIntelHex(DumpImage(memory));
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.bytes.size(), 2 * memory.ProgramWords());
    EXPECT_EQ(image.dataRecords, 2 * memory.ProgramWords() / 16);
    EXPECT_LE(image.longestRecord, 16u);
    EXPECT_FALSE(image.recordCrossesSixteen);
    EXPECT_EQ(image.bytes.at(2 * 0x1234), 0x34);
    EXPECT_EQ(image.bytes.at(2 * 0x1234 + 1), 0x12);
}

TEST(TargetHexDump, NothingWrittenGivesTheEndRecordAlone) { EXPECT_EQ(DumpImage(TargetMemory{}), ":00000001FF\r\n"); }

}  // namespace
}  // namespace korvane::target
