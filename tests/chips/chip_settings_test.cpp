// The firmware's per-chip settings (firmware/chip_settings.inc) held to the
// chip table: every chip of the table assembled with gpasm, and the values
// the assembler gives its settings compared with the table's row. A chip is
// added to the table first; this test then says what the firmware lacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/pic16_words.h"

namespace korvane::chips {
namespace {

const std::string Firmware = KORVANE_FIRMWARE_DIR;

// Assembled at word 0: the settings, then the family codes to read CHIP_FAMILY by.
constexpr const char* Probe = R"(        #include "chip_settings.inc"
        org     0
        dw      PROGRAM_WORDS, EEPROM_BYTES, CHIP_FAMILY, ROW_WORDS, BOOT_WORDS, BOOT_START
        dw      FAMILY_87XA, FAMILY_87X, FAMILY_88X
        end
)";

struct Settings {
    std::uint16_t programWords, eepromBytes, family, rowWords, bootWords, bootStart;
    std::uint16_t family87xA, family87x, family88x;
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

Settings AssembledSettings(const Chip& chip, const test::TempDir& dir) {
    const std::string source = dir.Write("probe.asm", Probe);
    const std::string hex = (dir.Path() / (chip.ProcessorName() + ".hex")).string();
    const std::string command = Quoted(KORVANE_GPASM) + " -q -n -p " + chip.ProcessorName() + " -I " +
                                Quoted(Firmware) + " -o " + Quoted(hex) + " " + Quoted(source) + " 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("gpasm refused " + command);
    const intel_hex::WordImage words = intel_hex::ReadWordImage(hex);
    std::vector<std::uint16_t> value(9);
    for (std::uint32_t i = 0; i < value.size(); ++i) value[i] = words.at(i);
    return {value[0], value[1], value[2], value[3], value[4], value[5], value[6], value[7], value[8]};
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ChipSettings : public testing::TestWithParam<std::string_view> {};

TEST_P(ChipSettings, AreTheTablesRow) {
    const Chip* chip = FindChip(GetParam());
    ASSERT_NE(chip, nullptr);
    const Family& family = chip->Facts();
    test::TempDir dir;
    const Settings got = AssembledSettings(*chip, dir);
    EXPECT_EQ(got.programWords, chip->programWords) << "PROGRAM_WORDS";
    EXPECT_EQ(got.eepromBytes, chip->eepromBytes) << "EEPROM_BYTES";
    const std::uint16_t familyCode = chip->family == ChipFamily::F87xA  ? got.family87xA
                                     : chip->family == ChipFamily::F87x ? got.family87x
                                                                        : got.family88x;
    EXPECT_EQ(got.family, familyCode) << "CHIP_FAMILY of the " << family.name;
    EXPECT_EQ(got.rowWords, family.bootloaderRowWords) << "ROW_WORDS";
    EXPECT_EQ(got.bootWords, chip->bootloaderWords) << "BOOT_WORDS";
    EXPECT_EQ(got.bootStart, chip->BootloaderFirstWord()) << "BOOT_START";
}

// The chips firmware/bootloader.asm is built for; the enhanced mid-range's
// bootloader has a source of its own and its own settings.
bool BuiltFromThisFirmware(const Chip& chip) { return chip.Facts().bootloaderSource == ClassicBootloaderSource; }

std::vector<std::string_view> ChipNames() {
    std::vector<std::string_view> names;
    for (const Chip& chip : Chips())
        if (BuiltFromThisFirmware(chip)) names.push_back(chip.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(EveryChip, ChipSettings, testing::ValuesIn(ChipNames()),
                         [](const testing::TestParamInfo<std::string_view>& info) { return std::string(info.param); });

// The file has a block for exactly the table's chips, in its order, and the
// error for any other processor names them all.
TEST(ChipSettingsFile, NamesExactlyTheTablesChips) {
    const std::string text = FileText(Firmware + "/chip_settings.inc");
    ASSERT_FALSE(text.empty());
    std::vector<std::string> blocks;
    const std::regex ifdef(R"(^\s+ifdef\s+__(\w+))", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ifdef); it != std::sregex_iterator(); ++it)
        blocks.push_back((*it)[1]);
    std::vector<std::string> table;
    std::string processors;
    for (const Chip& chip : Chips()) {
        if (!BuiltFromThisFirmware(chip)) continue;
        table.emplace_back(chip.name);
        processors += (processors.empty() ? "" : " ") + chip.ProcessorName();
    }
    EXPECT_EQ(blocks, table);
    EXPECT_NE(text.find("give gpasm -p with one of " + processors + "\""), std::string::npos)
        << "the unsupported chip error lists: " << processors;
}

}  // namespace
}  // namespace korvane::chips
