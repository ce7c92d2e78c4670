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
constexpr std::array<Family, 3> FamilyTable{{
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
     .lowVoltageParts = false},
}};

// Program memory in words and data EEPROM in bytes from each chip's
// datasheet (DS39582, DS30292, DS41291); the write block from its program
// memory chapter (DS41291H section 10.2: 8-word blocks, 4-word blocks on the
// smaller parts).
//
// The bootloader takes the top two 256-word pages of program memory (a page
// is 16 of the 16F88x's rows) on every chip: with its answer to the identity
// query every build is more than the 253 words that one page holds for it
// (firmware/chip_settings.inc, docs/firmware.md).
//
// Device IDs (DEVID<13:5>, revision bits clear) as the programming
// specifications give them: DS39589 (16F87xA), DS39025 (16F87x), DS41287
// (16F88x). Recalled, none confirmed: the documentation searched held none of
// the three documents (only the enhanced and PIC18 parts' device ID tables);
// gpsim cannot read them on these chips (docs/firmware.md).
constexpr std::uint16_t OnePage = 256;
constexpr std::uint16_t TwoPages = 2 * OnePage;

constexpr std::array<Chip, 13> ChipTable{{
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
