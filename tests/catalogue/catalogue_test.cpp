#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace korvane::catalogue {
namespace {

using chips::FindChip;

TEST(Usart, DivisorRateAndErrorAsTheFirmwareComputesThem) {
    struct Case {
        std::uint32_t crystal, rate;
        ChipFamily family;
        bool highSpeed, sixteenBit;
        std::uint32_t divisor, madeRate;
        double errorPercent;
        bool workable;
    };
    const ChipFamily a = ChipFamily::F87xA, x = ChipFamily::F87x, e = ChipFamily::F88x;
    const Case cases[] = {
        {20000000, 19200, a, true, false, 65, 19230, 0.16, true},
        {20000000, 19200, e, true, false, 65, 19230, 0.16, true},  // 16 bits come no closer
        {20000000, 2400, x, false, false, 130, 2403, 0.16, true},  // BRGH would need a divisor above 256
        {19660800, 4800, a, true, false, 256, 4800, 0.0, true},    // the largest divisor with BRGH
        {3686400, 38400, a, true, false, 6, 38400, 0.0, true},
        {10000000, 38400, a, true, false, 16, 39062, 1.73, true},
        {4000000, 38400, a, true, false, 7, 35714, -6.99, false},
        {4000000, 56000, a, true, false, 4, 62500, 11.61, false},
        {4000000, 56000, e, true, true, 18, 55555, -0.79, true},
        {12000000, 38400, a, true, false, 20, 37500, -2.34, false},
        {12000000, 38400, e, true, true, 78, 38461, 0.16, true},
        {11059200, 56000, a, true, false, 12, 57600, 2.86, false},
        {11059200, 56000, e, true, true, 49, 56424, 0.76, true},
        {18432000, 56000, a, true, false, 21, 54857, -2.04, false},  // just outside 2 %
        {3133440, 9600, a, true, false, 20, 9792, 2.0, true},        // exactly 2 % is inside
        {3133441, 9600, a, true, false, 20, 9792, 2.0, false},       // one Hz more is not
    };
    for (const Case& c : cases) {
        const UsartSetting s = UsartFor(c.crystal, c.rate, c.family);
        SCOPED_TRACE(CrystalName(c.crystal) + " " + std::to_string(c.rate) + " " + std::string(FamilyName(c.family)));
        EXPECT_EQ(s.highSpeed, c.highSpeed);
        EXPECT_EQ(s.sixteenBit, c.sixteenBit);
        EXPECT_EQ(s.divisor, c.divisor);
        EXPECT_EQ(s.madeRate, c.madeRate);
        EXPECT_NEAR(s.errorPercent, c.errorPercent, 0.005);
        EXPECT_EQ(s.workable, c.workable);
    }
}

TEST(Usart, TheLinkRunsUpTo921600) {
    EXPECT_EQ(
        std::vector<std::uint32_t>(Rates().begin(), Rates().end()),
        (std::vector<std::uint32_t>{2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200, 230400, 460800, 921600}));
}

// The fast rates: where a crystal makes them within 2 %, and whether the
// bootloader takes a frame's bytes as fast as they come (26 instruction
// cycles a byte, a byte lasting 10 bits).
TEST(Usart, FastRatesNeedTheCrystalAndTheCyclesForThem) {
    struct Case {
        std::uint32_t crystal, rate;
        ChipFamily family;
        bool sixteenBit;
        std::uint32_t divisor;
        double errorPercent;
        bool workable, receivable;
    };
    const ChipFamily a = ChipFamily::F87xA, x = ChipFamily::F87x, e = ChipFamily::F88x;
    const Case cases[] = {
        {20000000, 57600, a, false, 22, -1.36, true, true},
        {20000000, 115200, a, false, 11, -1.36, true, true},
        {18432000, 115200, x, false, 10, 0.0, true, true},
        {20000000, 230400, a, false, 5, 8.51, false, true},
        {20000000, 230400, e, true, 22, -1.36, true, true},
        {3686400, 230400, a, false, 1, 0.0, true, true},      // 40 cycles a byte
        {7372800, 460800, a, false, 1, 0.0, true, true},      // 40
        {3686400, 460800, e, false, 1, -50.0, false, false},  // BRG16's divisor 2 is not simulated
        {14745600, 921600, a, false, 1, 0.0, true, true},     // 40
        {11059200, 921600, e, false, 1, -25.0, false, true},  // nor 3 (gpsim receives wrong)
        {7372800, 921600, e, false, 1, -50.0, false, false},
        {3686400, 921600, e, false, 0, 0.0, false, false},  // no divisor with BRGH, so no BRG16 either
        {20000000, 921600, e, false, 1, 35.63, false, true},
        // 8-bit after 56000 baud where gpsim receives BRG16's divisor wrong:
        // 43 at 20 MHz, 35 at 8 MHz (no 8-bit divisor within 2 %); 43 at
        // 19.6608 MHz is received right. The rule leaves 56000 and below
        // alone (18 at 4 MHz and 56000).
        {20000000, 115200, e, false, 11, -1.36, true, true},
        {8000000, 57600, e, false, 9, -3.55, false, true},
        {19660800, 115200, e, true, 43, -0.78, true, true},
        {4000000, 56000, e, true, 18, -0.79, true, true},
    };
    for (const Case& c : cases) {
        const UsartSetting s = UsartFor(c.crystal, c.rate, c.family);
        SCOPED_TRACE(CrystalName(c.crystal) + " " + std::to_string(c.rate) + " " + std::string(FamilyName(c.family)));
        EXPECT_EQ(s.sixteenBit, c.sixteenBit);
        EXPECT_EQ(s.divisor, c.divisor);
        EXPECT_NEAR(s.errorPercent, c.errorPercent, 0.005);
        EXPECT_EQ(s.workable, c.workable);
        EXPECT_EQ(s.receivable, c.receivable);
        EXPECT_EQ(s.Buildable(), c.workable && c.receivable);
    }
    // The edge: 26 cycles of a byte exactly are enough, one Hz less is not.
    EXPECT_TRUE(UsartFor(9584640, 921600, e).receivable);
    EXPECT_FALSE(UsartFor(9584639, 921600, e).receivable);
    // The enhanced bootloader: 34 cycles a byte, rates up to 115200 only.
    const ChipFamily enhanced = ChipFamily::F1825;
    EXPECT_TRUE(UsartFor(1566720, 115200, enhanced).receivable);
    EXPECT_FALSE(UsartFor(1566719, 115200, enhanced).receivable);
    const UsartSetting fast = UsartFor(20000000, 230400, enhanced);
    EXPECT_TRUE(fast.workable && fast.receivable);
    EXPECT_FALSE(fast.Buildable());
    EXPECT_TRUE(UsartFor(20000000, 115200, enhanced).Buildable());
}

TEST(Usart, NearestWorkableRatesComeClosestFirst) {
    const ChipFamily a = ChipFamily::F87xA;
    EXPECT_EQ(NearestWorkableRates(4000000, 56000, a), (std::vector<std::uint32_t>{19200, 9600, 4800, 2400}));
    EXPECT_EQ(NearestWorkableRates(12000000, 38400, a), (std::vector<std::uint32_t>{57600, 19200, 9600, 4800, 2400}));
    // Not 230400: BRG16's divisor 13 is not taken, the 8-bit one is +8.51 % off.
    EXPECT_EQ(NearestWorkableRates(12000000, 38400, ChipFamily::F88x),
              (std::vector<std::uint32_t>{38400, 56000, 57600, 19200, 115200, 9600, 4800, 2400}));
    EXPECT_EQ(NearestWorkableRates(20000000, 9600, a),
              (std::vector<std::uint32_t>{9600, 19200, 4800, 38400, 2400, 56000, 57600, 115200}));
    // Not at 3.6864 MHz: 460800 (the 8-bit generator is -50 % off, BRG16's
    // divisor 2 is not taken) and 921600 (no divisor).
    EXPECT_EQ(NearestWorkableRates(3686400, 921600, ChipFamily::F88x),
              (std::vector<std::uint32_t>{230400, 115200, 57600, 38400, 19200, 9600, 4800, 2400}));
}

TEST(Clocks, FrequenciesInHzOrMegahertz) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> hz;
    };
    const Case cases[] = {
        {"20MHz", 20000000},       {"20mhz", 20000000},     {"11.0592MHz", 11059200}, {"3.6864MHz", 3686400},
        {"20000000", 20000000},    {"4000000Hz", 4000000},  {"19.6608MHz", 19660800}, {"0.5MHz", 500000},
        {"", std::nullopt},        {"MHz", std::nullopt},   {"20 MHz", std::nullopt}, {"20.MHz", std::nullopt},
        {"-4MHz", std::nullopt},   {"0", std::nullopt},     {"1.5", std::nullopt},    {"1.0000001MHz", std::nullopt},
        {"5000MHz", std::nullopt}, {"20kHz", std::nullopt}, {"4e6", std::nullopt},    {"99999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFrequency(c.text), c.hz) << c.text;
}

TEST(Clocks, EveryCrystalIsNamedAsItIsParsed) {
    EXPECT_EQ(CrystalName(20000000), "20MHz");
    EXPECT_EQ(CrystalName(11059200), "11.0592MHz");
    EXPECT_EQ(CrystalName(3686400), "3.6864MHz");
    for (const std::uint32_t crystal : Crystals()) EXPECT_EQ(ParseFrequency(CrystalName(crystal)), crystal);
    EXPECT_TRUE(IsCatalogueCrystal(18432000));
    EXPECT_FALSE(IsCatalogueCrystal(18000000));
}

TEST(Clocks, PercentTexts) {
    EXPECT_EQ(PercentText(0.1603), "+0.16 %");
    EXPECT_EQ(PercentText(-2.0408), "-2.04 %");
    EXPECT_EQ(PercentText(0.0), "0.00 %");
    EXPECT_EQ(PercentText(-0.001), "0.00 %");
}

TEST(Catalogue, FileNamesAndTheEntriesTheyNameInTheIssue) {
    const std::vector<Entry> entries = Entries();
    const auto named = [&](const std::string& name) {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return FileNameOf(e) == name; });
    };
    EXPECT_TRUE(named("korvane-bootloader-16F887-20MHz-19200-5V.hex"));
    EXPECT_TRUE(named("korvane-bootloader-16F873-11.0592MHz-38400-5V.hex"));
    EXPECT_TRUE(named("korvane-bootloader-16F882-3.6864MHz-2400-5V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F877A-4MHz-56000-5V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F877A-11.0592MHz-56000-5V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F877A-18.432MHz-56000-5V.hex"));  // -2.04 %
    EXPECT_TRUE(named("korvane-bootloader-16F887-11.0592MHz-56000-5V.hex"));   // BRG16: +0.76 %
    EXPECT_TRUE(named("korvane-bootloader-16F882-4MHz-56000-5V.hex"));
    // At 3.3 V: crystals up to 10 MHz, on the 16F87x up to 4 MHz.
    EXPECT_TRUE(named("korvane-bootloader-16F887-10MHz-56000-3.3V.hex"));
    EXPECT_TRUE(named("korvane-bootloader-16F877A-10MHz-19200-3.3V.hex"));
    EXPECT_TRUE(named("korvane-bootloader-16F877-4MHz-19200-3.3V.hex"));
    EXPECT_TRUE(named("korvane-bootloader-16F874-3.6864MHz-38400-3.3V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F887-11.0592MHz-19200-3.3V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F877A-20MHz-19200-3.3V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F877-7.3728MHz-9600-3.3V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F877A-4MHz-56000-3.3V.hex"));  // the USART rule holds as at 5 V
    EXPECT_FALSE(named("korvane-bootloader-16F887-20MHz-19200.hex"));       // every name carries its supply
    // At 5 V 86 workable crystal and rate pairs for each of the eight
    // 16F87x(A), 99 for each of the five 16F88x; at 3.3 V 34 for each
    // 16F87xA and 38 for each 16F88x (3.6864 to 10 MHz), 12 for each 16F87x
    // (3.6864 and 4 MHz). The enhanced mid-range chips, whose EUSART has the
    // 16-bit generator, whose HS crystals go to 20 MHz at either supply and
    // whose bootloader is built for rates up to 115200, make 90 at each, and
    // on the internal oscillator 7 at 16 MHz (not 115200) and 8 at 32 MHz;
    // all nine of them.
    EXPECT_EQ(entries.size(), 8u * 86u + 5u * 99u + 4u * 34u + 5u * 38u + 4u * 12u + 9u * 2u * (90u + 7u + 8u));
    EXPECT_TRUE(named("korvane-bootloader-16F1825-internal16MHz-57600-5V.hex"));
    EXPECT_TRUE(named("korvane-bootloader-12F1822-internal32MHz-115200-3.3V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F1825-internal16MHz-115200-5V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F887-internal16MHz-19200-5V.hex"));  // the classic: crystals only
    EXPECT_TRUE(named("korvane-bootloader-16F1788-20MHz-19200-5V.hex"));
    EXPECT_TRUE(named("korvane-bootloader-16F1788-internal16MHz-19200-5V.hex"));
    EXPECT_TRUE(named("korvane-bootloader-16F1825-20MHz-115200-5V.hex"));
    EXPECT_TRUE(named("korvane-bootloader-12F1822-20MHz-115200-3.3V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F1825-20MHz-230400-5V.hex"));
    EXPECT_FALSE(named("korvane-bootloader-16F1825-16MHz-115200-5V.hex"));  // divisor 35: gpsim misreads
    // Each chip's 5 V files first, as before, then its 3.3 V files.
    EXPECT_EQ(entries.front().supply, Supply::FiveVolts);
    EXPECT_EQ(FileNameOf(entries[86]), "korvane-bootloader-16F873A-3.6864MHz-2400-3.3V.hex");
}

// A family is built only from a source that is there: until the enhanced
// mid-range's bootloader comes, the catalogue is the classic chips' alone.
TEST(Catalogue, LeavesOutAFamilyWhoseSourceIsNotThere) {
    const auto names = [](const std::vector<Entry>& entries) {
        std::set<std::string> chips;
        for (const Entry& entry : entries) chips.insert(std::string(entry.chip->name));
        return chips;
    };
    test::TempDir firmware;
    firmware.Write("bootloader.asm", "        end\n");
    const std::vector<Entry> classic = BuiltEntries(firmware.Path().string());
    EXPECT_EQ(classic.size(), 8u * 86u + 5u * 99u + 4u * 34u + 5u * 38u + 4u * 12u);
    EXPECT_FALSE(names(classic).contains("16F1825"));
    EXPECT_TRUE(names(classic).contains("16F887"));
    // A folder of that name is no source.
    std::filesystem::create_directories(firmware.Path() / "enhanced" / "bootloader.asm");
    EXPECT_EQ(BuiltEntries(firmware.Path().string()).size(), classic.size());
    std::filesystem::remove(firmware.Path() / "enhanced" / "bootloader.asm");
    firmware.Write("enhanced/bootloader.asm", "        end\n");
    const std::vector<Entry> both = BuiltEntries(firmware.Path().string());
    EXPECT_EQ(both.size(), Entries().size());
    EXPECT_TRUE(names(both).contains("16F1825"));
    EXPECT_TRUE(names(both).contains("12F1822"));
    // Neither source: nothing.
    EXPECT_TRUE(BuiltEntries([](std::string_view) { return false; }).empty());
}

TEST(Supplies, CrystalsTheChipAllowsAtEachSupply) {
    struct Case {
        ChipFamily family;
        Supply supply;
        std::uint32_t crystal;
        bool allowed;
    };
    const ChipFamily a = ChipFamily::F87xA, x = ChipFamily::F87x, e = ChipFamily::F88x;
    const Supply five = Supply::FiveVolts, low = Supply::ThreePointThreeVolts;
    const Case cases[] = {
        {a, five, 20000000, true}, {x, five, 20000000, true}, {e, five, 20000000, true}, {a, low, 10000000, true},
        {a, low, 11059200, false}, {a, low, 20000000, false}, {e, low, 10000000, true},  {e, low, 11059200, false},
        {e, low, 3686400, true},   {x, low, 4000000, true},   {x, low, 7372800, false},  {x, low, 3686400, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrystalAllowed(c.family, c.crystal, c.supply), c.allowed)
            << FamilyName(c.family) << " " << SupplyText(c.supply) << " " << CrystalName(c.crystal);
    EXPECT_EQ(LowVoltagePart(*FindChip("16F877A"), low), "PIC16LF877A");
    EXPECT_EQ(LowVoltagePart(*FindChip("16F873"), low), "PIC16LF873");
    EXPECT_EQ(LowVoltagePart(*FindChip("16F887"), low), "");
    EXPECT_EQ(LowVoltagePart(*FindChip("16F877A"), five), "");
}

TEST(Supplies, AreReadInVoltsWithOrWithoutV) {
    struct Case {
        const char* text;
        std::optional<Supply> supply;
    };
    const Case cases[] = {
        {"5", Supply::FiveVolts},
        {"5V", Supply::FiveVolts},
        {"3.3", Supply::ThreePointThreeVolts},
        {"3.3v", Supply::ThreePointThreeVolts},
        {"", std::nullopt},
        {"V", std::nullopt},
        {"3", std::nullopt},
        {"3.30", std::nullopt},
        {"5.0", std::nullopt},
        {" 5", std::nullopt},
        {"12", std::nullopt},
        {"3V3", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSupply(c.text), c.supply) << c.text;
    EXPECT_EQ(SupplyName(Supply::ThreePointThreeVolts), "3.3V");
    EXPECT_EQ(SupplyMillivolts(Supply::ThreePointThreeVolts), 3300u);
    EXPECT_EQ(SupplyMillivolts(Supply::FiveVolts), 5000u);
}

TEST(Catalogue, TheIndexReadsBackWhatWasWritten) {
    const Entry entry{FindChip("16F887"), 20000000, 19200};
    const Entry low{FindChip("16F877"), 4000000, 9600, Supply::ThreePointThreeVolts};
    const Entry internal{FindChip("16F1825"), 32000000, 115200, Supply::FiveVolts, true};
    const std::string text = IndexText({{entry, BuiltBootloader{0x1F00, 231}},
                                        {low, BuiltBootloader{0x1F02, 243}},
                                        {internal, BuiltBootloader{0x1E00, 307}}});
    for (const char* line : {
             "korvane-bootloader-16F887-20MHz-19200-5V.hex\t16F887\t16F88x\t5\tcrystal\t20000000\t19200\t0."
             "16\t0x1F00\t231\n",
             "korvane-bootloader-16F877-4MHz-9600-3.3V.hex\t16F877\t16F87x\t3.3\tcrystal\t4000000\t9600\t0."
             "16\t0x1F02\t243\n",
             "korvane-bootloader-16F1825-internal32MHz-115200-5V.hex\t16F1825\t12F1840/16F1825\t5\tinternal\t32000000\t"
             "115200\t0.64\t0x1E00\t307\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << text;
    const auto index = ParseIndex(text);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->size(), 3u);
    EXPECT_EQ(index->at("korvane-bootloader-16F1825-internal32MHz-115200-5V.hex").words, 307);
    EXPECT_EQ(index->at("korvane-bootloader-16F887-20MHz-19200-5V.hex").firstWord, 0x1F00);
    EXPECT_EQ(index->at("korvane-bootloader-16F887-20MHz-19200-5V.hex").words, 231);
    EXPECT_EQ(index->at("korvane-bootloader-16F877-4MHz-9600-3.3V.hex").firstWord, 0x1F02);

    const std::string damaged[] = {
        "",
        text.substr(0, text.size() - 1),   // no line end at the end
        text.substr(text.find('\n') + 1),  // no header
        text.substr(0, text.find("0x1F00")) + "0x1G00\t231\n",
        text.substr(0, text.find("\t231")) + "\t231\textra\n",
        // An index from before the family and oscillator columns.
        "file\tchip\tsupply_volts\tcrystal_hz\trate\tusart_error_percent\tbootloader_first_word\tbootloader_words\n"
        "korvane-bootloader-16F887-20MHz-19200-5V.hex\t16F887\t5\t20000000\t19200\t0.16\t0x1F00\t231\n",
        // An index from before the supply column.
        "file\tchip\tcrystal_hz\trate\tusart_error_percent\tbootloader_first_word\tbootloader_words\n"
        "korvane-bootloader-16F887-20MHz-19200.hex\t16F887\t20000000\t19200\t0.16\t0x1F00\t231\n",
    };
    for (const std::string& bad : damaged) EXPECT_FALSE(ParseIndex(bad)) << bad;
}

}  // namespace
}  // namespace korvane::catalogue
