#include "tools/target/target_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace korvane::target {
namespace {

struct WriteCase {
    std::string name;
    std::uint16_t wordAddress;
    std::uint16_t value;
    MemoryArea area;
    std::uint16_t readBack;  // from the area's own cell
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class MemoryWrites : public ::testing::TestWithParam<WriteCase> {};

std::uint16_t ReadBack(const TargetMemory& memory, std::uint16_t wordAddress) {
    switch (TargetMemory{}.AreaOf(wordAddress)) {
        case MemoryArea::Program: return memory.ProgramWord(wordAddress);
        case MemoryArea::Config: return memory.ConfigWord(wordAddress - 0x2000u);
        case MemoryArea::Eeprom: return memory.EepromByte(wordAddress - 0x2100u);
        case MemoryArea::Outside: break;
    }
    return 0;
}

TEST_P(MemoryWrites, LandInTheirAreaAndKeepTheirWidth) {
    TargetMemory memory;
    const WriteCase& c = GetParam();
    EXPECT_EQ(memory.Write(c.wordAddress, c.value), c.area);
    EXPECT_EQ(ReadBack(memory, c.wordAddress), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(
    Target, MemoryWrites,
    ::testing::Values(WriteCase{"FirstProgramWord", 0x0000, 0x2837, MemoryArea::Program, 0x2837},
                      WriteCase{"ProgramKeepsFourteenBits", 0x0001, 0xFFFF, MemoryArea::Program, 0x3FFF},
                      WriteCase{"LastProgramWord", 0x1FFF, 0xC123, MemoryArea::Program, 0x0123},
                      WriteCase{"FirstIdWord", 0x2000, 0x000F, MemoryArea::Config, 0x000F},
                      WriteCase{"ConfigWordKeepsFourteenBits", 0x2007, 0xFF72, MemoryArea::Config, 0x3F72},
                      WriteCase{"LastConfigWord", 0x20FF, 0x1234, MemoryArea::Config, 0x1234},
                      WriteCase{"EepromKeepsTheLowByte", 0x2100, 0x1234, MemoryArea::Eeprom, 0x34},
                      WriteCase{"LastEepromByte", 0x21FF, 0x00A5, MemoryArea::Eeprom, 0xA5},
                      WriteCase{"BeyondTheEeprom", 0x2200, 0x0001, MemoryArea::Outside, 0}),
    [](const auto& info) { return info.param.name; });

TEST(TargetMemory, StartsErasedAndUnwritten) {
    TargetMemory memory;
    EXPECT_EQ(memory.ProgramWord(0), 0x3FFF);
    EXPECT_EQ(memory.ProgramWord(0x1FFF), 0x3FFF);
    EXPECT_EQ(memory.ConfigWord(7), 0x3FFF);
    EXPECT_EQ(memory.EepromByte(255), 0xFF);
    EXPECT_FALSE(memory.ProgramWritten(0));
    EXPECT_FALSE(memory.AnyConfigWritten());
}

TEST(TargetMemory, ConfigWordsAreKeptApartFromProgramMemory) {
    TargetMemory memory;
    memory.Write(0x2007, 0x3F72);
    EXPECT_TRUE(memory.AnyConfigWritten());
    EXPECT_TRUE(memory.ConfigWritten(7));
    // The same low address bits in program memory stay untouched.
    EXPECT_FALSE(memory.ProgramWritten(0x0007));
    EXPECT_EQ(memory.ProgramWord(0x0007), 0x3FFF);
}

TEST(TargetMemory, WritingTheErasedValueStillCountsAsWritten) {
    TargetMemory memory;
    memory.Write(0x0010, 0x3FFF);
    memory.Write(0x2105, 0x00FF);
    EXPECT_TRUE(memory.ProgramWritten(0x0010));
    EXPECT_TRUE(memory.EepromWritten(5));
}

TEST(TargetMemory, WordsBeyondTheEepromAreCountedAndDropped) {
    TargetMemory memory;
    memory.Write(0x2200, 1);
    memory.Write(0xFFFF, 2);
    EXPECT_EQ(memory.OutsideWrites(), 2u);
    EXPECT_FALSE(memory.AnyConfigWritten());
}

}  // namespace
}  // namespace korvane::target
