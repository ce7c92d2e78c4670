// The catalogue the build assembled, file by file, and gpasm against the
// catalogue's USART rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/gpasm.h"
#include "hexfile/pic16_memory.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/pic16_words.h"

namespace korvane::catalogue {
namespace {

const std::filesystem::path Folder = KORVANE_CATALOGUE_DIR;
constexpr std::uint32_t ResetWords = 4;

// Every entry of the table has its file, readable, measured as the index says;
// the folder holds no other bootloader.
TEST(BuiltCatalogue, HoldsEveryEntryAsTheIndexDescribesIt) {
    const auto index = ParseIndex(test::ReadBytes(Folder / IndexFileName));
    ASSERT_TRUE(index) << "no readable " << (Folder / IndexFileName);
    std::set<std::string> expected;
    for (const Entry& entry : Entries()) {
        const std::string name = FileNameOf(entry);
        expected.insert(name);
        const intel_hex::WordImage image = intel_hex::ReadWordImage((Folder / name).string());
        std::uint32_t first = 0, words = 0;
        for (const auto& [word, value] : image) {
            if (word < ResetWords || word >= pic16::ConfigFirstWord) continue;
            if (words++ == 0) first = word;
        }
        const auto listed = index->find(name);
        ASSERT_NE(listed, index->end()) << name;
        EXPECT_EQ(listed->second.firstWord, first) << name;
        EXPECT_EQ(listed->second.words, words) << name;
        EXPECT_TRUE(image.contains(pic16::ConfigWord)) << name << " carries no configuration word";
        EXPECT_TRUE(image.contains(0)) << name << " does not start at the reset vector";
    }
    EXPECT_EQ(index->size(), expected.size());
    for (const auto& file : std::filesystem::directory_iterator(Folder)) {
        const std::string name = file.path().filename().string();
        EXPECT_TRUE(name == IndexFileName || expected.contains(name)) << "unexpected " << name;
    }
}

// Program words outside the top words of the chip's area less `fewerWords`
// (apart from the reset words), and EEPROM bytes beyond the chip's, of every
// bootloader of the given chips.
std::vector<std::string> WordsOutside(std::uint16_t fewerWords, const std::set<std::string>& chips) {
    std::vector<std::string> faults;
    for (const Entry& entry : Entries()) {
        if (!chips.empty() && !chips.contains(std::string(entry.chip->name))) continue;
        const std::string name = FileNameOf(entry);
        const std::uint32_t lowest = entry.chip->BootloaderFirstWord() + fewerWords;
        for (const auto& [word, value] : intel_hex::ReadWordImage((Folder / name).string())) {
            const bool program = word < pic16::ConfigFirstWord;
            const bool eeprom = word >= pic16::EepromFirstWord;
            if ((program && word >= ResetWords && (word < lowest || word >= entry.chip->programWords)) ||
                (eeprom && word - pic16::EepromFirstWord >= entry.chip->eepromBytes)) {
                char text[32];
                std::snprintf(text, sizeof text, ": word 0x%04X", static_cast<unsigned>(word));
                faults.push_back(name + text);
                break;
            }
        }
    }
    return faults;
}

// Every bootloader of the catalogue stays in the area the table gives its
// chip: the top 256 words on the 16F87x(A), 512 on the 16F88x; the check
// finds the bootloaders that start their area when it is 16 words smaller.
TEST(BuiltCatalogue, EveryBootloaderFitsTheAreaOfItsChip) {
    const std::vector<std::string> faults = WordsOutside(0, {});
    EXPECT_TRUE(faults.empty()) << faults.size() << " bootloaders reach further, the first " << faults.front();
    EXPECT_FALSE(WordsOutside(16, {"16F882"}).empty());
    EXPECT_FALSE(WordsOutside(16, {"16F873A"}).empty());
    EXPECT_EQ(FindChip("16F877A")->BootloaderWords(), 256);
    EXPECT_EQ(FindChip("16F882")->BootloaderWords(), 512);
}

// gpasm builds exactly the pairs the rule calls workable, on one chip of
// each family.
class GpasmAgrees : public ::testing::TestWithParam<const char*> {};

TEST_P(GpasmAgrees, WithTheUsartRuleOnEveryCrystalAndRate) {
    const Chip* chip = FindChip(GetParam());
    ASSERT_NE(chip, nullptr);
    test::TempDir work;
    int built = 0;
    for (const std::uint32_t crystal : Crystals()) {
        for (const std::uint32_t rate : Rates()) {
            const Entry entry{chip, crystal, rate};
            const Assembly assembly = AssembleBootloader(KORVANE_GPASM, KORVANE_BOOTLOADER_SOURCE, entry, work.Path());
            const bool workable = UsartFor(crystal, rate, chip->family).workable;
            EXPECT_EQ(assembly.assembled, workable)
                << FileNameOf(entry) << " (rule: " << PercentText(UsartFor(crystal, rate, chip->family).errorPercent)
                << ")\n"
                << assembly.messages;
            built += assembly.assembled;
        }
    }
    // 63 of the 72 pairs with the 8-bit generator; the 16F88x's 16-bit one
    // makes 8 more.
    EXPECT_EQ(built, chip->family == ChipFamily::F88x ? 71 : 63);
}

INSTANTIATE_TEST_SUITE_P(Families, GpasmAgrees, ::testing::Values("16F877A", "16F876", "16F887"));

}  // namespace
}  // namespace korvane::catalogue
