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
    EXPECT_FALSE(map.HonoursLinearAddresses());
}

TEST(EnhancedMap, BoundariesOfTheMemories) {
    const MemoryMap& map = EnhancedMap;
    EXPECT_EQ(map.ClassOf(0x7FFF), AddressClass::Program);
    EXPECT_EQ(map.ClassOf(0x8000), AddressClass::Config);
    EXPECT_EQ(map.ClassOf(0xEFFF), AddressClass::Config);
    EXPECT_EQ(map.ClassOf(0xF000), AddressClass::Eeprom);
    // As gpasm writes them: the ID words at HEX 0x10000, the configuration
    // words at 0x1000E and 0x10010, EEPROM from 0x1E000.
    EXPECT_EQ(HexAddressOf(map.configFirstWord), 0x10000u);
    EXPECT_EQ(HexAddressOf(map.configWord), 0x1000Eu);
    EXPECT_EQ(HexAddressOf(map.lastConfigWord), 0x10010u);
    EXPECT_EQ(HexAddressOf(map.eepromFirstWord), 0x1E000u);
    EXPECT_EQ(map.EepromEndWord(), 0xF100u);
    EXPECT_TRUE(map.HonoursLinearAddresses());
    // A frame's word address has 16 bits.
    EXPECT_EQ(map.lastHexByte / 2, 0xFFFFu);
}

TEST(Chips, NamesAreFoundInAnyCaseWithOrWithoutPic) {
    struct Case {
        const char* text;
        const char* found;  // nullptr: no such chip
    };
    const Case cases[] = {
        {"16F877A", "16F877A"},    {"pic16f877a", "16F877A"},
        {"PIC16F887", "16F887"},   {"16f873", "16F873"},
        {"Pic16F882", "16F882"},   {"16F87", nullptr},
        {"16F877AA", nullptr},     {"18F452", nullptr},
        {"PIC", nullptr},          {"", nullptr},
        {" 16F877A", nullptr},     {"16F1877", nullptr},
        {"pic12f1822", "12F1822"}, {"16f1825", "16F1825"},
        {"PIC16F1788", "16F1788"}, {"16F1503", nullptr},  // no EUSART: no bootloader of ours runs on it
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

TEST(Chips, TheBootloaderTakesTheTopTwoPagesOnClassicChipsAndTheTopPageOnEnhancedOnes) {
    struct Case {
        const char* chip;
        std::uint32_t firstWord;
        std::uint32_t eepromBytes;
        ChipFamily family;
    };
    const Case cases[] = {
        {"16F882", 0x0600, 128, ChipFamily::F88x},
        {"16F883", 0x0E00, 256, ChipFamily::F88x},
        {"16F873A", 0x0E00, 128, ChipFamily::F87xA},
        {"16F877A", 0x1E00, 256, ChipFamily::F87xA},
        {"16F876", 0x1E00, 256, ChipFamily::F87x},
        {"16F887", 0x1E00, 256, ChipFamily::F88x},
        // The enhanced mid-range: the top 512 words, the 16F1705/1709 without EEPROM.
        {"12F1822", 0x0600, 256, ChipFamily::F1822},
        {"16F1823", 0x0600, 256, ChipFamily::F1822},
        {"12F1840", 0x0E00, 256, ChipFamily::F1825},
        {"16F1825", 0x1E00, 256, ChipFamily::F1825},
        {"16F1705", 0x1E00, 0, ChipFamily::F170x},
        {"16F1709", 0x1E00, 0, ChipFamily::F170x},
        {"16F1788", 0x3E00, 256, ChipFamily::F178x},
        {"16F1827", 0x0E00, 256, ChipFamily::F1825},
        {"16F1847", 0x1E00, 256, ChipFamily::F1825},
    };
    for (const Case& c : cases) {
        const Chip* chip = FindChip(c.chip);
        ASSERT_NE(chip, nullptr) << c.chip;
        EXPECT_EQ(chip->BootloaderFirstWord(), c.firstWord) << c.chip;
        EXPECT_EQ(chip->eepromBytes, c.eepromBytes) << c.chip;
        EXPECT_EQ(chip->family, c.family) << c.chip;
    }
    EXPECT_EQ(Chips().size(), 22u);
    EXPECT_EQ(FindChip("16F886")->ProcessorName(), "p16f886");
    EXPECT_EQ(FindChip("12F1840")->ProcessorName(), "p12f1840");
    EXPECT_EQ(ChipChoices(),
              "16F873A, 16F874A, 16F876A, 16F877A, 16F873, 16F874, 16F876, 16F877, 16F882, 16F883, 16F884, 16F886, "
              "16F887, 12F1822, 16F1823, 12F1840, 16F1825, 16F1705, 16F1709, 16F1788, 16F1827 and 16F1847");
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

// The enhanced mid-range's rows (16 or 32 words, the latches as many), and
// the values its bootloader writes: each sets every field the bootloader
// relies on or the user must not find changed, by the field masks.
TEST(Families, EnhancedRowsAndTheBootloadersConfiguration) {
    for (const auto& [name, row] : {std::pair{"12F1822", 16u}, std::pair{"16F1823", 16u}, std::pair{"12F1840", 32u},
                                    std::pair{"16F1825", 32u}, std::pair{"16F1705", 32u}, std::pair{"16F1709", 32u},
                                    std::pair{"16F1788", 32u}, std::pair{"16F1827", 32u}, std::pair{"16F1847", 32u}}) {
        const Chip* chip = FindChip(name);
        ASSERT_NE(chip, nullptr) << name;
        EXPECT_EQ(chip->Facts().bootloaderRowWords, row) << name;
        EXPECT_EQ(chip->writeBlockWords, row) << name;
        EXPECT_EQ(chip->Facts().eraseRowWords, row) << name;
        EXPECT_EQ(&chip->Map(), &EnhancedMap) << name;
        EXPECT_NE(chip->Facts().bootloaderSource, ClassicBootloaderSource) << name;
    }
    struct Setting {
        std::size_t word;  // 0: CONFIG1, 1: CONFIG2
        const char* field;
        std::uint16_t value;  // the field's bits as every build writes them
    };
    const Setting every[] = {
        {0, "WDTE", 0x0000},  {0, "PWRTE", 0x0000}, {0, "MCLRE", 0x0040},    {0, "CP", 0x0080},
        {0, "CPD", 0x0100},   {0, "BOREN", 0x0600}, {0, "CLKOUTEN", 0x0800}, {0, "IESO", 0x0000},
        {0, "FCMEN", 0x0000}, {1, "WRT", 0x0003},   {1, "STVREN", 0x0200},   {1, "LVP", 0x0000},
    };
    for (const ChipFamily id : {ChipFamily::F1822, ChipFamily::F1825, ChipFamily::F170x, ChipFamily::F178x}) {
        const Family& family = FamilyFacts(id);
        SCOPED_TRACE(std::string(family.name));
        ASSERT_EQ(family.configWords.size(), 2u);
        EXPECT_EQ(family.configWords[0].wordAddress, 0x8007u);
        EXPECT_EQ(family.configWords[1].wordAddress, 0x8008u);
        for (const Setting& s : every) {
            const ConfigWord& word = family.configWords[s.word];
            const std::uint16_t mask = word.Field(s.field).mask;
            if (mask == 0) {
                EXPECT_EQ(std::string_view(s.field), "CPD") << "only the CPD may be missing";  // 16F1705/1709
                continue;
            }
            for (const std::uint16_t value : word.bootloaderValues)
                EXPECT_EQ(value & mask, s.value) << s.field << " in 0x" << std::hex << value;
        }
        // The oscillators: INTOSC, HS and XT; the PLL both ways; the
        // brown-out trip point high at either supply.
        std::set<std::uint16_t> oscillators, pll, borv;
        for (const std::uint16_t value : family.configWords[0].bootloaderValues) oscillators.insert(value & 0x0007);
        for (const std::uint16_t value : family.configWords[1].bootloaderValues) {
            pll.insert(value & family.configWords[1].Field("PLLEN").mask);
            borv.insert(value & family.configWords[1].Field("BORV").mask);
        }
        EXPECT_EQ(oscillators, (std::set<std::uint16_t>{0x4, 0x2, 0x1}));
        EXPECT_EQ(pll, (std::set<std::uint16_t>{0x0000, 0x0100}));
        EXPECT_EQ(borv, (std::set<std::uint16_t>{0x0000}));
    }
    EXPECT_EQ(FamilyFacts(ChipFamily::F170x).configWords[0].Field("CPD").mask, 0);
    EXPECT_EQ(FamilyFacts(ChipFamily::F170x).configWords[1].Field("PPS1WAY").mask, 0x0004);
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
             Case{"16F1825", 0x8007, 0x0FC4, {}},                                 // the INTOSC builds' own
             Case{"16F1825", 0x8007, 0x3FFF, {"oscillator", "watchdog"}},         // erased: ECH, WDT on
             Case{"16F1825", 0x8007, 0x0F84, {"MCLR"}},                           // MCLRE off
             Case{"16F1825", 0x8008, 0x3FFF, {"brown-out", "LVP"}},               // erased: PLL on, BORV low
             Case{"16F1825", 0x8008, 0x19FF, {"stack overflow reset"}},           // STVREN off
             Case{"16F1823", 0x8008, 0x1BFC, {"write protection"}},               // WRT all
             Case{"16F1705", 0x8008, 0x13FF, {"brown-out"}},                      // LPBOR on
             Case{"16F1825", 0x2007, 0x3F72, {}},                                 // a classic address
         }) {
        const Chip* chip = FindChip(c.chip);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(DifferingSettings(*chip, c.word, c.value), c.settings) << c.chip << " " << std::hex << c.value;
    }
}

}  // namespace
}  // namespace korvane::chips
