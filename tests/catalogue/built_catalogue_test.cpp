// The catalogue the build assembled, file by file, and gpasm against the
// catalogue's USART rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/gpasm.h"
#include "chips/chips.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/pic16_words.h"

namespace korvane::catalogue {
namespace {

using chips::FindChip;

const std::filesystem::path Folder = KORVANE_CATALOGUE_DIR;
// The entries built from the sources that are there.
const std::vector<Entry> Built = BuiltEntries(KORVANE_FIRMWARE_DIR);

bool Enhanced(ChipFamily family) { return chips::FamilyFacts(family).map == &chips::EnhancedMap; }

// The brown-out reset a file's configuration words set: "off", "4.0 V" or
// "2.1 V" (the 16F88x's BOR4V in its second word), "high" or "low" (the
// enhanced chips' BORV), or what is wrong.
std::string BrownOutOf(const intel_hex::WordImage& image, ChipFamily family) {
    const std::span<const chips::ConfigWord> words = chips::FamilyFacts(family).configWords;
    const auto config = image.find(words[0].wordAddress);
    if (config == image.end()) return "no configuration word";
    const std::uint16_t boren = words[0].Field("BOREN").mask;
    if (family != ChipFamily::F88x && !Enhanced(family)) return (config->second & boren) != 0 ? "4.0 V" : "off";
    const auto config2 = image.find(words[1].wordAddress);
    if (config2 == image.end()) return "no second configuration word";
    if ((config->second & boren) != boren) return "not always on";  // BOREN<1:0> = 11
    if (Enhanced(family)) return (config2->second & words[1].Field("BORV").mask) != 0 ? "low" : "high";
    return (config2->second & words[1].Field("BOR4V").mask) != 0 ? "4.0 V" : "2.1 V";
}

// The enhanced chips have no trip point near 4 V: the high one at either supply.
std::string ExpectedBrownOut(const Entry& entry) {
    if (Enhanced(entry.chip->family)) return "high";
    if (entry.supply == Supply::FiveVolts) return "4.0 V";
    return entry.chip->family == ChipFamily::F88x ? "2.1 V" : "off";
}

// Every entry of the table has its file, readable, measured as the index says;
// the folder holds no other bootloader.
TEST(BuiltCatalogue, HoldsEveryEntryAsTheIndexDescribesIt) {
    const auto index = ParseIndex(test::ReadBytes(Folder / IndexFileName));
    ASSERT_TRUE(index) << "no readable " << (Folder / IndexFileName);
    std::set<std::string> expected;
    for (const Entry& entry : Built) {
        const std::string name = FileNameOf(entry);
        expected.insert(name);
        const intel_hex::WordImage image = intel_hex::ReadWordImage((Folder / name).string());
        const chips::MemoryMap& map = entry.chip->Map();
        std::uint32_t first = 0, words = 0;
        for (const auto& [word, value] : image) {
            if (word < entry.chip->Facts().relocatedWords || word >= map.configFirstWord) continue;
            if (words++ == 0) first = word;
        }
        const auto listed = index->find(name);
        ASSERT_NE(listed, index->end()) << name;
        EXPECT_EQ(listed->second.firstWord, first) << name;
        EXPECT_EQ(listed->second.words, words) << name;
        EXPECT_TRUE(image.contains(map.configWord)) << name << " carries no configuration word";
        EXPECT_EQ(BrownOutOf(image, entry.chip->family), ExpectedBrownOut(entry)) << name;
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
    for (const Entry& entry : Built) {
        if (!chips.empty() && !chips.contains(std::string(entry.chip->name))) continue;
        const std::string name = FileNameOf(entry);
        const std::uint32_t lowest = entry.chip->BootloaderFirstWord() + fewerWords;
        const chips::MemoryMap& map = entry.chip->Map();
        for (const auto& [word, value] : intel_hex::ReadWordImage((Folder / name).string())) {
            const bool program = map.ClassOf(word) == chips::AddressClass::Program;
            const bool eeprom = map.ClassOf(word) == chips::AddressClass::Eeprom;
            if ((program && word >= entry.chip->Facts().relocatedWords &&
                 (word < lowest || word >= entry.chip->programWords)) ||
                (eeprom && word - map.eepromFirstWord >= entry.chip->eepromBytes)) {
                char text[32];
                std::snprintf(text, sizeof text, ": word 0x%04X", static_cast<unsigned>(word));
                faults.push_back(name + text);
                break;
            }
        }
    }
    return faults;
}

// The configuration words each file writes are among those the chip table
// gives its bootloader, and each of those is written by some file: the run
// warns of a file's words by that table.
TEST(BuiltCatalogue, ConfigurationWordsAreTheChipTablesBootloaderValues) {
    std::map<std::pair<ChipFamily, std::uint32_t>, std::set<std::uint16_t>> written;
    for (const Entry& entry : Built) {
        const intel_hex::WordImage image = intel_hex::ReadWordImage((Folder / FileNameOf(entry)).string());
        for (const chips::ConfigWord& word : entry.chip->Facts().configWords) {
            const auto found = image.find(word.wordAddress);
            ASSERT_NE(found, image.end()) << FileNameOf(entry);
            const std::set<std::uint16_t> own(word.bootloaderValues.begin(), word.bootloaderValues.end());
            EXPECT_TRUE(own.contains(found->second)) << FileNameOf(entry) << std::hex << " 0x" << found->second;
            written[{entry.chip->family, word.wordAddress}].insert(found->second);
        }
    }
    for (const chips::Family& family : chips::Families()) {
        if (!std::filesystem::exists(std::filesystem::path(KORVANE_FIRMWARE_DIR) / family.bootloaderSource)) continue;
        const auto shipped = [&](const Chip& chip) {
            return chip.family == family.id && chip.leftOutOfCatalogue.empty();
        };
        if (std::none_of(chips::Chips().begin(), chips::Chips().end(), shipped)) continue;  // the 16F1788's
        for (const chips::ConfigWord& word : family.configWords) {
            const std::set<std::uint16_t> own(word.bootloaderValues.begin(), word.bootloaderValues.end());
            EXPECT_EQ((written[{family.id, word.wordAddress}]), own) << family.name;
        }
    }
}

// Every bootloader of the catalogue stays in the area the table gives its
// chip: the top 256 words on the 8K-word 16F87x(A), 512 on the 4K-word ones,
// the 16F88x and the enhanced chips; the check finds the bootloaders that
// start their area when it is 16 words smaller.
TEST(BuiltCatalogue, EveryBootloaderFitsTheAreaOfItsChip) {
    for (const auto& [name, words] : {std::pair{"16F877A", 256u}, std::pair{"16F876", 256u}, std::pair{"16F873A", 512u},
                                      std::pair{"16F874", 512u}, std::pair{"16F882", 512u}, std::pair{"16F887", 512u}})
        EXPECT_EQ(chips::FindChip(name)->bootloaderWords, words) << name;
    const std::vector<std::string> faults = WordsOutside(0, {});
    EXPECT_TRUE(faults.empty()) << faults.size() << " bootloaders reach further, the first " << faults.front();
    EXPECT_FALSE(WordsOutside(16, {"16F882"}).empty());
    EXPECT_FALSE(WordsOutside(16, {"16F873A"}).empty());
    // The enhanced builds hold their area from its first word (the jump
    // from word 0 goes there); one chip of each family.
    for (const char* name : {"12F1822", "16F1825", "16F1709"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::any_of(Built.begin(), Built.end(), [&](const Entry& e) { return e.chip->name == name; }));
        EXPECT_FALSE(WordsOutside(16, {name}).empty());
    }
}

// The 5 V files are the bootloader as gpasm builds it when no supply is
// given, byte for byte: what the catalogue held before it knew supplies.
TEST(BuiltCatalogue, FiveVoltFilesAreTheBuildWithoutASupply) {
    const std::string plain = test::ReadBytes(KORVANE_BOOTLOADER_PLAIN_HEX);  // 16F877A, 20 MHz, 19200
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plain == test::ReadBytes(Folder / "korvane-bootloader-16F877A-20MHz-19200-5V.hex"));
    EXPECT_FALSE(plain == test::ReadBytes(Folder / "korvane-bootloader-16F877A-10MHz-19200-3.3V.hex"));
}

// gpasm builds exactly the pairs the rule calls workable with the crystals
// the chip allows at each supply, on one chip of each family.
class GpasmAgrees : public ::testing::TestWithParam<const char*> {};

TEST_P(GpasmAgrees, WithTheUsartRuleOnEveryCrystalAndRateAtEachSupply) {
    const Chip* chip = FindChip(GetParam());
    ASSERT_NE(chip, nullptr);
    test::TempDir work;
    const std::string source = (std::filesystem::path(KORVANE_FIRMWARE_DIR) / chip->Facts().bootloaderSource).string();
    std::map<Supply, int> built;
    for (const Supply supply : Supplies()) {
        for (const std::uint32_t crystal : Crystals()) {
            for (const std::uint32_t rate : Rates()) {
                const Entry entry{chip, crystal, rate, supply};
                const Assembly assembly =
                    AssembleBootloader(KORVANE_GPASM, KORVANE_FIRMWARE_DIR, source, entry, work.Path());
                const UsartSetting usart = UsartFor(crystal, rate, chip->family);
                const bool allowed = CrystalAllowed(chip->family, crystal, supply);
                EXPECT_EQ(assembly.assembled, usart.Buildable() && allowed)
                    << FileNameOf(entry) << " (rule: " << PercentText(usart.errorPercent)
                    << (usart.receivable ? "" : ", too fast to receive")
                    << (allowed ? "" : ", crystal too fast for the supply") << ")\n"
                    << assembly.messages;
                built[supply] += assembly.assembled;
            }
        }
    }
    // At 5 V 86 of the 132 pairs with the 8-bit generator; the 16F88x's
    // 16-bit one makes 13 more (after 56000 baud only at divisors gpsim
    // receives at). At 3.3 V the pairs of the crystals up to 10 MHz, on
    // the 16F87x up to 4 MHz. The enhanced bootloader: 90 of the 96 pairs
    // up to 115200 at either supply.
    const bool wide = chip->family == ChipFamily::F88x;
    if (Enhanced(chip->family)) {
        EXPECT_EQ(built[Supply::FiveVolts], 90);
        EXPECT_EQ(built[Supply::ThreePointThreeVolts], 90);
        return;
    }
    EXPECT_EQ(built[Supply::FiveVolts], wide ? 99 : 86);
    EXPECT_EQ(built[Supply::ThreePointThreeVolts], wide ? 38 : chip->family == ChipFamily::F87x ? 12 : 34);
}

INSTANTIATE_TEST_SUITE_P(Families, GpasmAgrees,
                         ::testing::Values("16F877A", "16F876", "16F887", "12F1822", "16F1825", "16F1709", "16F1788"));

// The cycles the bootloader spends on a waiting frame byte are counted by
// hand through its receive loop; each source's limit (RX_BYTE_CYCLES in its
// clock_settings.inc) and the family's count the catalogue's rule uses must
// be the same.
TEST(ReceiveCycles, AreTheSameInTheFirmwareAndTheCatalogue) {
    for (const char* name : {"16F877A", "16F1825"}) {
        const Chip* chip = FindChip(name);
        ASSERT_NE(chip, nullptr);
        test::TempDir work;
        const std::filesystem::path firmware = std::filesystem::path(KORVANE_FIRMWARE_DIR);
        const std::filesystem::path folder = (firmware / chip->Facts().bootloaderSource).parent_path();
        const std::string source = work.Write("probe.asm",
                                              "        #include \"chip_settings.inc\"\n"
                                              "        #include \"clock_settings.inc\"\n"
                                              "        org     0\n"
                                              "        dw      RX_BYTE_CYCLES\n"
                                              "        end\n");
        const std::string hex = (work.Path() / "probe.hex").string();
        const std::string command = "'" + std::string(KORVANE_GPASM) + "' -q -n -p " + chip->ProcessorName() + " -I '" +
                                    folder.string() + "' -I '" + firmware.string() + "' -o '" + hex + "' '" + source +
                                    "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const intel_hex::WordImage words = intel_hex::ReadWordImage(hex);
        ASSERT_TRUE(words.contains(0));
        EXPECT_EQ(words.at(0), chip->Facts().receiveCyclesPerByte) << name;
    }
    EXPECT_EQ(FindChip("16F877A")->Facts().receiveCyclesPerByte, ReceiveCyclesPerByte);
}

}  // namespace
}  // namespace korvane::catalogue
