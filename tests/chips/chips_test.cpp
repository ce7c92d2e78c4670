#include "chips/chips.h"

#include <gtest/gtest.h>

#include <ios>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::chips {
namespace {

TEST(ClassicMap, BoundariesOfTheMemories) {
    const MemoryMap& map = ClassicMap;
    EXPECT_EQ(map.ClassOf(0x0000), AddressClass::Program);
    EXPECT_EQ(map.ClassOf(0x1FFF), AddressClass::Program);
    EXPECT_EQ(map.ClassOf(0x2000), AddressClass::Config);
    EXPECT_EQ(map.ClassOf(0x20FF), AddressClass::Config);
    EXPECT_EQ(map.ClassOf(0x2100), AddressClass::Eeprom);
    EXPECT_EQ(map.ClassOf(0xFFFF), AddressClass::Eeprom);
    // As gpasm writes them: the configuration word at HEX 0x400E, EEPROM from 0x4200.
    EXPECT_EQ(HexAddressOf(map.configWord), 0x400Eu);
    EXPECT_EQ(HexAddressOf(map.eepromFirstWord), 0x4200u);
    EXPECT_EQ(map.ConfigWords(), 256u);
    EXPECT_EQ(map.EepromEndWord(), 0x2200u);
}

TEST(Chips, NamesAreFoundInAnyCaseWithOrWithoutPic) {
    struct Case {
        const char* text;
        const char* found;  // nullptr: no such chip
    };
    const Case cases[] = {
        {"16F877A", "16F877A"}, {"pic16f877a", "16F877A"}, {"PIC16F887", "16F887"},
        {"16f873", "16F873"},   {"Pic16F882", "16F882"},   {"16F87", nullptr},
        {"16F877AA", nullptr},  {"18F452", nullptr},       {"PIC", nullptr},
        {"", nullptr},          {" 16F877A", nullptr},     {"16F1877", nullptr},
    };
    for (const Case& c : cases) {
        const Chip* chip = FindChip(c.text);
        if (c.found == nullptr) {
            EXPECT_EQ(chip, nullptr) << c.text;
        } else {
            ASSERT_NE(chip, nullptr) << c.text;
            EXPECT_EQ(chip->name, c.found);
        }
    }
}

TEST(Chips, TheBootloaderTakesTheTopTwoPagesOfEachMemorySize) {
    struct Case {
        const char* chip;
        std::uint32_t firstWord;
        std::uint32_t eepromBytes;
        ChipFamily family;
    };
    const Case cases[] = {
        {"16F882", 0x0600, 128, ChipFamily::F88x},   {"16F883", 0x0E00, 256, ChipFamily::F88x},
        {"16F873A", 0x0E00, 128, ChipFamily::F87xA}, {"16F877A", 0x1E00, 256, ChipFamily::F87xA},
        {"16F876", 0x1E00, 256, ChipFamily::F87x},   {"16F887", 0x1E00, 256, ChipFamily::F88x},
    };
    for (const Case& c : cases) {
        const Chip* chip = FindChip(c.chip);
        ASSERT_NE(chip, nullptr) << c.chip;
        EXPECT_EQ(chip->BootloaderFirstWord(), c.firstWord) << c.chip;
        EXPECT_EQ(chip->eepromBytes, c.eepromBytes) << c.chip;
        EXPECT_EQ(chip->family, c.family) << c.chip;
    }
    EXPECT_EQ(Chips().size(), 13u);
    EXPECT_EQ(FindChip("16F886")->ProcessorName(), "p16f886");
    EXPECT_EQ(ChipChoices(),
              "16F873A, 16F874A, 16F876A, 16F877A, 16F873, 16F874, 16F876, 16F877, 16F882, 16F883, 16F884, 16F886 "
              "and 16F887");
}

// What every chip's row must hold for the bootloader and the host to be
// right on it: a memory its map can hold, a bootloader page of whole rows at
// the top of it, rows of whole write blocks and erase rows, configuration
// words inside the map's configuration area.
TEST(Chips, EveryRowFitsItsMapAndItsBootloader) {
    for (const Chip& chip : Chips()) {
        SCOPED_TRACE(std::string(chip.name));
        const Family& family = chip.Facts();
        const MemoryMap& map = chip.Map();
        EXPECT_EQ(family.id, chip.family);
        EXPECT_LE(chip.programWords, map.programWords);
        EXPECT_LE(chip.eepromBytes, map.eepromBytes);
        EXPECT_EQ(chip.programWords % chip.bootloaderWords, 0u);
        EXPECT_EQ(chip.bootloaderWords % family.bootloaderRowWords, 0u);
        EXPECT_EQ(family.bootloaderRowWords % chip.writeBlockWords, 0u);
        EXPECT_EQ(family.bootloaderRowWords % family.eraseRowWords, 0u);
        EXPECT_LT(family.relocatedWords, family.bootloaderRowWords * 2u);
        ASSERT_FALSE(family.configWords.empty());
        EXPECT_EQ(family.configWords.front().wordAddress, map.configWord);
        EXPECT_LE(family.configWords.back().wordAddress, map.lastConfigWord);
    }
}

// The identity block names a chip by its device ID alone.
TEST(Chips, DeviceIdsNameOneChipEach) {
    std::set<std::uint16_t> ids;
    for (const Chip& chip : Chips()) {
        SCOPED_TRACE(std::string(chip.name));
        EXPECT_NE(chip.deviceId, 0u);
        EXPECT_EQ(chip.deviceId & ~WordMask, 0u);
        EXPECT_TRUE(ids.insert(chip.deviceId).second);
    }
}

// Each configuration word's fields are named once, lie within its 14 bits
// and share no bit.
TEST(Families, ConfigurationFieldsAreDistinctBitsOfTheWord) {
    for (const Family& family : Families()) {
        for (const ConfigWord& word : family.configWords) {
            SCOPED_TRACE(std::string(family.name) + " word " + std::to_string(word.wordAddress));
            std::uint16_t seen = 0;
            std::set<std::string_view> names;
            for (const ConfigField& field : word.fields) {
                EXPECT_NE(field.mask, 0u) << field.name;
                EXPECT_EQ(field.mask & ~WordMask, 0u) << field.name;
                EXPECT_EQ(field.mask & seen, 0u) << field.name;
                EXPECT_TRUE(names.insert(field.name).second) << field.name;
                seen = static_cast<std::uint16_t>(seen | field.mask);
            }
        }
    }
    // The brown-out fields the catalogue's builds set per supply.
    EXPECT_EQ(FamilyFacts(ChipFamily::F87xA).configWords[0].Field("BOREN").mask, 0x0040);
    EXPECT_EQ(FamilyFacts(ChipFamily::F88x).configWords[0].Field("BOREN").mask, 0x0300);
    EXPECT_EQ(FamilyFacts(ChipFamily::F88x).configWords[1].Field("BOR4V").mask, 0x0100);
    EXPECT_EQ(FamilyFacts(ChipFamily::F88x).configWords[1].wordAddress, 0x2008u);
    EXPECT_EQ(FamilyFacts(ChipFamily::F87x).configWords[0].Field("BOR4V").mask, 0);
}

}  // namespace
}  // namespace korvane::chips

namespace korvane::chips {
namespace {

// The settings a configuration word differs from the bootloader's in.
TEST(Chips, ConfigurationWordsAreComparedSettingBySetting) {
    struct Case {
        const char* chip;
        std::uint32_t word;
        std::uint16_t value;
        std::vector<std::string_view> settings;
    };
    for (const Case& c : {
             Case{"16F877A", 0x2007, 0x3F72, {}},                                 // the 5 V HS build's own
             Case{"16F877A", 0x2007, 0x3F31, {}},                                 // the 3.3 V XT build's own
             Case{"16F877A", 0x2007, 0x3F7E, {"watchdog"}},                       // WDTE set
             Case{"16F877A", 0x2007, 0x3FFF, {"oscillator", "watchdog", "LVP"}},  // RC
             Case{"16F877A", 0x2007, 0x1F72, {"code protection"}},                // CP on
             Case{"16F877", 0x2007, 0x0F72, {"code protection"}},                 // CP1:CP0 both
             Case{"16F887", 0x2007, 0x23E4, {"oscillator"}},                      // INTOSC
             Case{"16F887", 0x2007, 0x22E2, {"brown-out"}},                       // BOREN 10: off in sleep
             Case{"16F887", 0x2008, 0x3EFF, {}},                                  // 2.1 V, a 3.3 V build's
             Case{"16F877A", 0x2008, 0x0000, {}},                                 // no such word on the chip
         }) {
        const Chip* chip = FindChip(c.chip);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(DifferingSettings(*chip, c.word, c.value), c.settings) << c.chip << " " << std::hex << c.value;
    }
}

}  // namespace
}  // namespace korvane::chips
