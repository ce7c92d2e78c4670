#include "chips/chips.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvane::chips {

namespace {

// The configuration words' fields, from each family's configuration word
// register (DS39582, DS30292, DS41291); the masks are those of gputils'
// processor headers (p16f877a.inc, p16f877.inc, p16f887.inc).
constexpr std::array<ConfigField, 9> F87xAConfigFields{{
    {"FOSC", 0x0003, "oscillator"},
    {"WDTE", 0x0004, "watchdog"},
    {"PWRTE", 0x0008, ""},
    {"BOREN", 0x0040, "brown-out"},
    {"LVP", 0x0080, "LVP"},
    {"CPD", 0x0100, "code protection"},
    {"WRT", 0x0600, ""},
    {"DEBUG", 0x0800, ""},
    {"CP", 0x2000, "code protection"},
}};
constexpr std::array<ConfigField, 9> F87xConfigFields{{
    {"FOSC", 0x0003, "oscillator"},
    {"WDTE", 0x0004, "watchdog"},
    {"PWRTE", 0x0008, ""},
    {"CP", 0x3030, "code protection"},  // CP1:CP0, twice
    {"BOREN", 0x0040, "brown-out"},
    {"LVP", 0x0080, "LVP"},
    {"CPD", 0x0100, "code protection"},
    {"WRT", 0x0200, ""},  // set: the program may write its own memory
    {"DEBUG", 0x0800, ""},
}};
constexpr std::array<ConfigField, 11> F88xConfig1Fields{{
    {"FOSC", 0x0007, "oscillator"},
    {"WDTE", 0x0008, "watchdog"},
    {"PWRTE", 0x0010, ""},
    {"MCLRE", 0x0020, ""},
    {"CP", 0x0040, "code protection"},
    {"CPD", 0x0080, "code protection"},
    {"BOREN", 0x0300, "brown-out"},
    {"IESO", 0x0400, ""},
    {"FCMEN", 0x0800, ""},
    {"LVP", 0x1000, "LVP"},
    {"DEBUG", 0x2000, ""},
}};
constexpr std::array<ConfigField, 2> F88xConfig2Fields{{
    {"BOR4V", 0x0100, "brown-out"},  // set: brown-out reset at 4.0 V, clear: 2.1 V
    {"WRT", 0x0600, ""},
}};

// The enhanced mid-range's two configuration words, from gputils' processor
// headers (p12f1822.inc, p16f1823.inc, p12f1840.inc, p16f1825.inc,
// p16f1827.inc, p16f1847.inc, p16f1705.inc, p16f1709.inc, p16f1788.inc),
// which name the same bits on every one of these chips; the 16F1705/1709 have no CPD and add PPS1WAY,
// ZCDDIS and LPBOR, the 16F1788 adds VCAPEN and LPBOR. The datasheets'
// configuration word registers (DS41413, DS41441, DS41440, DS40001729,
// DS40001675) are still to be compared with them.
constexpr std::array<ConfigField, 10> EnhancedConfig1Fields{{
    {"FOSC", 0x0007, "oscillator"},
    {"WDTE", 0x0018, "watchdog"},
    {"PWRTE", 0x0020, ""},
    {"MCLRE", 0x0040, "MCLR"},
    {"CP", 0x0080, "code protection"},
    {"CPD", 0x0100, "code protection"},
    {"BOREN", 0x0600, "brown-out"},
    {"CLKOUTEN", 0x0800, ""},
    {"IESO", 0x1000, ""},
    {"FCMEN", 0x2000, ""},
}};
constexpr std::array<ConfigField, 9> F170xConfig1Fields{{
    {"FOSC", 0x0007, "oscillator"},
    {"WDTE", 0x0018, "watchdog"},
    {"PWRTE", 0x0020, ""},
    {"MCLRE", 0x0040, "MCLR"},
    {"CP", 0x0080, "code protection"},
    {"BOREN", 0x0600, "brown-out"},
    {"CLKOUTEN", 0x0800, ""},
    {"IESO", 0x1000, ""},
    {"FCMEN", 0x2000, ""},
}};
constexpr std::array<ConfigField, 6> EnhancedConfig2Fields{{
    {"WRT", 0x0003, "write protection"},
    {"PLLEN", 0x0100, "oscillator"},
    {"STVREN", 0x0200, "stack overflow reset"},
    {"BORV", 0x0400, "brown-out"},  // set: the low trip point, clear: the high one
    {"DEBUG", 0x1000, ""},
    {"LVP", 0x2000, "LVP"},
}};
constexpr std::array<ConfigField, 9> F170xConfig2Fields{{
    {"WRT", 0x0003, "write protection"},
    {"PPS1WAY", 0x0004, ""},
    {"ZCDDIS", 0x0080, ""},
    {"PLLEN", 0x0100, "oscillator"},
    {"STVREN", 0x0200, "stack overflow reset"},
    {"BORV", 0x0400, "brown-out"},
    {"LPBOR", 0x0800, "brown-out"},
    {"DEBUG", 0x1000, ""},
    {"LVP", 0x2000, "LVP"},
}};
constexpr std::array<ConfigField, 8> F178xConfig2Fields{{
    {"WRT", 0x0003, "write protection"},
    {"VCAPEN", 0x0020, ""},
    {"PLLEN", 0x0100, "oscillator"},
    {"STVREN", 0x0200, "stack overflow reset"},
    {"BORV", 0x0400, "brown-out"},
    {"LPBOR", 0x0800, "brown-out"},
    {"DEBUG", 0x1000, ""},
    {"LVP", 0x2000, "LVP"},
}};

// What firmware/enhanced/bootloader.asm writes to them. CONFIG1: the
// internal oscillator (FOSC 100), or HS (010) above a 4 MHz crystal and XT
// (001) up to it; watchdog off, power-up timer on, MCLR on (the restart pulse
// needs it), code and data protection off, brown-out reset on, CLKOUT, the
// two-speed start and the clock monitor off. CONFIG2: write protection off,
// the 4x PLL on only for the 32 MHz internal oscillator, the stack overflow
// reset on (no path may leave a call on the stack), the brown-out trip point
// high at either supply, LVP off, DEBUG off; on the 16F1705/1709 PPS1WAY off
// (the bootloader can unlock the pin selection again after a jump to 0 from a
// program that locked it), the zero-cross detector off and the low-power
// brown-out off (as erased), on the 16F1788 VCAPEN and LPBOR off (as erased).
// The high trip point at 3.3 V too: these chips have no trip point near 4 V,
// and the low one lies below the supply the fast clocks need (the later
// PIC16F1xxxx datasheets recommend the high one at 16 MHz and above; for
// these chips recalled from DS41440 and the others, not confirmed here).
// tests/catalogue holds these to every file of the built catalogue.
constexpr std::array<std::uint16_t, 3> EnhancedBootloaderConfig1{0x0FC4, 0x0FC2, 0x0FC1};  // INTOSC, HS, XT
constexpr std::array<std::uint16_t, 2> EnhancedBootloaderConfig2{0x1AFF, 0x1BFF};          // PLL off/on
constexpr std::array<std::uint16_t, 2> F170xBootloaderConfig2{0x1AFB, 0x1BFB};             // PPS1WAY off

// What firmware/bootloader.asm writes to them: the oscillator HS above a
// 4 MHz crystal, XT up to it; the brown-out reset of supply_settings.inc (on
// at 5 V; at 3.3 V off on the 16F87x(A), at 2.1 V on the 16F88x; the 16F87x
// runs at 3.3 V on crystals up to 4 MHz only, so never HS with it off);
// everything else fixed: watchdog, LVP, code protection and DEBUG off, the
// power-up timer on. tests/catalogue holds these to every file of the built
// catalogue.
constexpr std::array<std::uint16_t, 4> F87xABootloaderConfig{0x3F72, 0x3F71, 0x3F32, 0x3F31};  // HS/XT, BOR on/off
constexpr std::array<std::uint16_t, 3> F87xBootloaderConfig{0x3F72, 0x3F71, 0x3F31};           // WRT set
constexpr std::array<std::uint16_t, 2> F88xBootloaderConfig1{0x23E2, 0x23E1};                  // HS/XT
constexpr std::array<std::uint16_t, 2> F88xBootloaderConfig2{0x3FFF, 0x3EFF};                  // BOR 4.0 V/2.1 V

constexpr std::uint32_t ClassicConfig1 = ClassicMap.configWord;
constexpr std::array<ConfigWord, 1> F87xAConfigWords{{{ClassicConfig1, F87xAConfigFields, F87xABootloaderConfig}}};
constexpr std::array<ConfigWord, 1> F87xConfigWords{{{ClassicConfig1, F87xConfigFields, F87xBootloaderConfig}}};
constexpr std::array<ConfigWord, 2> F88xConfigWords{{
    {ClassicConfig1, F88xConfig1Fields, F88xBootloaderConfig1},
    {ClassicConfig1 + 1, F88xConfig2Fields, F88xBootloaderConfig2},
}};

constexpr std::uint32_t EnhancedConfig1 = EnhancedMap.configWord;
constexpr std::array<ConfigWord, 2> EnhancedConfigWords{{
    {EnhancedConfig1, EnhancedConfig1Fields, EnhancedBootloaderConfig1},
    {EnhancedConfig1 + 1, EnhancedConfig2Fields, EnhancedBootloaderConfig2},
}};
constexpr std::array<ConfigWord, 2> F170xConfigWords{{
    {EnhancedConfig1, F170xConfig1Fields, EnhancedBootloaderConfig1},
    {EnhancedConfig1 + 1, F170xConfig2Fields, F170xBootloaderConfig2},
}};
constexpr std::array<ConfigWord, 2> F178xConfigWords{{
    {EnhancedConfig1, EnhancedConfig1Fields, EnhancedBootloaderConfig1},
    {EnhancedConfig1 + 1, F178xConfig2Fields, EnhancedBootloaderConfig2},
}};

constexpr std::uint16_t ResetWords = 4;

// Writing program memory: DS39582 section 3.6 (16F87xA: four-word blocks,
// each erased by its own write), DS30292 (16F87x: one word, erased by its
// write), DS41291H section 10.2 (16F88x: "16-word erase by 8-word write",
// the row erased with the write of its first block). The bootloader's row is
// a whole number of both, which suits either latch size.
// The write times are the typical erase/write cycle times of program memory
// (TPEW) and data EEPROM (TDEW): 16F87xA (DS39582) 4 ms and 4 ms, 16F87x
// (DS30292) 4 ms and 4 ms, 16F88x (DS41291) 2 ms and 5 ms; docs/firmware.md
// says what of them is still to be confirmed in the datasheets' text.
// The crystals (DS39582B section 17.1, DS30292B sections 15.1 and 15.2,
// DS41291G section 17.1, as docs/firmware.md quotes them): 20 MHz at 5 V on
// every chip; at 3.3 V 10 MHz on the 16F87xA (its LF parts only) and the
// 16F88x, 4 MHz on the 16F87x (its LF parts).
//
// The enhanced mid-range: each chip erases one row at a time and has as many
// write latches as the row has words, 16 on the 12F1822/16F1823 and 32 on
// the others ("Flash Memory Organization by Device" in DS41413 12F1822/
// 16F1823, DS41441 12F1840, DS41440 16F1825, DS40001729 16F1705/1709,
// DS40001675 16F1788, as gpsim's patch 0002 quotes them; still to be
// confirmed in the documents themselves). The write times, the typical
// program memory erase/write cycle (TPEW 2 ms) and data EEPROM write (TDEW
// 4 ms), and the fastest crystal, HS up to 20 MHz at 2.7 V and above, are
// recalled from those datasheets' electrical tables, not yet confirmed; the
// parts run from 2.3 V, so 3.3 V needs no low-voltage part of their own. The
// EUSART has the 16-bit baud rate generator. Their bootloader is its own
// source (firmware/enhanced/), which the catalogue assembles once it is there.
constexpr std::string_view EnhancedSource = "enhanced/bootloader.asm";
// The internal oscillator at 16 MHz, and 8 MHz through the 4x PLL: every
// enhanced chip of the table has both (firmware/enhanced/clock_settings.inc).
constexpr std::array<std::uint32_t, 2> EnhancedInternalClocks{16000000, 32000000};
constexpr Family EnhancedFamily(ChipFamily id, std::string_view name, std::uint16_t rowWords,
                                std::span<const ConfigWord> configWords) {
    return {.id = id,
            .name = name,
            .map = &EnhancedMap,
            .eraseRowWords = rowWords,
            .eraseByWrite = false,
            .bootloaderRowWords = rowWords,
            .relocatedWords = ResetWords,
            .configWords = configWords,
            .programWriteMicros = 2000,
            .eepromWriteMicros = 4000,
            .fastestCrystalAt5V = 20000000,
            .fastestCrystalAt3V3 = 20000000,
            .lowVoltageParts = false,
            .sixteenBitBaud = true,
            .bootloaderSource = EnhancedSource,
            .fastestRate = 115200,
            .receiveCyclesPerByte = 34,
            .internalClocks = EnhancedInternalClocks,
            .largestFrameBytes = 64};
}

constexpr std::array<Family, 7> FamilyTable{{
    {.id = ChipFamily::F87xA,
     .name = "16F87xA",
     .map = &ClassicMap,
     .eraseRowWords = 4,
     .eraseByWrite = true,
     .bootloaderRowWords = 4,
     .relocatedWords = ResetWords,
     .configWords = F87xAConfigWords,
     .programWriteMicros = 4000,
     .eepromWriteMicros = 4000,
     .fastestCrystalAt5V = 20000000,
     .fastestCrystalAt3V3 = 10000000,
     .lowVoltageParts = true},
    {.id = ChipFamily::F87x,
     .name = "16F87x",
     .map = &ClassicMap,
     .eraseRowWords = 1,
     .eraseByWrite = true,
     .bootloaderRowWords = 4,
     .relocatedWords = ResetWords,
     .configWords = F87xConfigWords,
     .programWriteMicros = 4000,
     .eepromWriteMicros = 4000,
     .fastestCrystalAt5V = 20000000,
     .fastestCrystalAt3V3 = 4000000,
     .lowVoltageParts = true},
    {.id = ChipFamily::F88x,
     .name = "16F88x",
     .map = &ClassicMap,
     .eraseRowWords = 16,
     .eraseByWrite = false,
     .bootloaderRowWords = 16,
     .relocatedWords = ResetWords,
     .configWords = F88xConfigWords,
     .programWriteMicros = 2000,
     .eepromWriteMicros = 5000,
     .fastestCrystalAt5V = 20000000,
     .fastestCrystalAt3V3 = 10000000,
     .lowVoltageParts = false,
     .sixteenBitBaud = true},
    EnhancedFamily(ChipFamily::F1822, "12F1822/16F1823", 16, EnhancedConfigWords),
    EnhancedFamily(ChipFamily::F1825, "12F1840/16F1825", 32, EnhancedConfigWords),
    EnhancedFamily(ChipFamily::F170x, "16F1705/16F1709", 32, F170xConfigWords),
    EnhancedFamily(ChipFamily::F178x, "16F1788", 32, F178xConfigWords),
}};

// Program memory in words and data EEPROM in bytes from each chip's
// datasheet (DS39582, DS30292, DS41291); the write block from its program
// memory chapter (DS41291H section 10.2: 8-word blocks, 4-word blocks on the
// smaller parts).
//
// The classic bootloader takes the top two 256-word pages of program memory
// (a page is 16 of the 16F88x's rows) on every classic chip: with its answer
// to the identity query every build is more than the 253 words that one page
// holds for it (firmware/chip_settings.inc, docs/firmware.md).
//
// Device IDs (DEVID<13:5>, revision bits clear) as Microchip's flash
// programming documents give them: DS39589 (16F87xA), DS39025 (16F87x), DS41287
// (16F88x). Recalled, none confirmed: the documentation searched held none of
// the three documents (only the enhanced and PIC18 parts' device ID tables);
// gpsim cannot read them on these chips (docs/firmware.md).
//
// The enhanced mid-range, from each datasheet's device table (DS41413
// 12F1822/16F1823, DS41441 12F1840, DS41440 16F1825, DS40001729
// 16F1705/1709, DS40001675 16F1788), as gpsim 0.31 gives the same sizes;
// not yet confirmed in the documents here. The 16F1705/1709 have no data
// EEPROM. The bootloader takes the top 512 words (its builds take some 300),
// a whole number of rows;
// the write block is the row (as many latches as words). Device IDs as
// gpsim 0.31 reads them at word 0x8006: on the 12F1822, 12F1840, 16F1823 and
// 16F1825 DEVID<13:5> names the chip and <4:0> is the revision (clear
// here); the 16F1705/1709 and 16F1788 keep the revision in a word of its own
// (0x8005), so all 14 bits name the chip. Both still to be confirmed in
// each chip's flash programming document from Microchip.
//
// The 16F1827 and 16F1847 (DS41391 16F1826/27, DS41453 16F1847, as recalled:
// neither document was read here) run in the project's gpsim only (patches
// 0005 and 0006, which give them these sizes); they share the 12F1840/
// 16F1825's configuration fields (gputils' p16f1827.inc and p16f1847.inc name
// the same bits at the same places) and 32-word rows, so they are of its
// family. Their device IDs (DEVID<13:5>, revision clear) are as those patches
// give them, still to be confirmed in their flash programming documents.
//
// Not in the table: the 16F1503, which gpsim also simulates, has no EUSART
// (as recalled from DS41607, not confirmed here: its serial ports are the
// MSSP alone; gpsim models no USART on it either), so no bootloader of this
// protocol can run on it.
constexpr std::uint16_t OnePage = 256;
constexpr std::uint16_t TwoPages = 2 * OnePage;

constexpr std::array<Chip, 22> ChipTable{{
    {"16F873A", 4096, 128, ChipFamily::F87xA, 4, TwoPages, 0x0E40},
    {"16F874A", 4096, 128, ChipFamily::F87xA, 4, TwoPages, 0x0E60},
    {"16F876A", 8192, 256, ChipFamily::F87xA, 4, TwoPages, 0x0E00},
    {"16F877A", 8192, 256, ChipFamily::F87xA, 4, TwoPages, 0x0E20},
    {"16F873", 4096, 128, ChipFamily::F87x, 1, TwoPages, 0x0960},
    {"16F874", 4096, 128, ChipFamily::F87x, 1, TwoPages, 0x0920},
    {"16F876", 8192, 256, ChipFamily::F87x, 1, TwoPages, 0x09E0},
    {"16F877", 8192, 256, ChipFamily::F87x, 1, TwoPages, 0x09A0},
    {"16F882", 2048, 128, ChipFamily::F88x, 4, TwoPages, 0x2000},
    {"16F883", 4096, 256, ChipFamily::F88x, 4, TwoPages, 0x2020},
    {"16F884", 4096, 256, ChipFamily::F88x, 4, TwoPages, 0x2040},
    {"16F886", 8192, 256, ChipFamily::F88x, 8, TwoPages, 0x2060},
    {"16F887", 8192, 256, ChipFamily::F88x, 8, TwoPages, 0x2080},
    {"12F1822", 2048, 256, ChipFamily::F1822, 16, TwoPages, 0x2700},
    {"16F1823", 2048, 256, ChipFamily::F1822, 16, TwoPages, 0x2720},
    {"12F1840", 4096, 256, ChipFamily::F1825, 32, TwoPages, 0x1B80},
    {"16F1825", 8192, 256, ChipFamily::F1825, 32, TwoPages, 0x2760},
    {"16F1705", 8192, 0, ChipFamily::F170x, 32, TwoPages, 0x3055},
    {"16F1709", 8192, 0, ChipFamily::F170x, 32, TwoPages, 0x3054},
    {"16F1788", 16384, 256, ChipFamily::F178x, 32, TwoPages, 0x302B},
    {"16F1827", 4096, 256, ChipFamily::F1825, 32, TwoPages, 0x27A0},
    {"16F1847", 8192, 256, ChipFamily::F1825, 32, TwoPages, 0x1480},
}};

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

}  // namespace

ConfigField ConfigWord::Field(std::string_view name) const {
    for (const ConfigField& field : fields)
        if (field.name == name) return field;
    return {name, 0, {}};
}

const Family& Chip::Facts() const { return FamilyFacts(family); }

std::string Chip::ProcessorName() const {
    std::string processor(1, 'p');
    processor += name;
    std::transform(processor.begin(), processor.end(), processor.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return processor;
}

std::span<const Chip> Chips() { return ChipTable; }

std::span<const Family> Families() { return FamilyTable; }

const Family& FamilyFacts(ChipFamily family) {
    for (const Family& facts : FamilyTable)
        if (facts.id == family) return facts;
    return FamilyTable.front();  // every ChipFamily has its row
}

std::string_view FamilyName(ChipFamily family) { return FamilyFacts(family).name; }

const Chip* FindChip(std::string_view text) {
    std::string name = UpperCase(text);
    if (name.starts_with("PIC")) name.erase(0, 3);
    const auto found =
        std::find_if(ChipTable.begin(), ChipTable.end(), [&](const Chip& chip) { return chip.name == name; });
    return found == ChipTable.end() ? nullptr : &*found;
}

std::vector<std::string_view> DifferingSettings(const Chip& chip, std::uint32_t wordAddress, std::uint16_t value) {
    std::vector<std::string_view> settings;
    for (const ConfigWord& word : chip.Facts().configWords) {
        if (word.wordAddress != wordAddress) continue;
        for (const ConfigField& field : word.fields) {
            if (field.setting.empty()) continue;
            const bool built = std::any_of(word.bootloaderValues.begin(), word.bootloaderValues.end(),
                                           [&](std::uint16_t own) { return ((own ^ value) & field.mask) == 0; });
            if (!built && std::find(settings.begin(), settings.end(), field.setting) == settings.end())
                settings.push_back(field.setting);
        }
    }
    return settings;
}

std::string ChipChoices() {
    std::string text;
    for (std::size_t i = 0; i < ChipTable.size(); ++i) {
        if (i > 0) text += i + 1 == ChipTable.size() ? " and " : ", ";
        text += ChipTable[i].name;
    }
    return text;
}

}  // namespace korvane::chips
