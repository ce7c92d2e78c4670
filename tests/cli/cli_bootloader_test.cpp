// korvane-cli --bootloader: the catalogue's HEX files written for the user,
// its table, and the refusals, run as the program itself against the
// catalogue the build assembled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/pic16_words.h"

using namespace std::chrono_literals;
using korvane::test::ChildProcess;
using korvane::test::ReadBytes;

namespace {

const std::string Cli = KORVANE_CLI_PATH;
const std::filesystem::path Catalogue = KORVANE_CATALOGUE_DIR;

class CliBootloader : public ::testing::Test {
protected:
    struct Result {
        int status;
        std::string out, err;
    };
    Result Run(const std::vector<std::string>& args, const std::string& program = Cli) {
        ChildProcess cli(program, args, dir_.Path().string());
        const auto status = cli.Wait(30s);
        EXPECT_TRUE(status.has_value()) << "korvane-cli did not end";
        return {status.value_or(-1), cli.Stdout(), cli.Stderr()};
    }
    std::string Output(const std::string& name) const { return (dir_.Path() / name).string(); }

    korvane::test::TempDir dir_;
};

// Each spelling of a chip and a crystal gets the catalogue's file, byte for byte.
TEST_F(CliBootloader, WritesTheCatalogueFileForChipCrystalAndRate) {
    struct Case {
        std::vector<std::string> args;
        const char* file;
    };
    const Case cases[] = {
        {{"16F877A", "--crystal", "20MHz", "--baud", "19200"}, "korvane-bootloader-16F877A-20MHz-19200-5V.hex"},
        {{"pic16f876a", "--crystal", "20000000", "--baud", "9600"}, "korvane-bootloader-16F876A-20MHz-9600-5V.hex"},
        {{"PIC16F887", "--crystal", "11.0592MHz", "--baud", "38400"},
         "korvane-bootloader-16F887-11.0592MHz-38400-5V.hex"},
        {{"16f882", "--crystal", "3.6864mhz", "--baud", "2400"}, "korvane-bootloader-16F882-3.6864MHz-2400-5V.hex"},
        {{"16F887", "--crystal", "11.0592MHz", "--baud", "56000"}, "korvane-bootloader-16F887-11.0592MHz-56000-5V.hex"},
        {{"16F877A", "--crystal", "18.432MHz", "--baud", "115200"},
         "korvane-bootloader-16F877A-18.432MHz-115200-5V.hex"},
        {{"16F887", "--crystal", "19.6608MHz", "--baud", "115200"},
         "korvane-bootloader-16F887-19.6608MHz-115200-5V.hex"},
        {{"16F877A", "--crystal", "20MHz", "--baud", "19200", "--supply", "5"},
         "korvane-bootloader-16F877A-20MHz-19200-5V.hex"},
        {{"16F877A", "--supply", "3.3", "--crystal", "10MHz", "--baud", "19200"},
         "korvane-bootloader-16F877A-10MHz-19200-3.3V.hex"},
        {{"16F887", "--crystal", "8MHz", "--baud", "38400", "--supply", "3.3V"},
         "korvane-bootloader-16F887-8MHz-38400-3.3V.hex"},
        // The enhanced chips: a crystal, or the internal oscillator.
        {{"16F1825", "--crystal", "20MHz", "--baud", "115200"}, "korvane-bootloader-16F1825-20MHz-115200-5V.hex"},
        {{"16F1825", "--crystal", "internal16MHz", "--baud", "57600"},
         "korvane-bootloader-16F1825-internal16MHz-57600-5V.hex"},
        {{"pic12f1822", "--crystal", "Internal32MHz", "--baud", "115200", "--supply", "3.3"},
         "korvane-bootloader-12F1822-internal32MHz-115200-3.3V.hex"},
        {{"16F1709", "--crystal", "internal", "--baud", "19200"},
         "korvane-bootloader-16F1709-internal16MHz-19200-5V.hex"},
        {{"16F1705", "--crystal", "internal32000000", "--baud", "9600"},
         "korvane-bootloader-16F1705-internal32MHz-9600-5V.hex"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--bootloader"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--output", "bl.hex"});
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << c.file << r.err;
        const std::string expected = ReadBytes(Catalogue / c.file);
        ASSERT_FALSE(expected.empty()) << c.file;
        EXPECT_TRUE(ReadBytes(Output("bl.hex")) == expected) << c.file << " differs from the catalogue's";
        std::filesystem::remove(Output("bl.hex"));
    }
}

// The supply sets the brown-out reset in the configuration words. At 5 V,
// also when --supply is not given, it holds the chip in reset below about
// 4 V, as before; at 3.3 V, where that would hold it for good, the 16F88x's
// trips at 2.1 V (BOR4V clear) and the 16F87x(A)'s is off (BOREN clear).
TEST_F(CliBootloader, TheSupplySetsTheBrownOutReset) {
    struct Bits {
        std::uint32_t word;
        std::uint16_t mask, value;
    };
    using korvane::chips::ChipFamily;
    const korvane::chips::ConfigWord& classic = korvane::chips::FamilyFacts(ChipFamily::F87xA).configWords[0];
    const korvane::chips::ConfigWord& config1 = korvane::chips::FamilyFacts(ChipFamily::F88x).configWords[0];
    const korvane::chips::ConfigWord& config2 = korvane::chips::FamilyFacts(ChipFamily::F88x).configWords[1];
    const std::uint16_t boren = classic.Field("BOREN").mask;
    const Bits borenOn{classic.wordAddress, boren, boren}, borenOff{classic.wordAddress, boren, 0};
    const std::uint16_t borenBoth = config1.Field("BOREN").mask;  // BOREN<1:0> = 11: always on
    const Bits borOn{config1.wordAddress, borenBoth, borenBoth};
    const std::uint16_t bor4v = config2.Field("BOR4V").mask;
    const Bits bor40{config2.wordAddress, bor4v, bor4v}, bor21{config2.wordAddress, bor4v, 0};
    struct Case {
        std::vector<std::string> args;
        std::vector<Bits> bits;
    };
    const Case cases[] = {
        {{"16F877A", "--crystal", "20MHz", "--baud", "19200"}, {borenOn}},
        {{"16F877A", "--crystal", "20MHz", "--baud", "19200", "--supply", "5"}, {borenOn}},
        {{"16F877A", "--crystal", "10MHz", "--baud", "19200", "--supply", "3.3"}, {borenOff}},
        {{"16F876", "--crystal", "4MHz", "--baud", "9600", "--supply", "3.3"}, {borenOff}},
        {{"16F876", "--crystal", "4MHz", "--baud", "9600"}, {borenOn}},
        {{"16F887", "--crystal", "20MHz", "--baud", "19200"}, {borOn, bor40}},
        {{"16F882", "--crystal", "8MHz", "--baud", "38400", "--supply", "3.3"}, {borOn, bor21}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--bootloader"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--output", "bl.hex"});
        const Result r = Run(args);
        ASSERT_EQ(r.status, 0) << ::testing::PrintToString(c.args) << r.err;
        const korvane::intel_hex::WordImage image = korvane::intel_hex::ReadWordImage(Output("bl.hex"));
        for (const Bits& bits : c.bits) {
            const auto word = image.find(bits.word);
            ASSERT_NE(word, image.end()) << ::testing::PrintToString(c.args) << ": no word " << bits.word;
            EXPECT_EQ(word->second & bits.mask, bits.value)
                << ::testing::PrintToString(c.args) << ": word " << bits.word << " = " << word->second;
        }
        std::filesystem::remove(Output("bl.hex"));
    }
}

TEST_F(CliBootloader, RefusesWhatTheCatalogueDoesNotHold) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> stderrTexts;
    };
    const Case cases[] = {
        // Outside 2 %: the error, and the rates that work with that crystal, nearest first.
        {{"--bootloader", "16F877A", "--crystal", "4MHz", "--baud", "56000", "--output", "bl.hex"},
         {"+11.61 %", "62500 baud", "19200, 9600, 4800 or 2400"}},
        {{"--bootloader", "16F877", "--crystal", "12MHz", "--baud", "38400", "--output", "bl.hex"},
         {"-2.34 %", "57600, 19200, 9600, 4800 or 2400"}},
        {{"--bootloader", "16F876A", "--crystal", "11.0592MHz", "--baud", "56000", "--output", "bl.hex"},
         {"+2.86 %", "57600, 38400, 115200, 19200, 230400, 9600, 4800 or 2400"}},
        {{"--bootloader", "16F873A", "--crystal", "18.432MHz", "--baud", "56000", "--output", "bl.hex"},
         {"-2.04 %", "57600, 38400, 115200, 19200, 230400, 9600, 4800 or 2400"}},
        // BRG16's divisor 2 is not taken (gpsim does not receive at it), and
        // the 8-bit generator is far off.
        {{"--bootloader", "16F887", "--crystal", "3.6864MHz", "--baud", "460800", "--output", "bl.hex"},
         {"a 3.6864MHz crystal makes 460800 baud -50.00 % off (230400 baud), more than the 2 % the link allows; the "
          "nearest rates that work with it: 230400, 115200, 57600, 38400, 19200, 9600, 4800 or 2400"}},
        {{"--bootloader", "16F84A", "--crystal", "4MHz", "--baud", "9600", "--output", "bl.hex"},
         {"unknown chip '16F84A'",
          "16F873A, 16F874A, 16F876A, 16F877A, 16F873, 16F874, 16F876, 16F877, 16F882, "
          "16F883, 16F884, 16F886, 16F887, 12F1822, 16F1823, 12F1840, 16F1825, 16F1705, 16F1709, 16F1788, "
          "16F1827 and 16F1847"}},
        {{"--bootloader", "16F877A", "--crystal", "21MHz", "--baud", "9600", "--output", "bl.hex"},
         {"no bootloader for a 21MHz crystal", "3.6864MHz, 4MHz, 7.3728MHz"}},
        {{"--bootloader", "16F877A", "--crystal", "fast", "--baud", "9600", "--output", "bl.hex"}, {"not 'fast'"}},
        {{"--bootloader", "16F877A", "--crystal", "20MHz", "--baud", "128000", "--output", "bl.hex"},
         {"unsupported baud rate"}},
        {{"--bootloader", "16F877A", "--crystal", "20MHz", "--baud", "9600"}, {"needs --crystal, --baud and --output"}},
        {{"--bootloader", "16F877A", "--crystal", "20MHz", "--output", "bl.hex"},
         {"needs --crystal, --baud and --output"}},
        {{"--bootloader", "list", "p.hex"}, {"takes no HEX file"}},
        {{"--crystal", "20MHz", "p.hex"}, {"go with --bootloader"}},
        {{"--supply", "3.3", "p.hex"}, {"go with --bootloader"}},
        // Only the crystals the chip's datasheet allows at that supply.
        {{"--bootloader", "16F877A", "--crystal", "20MHz", "--baud", "19200", "--supply", "3.3", "--output", "bl.hex"},
         {"at 3.3 V", "up to 10MHz", "PIC16LF877A", "3.6864MHz, 4MHz, 7.3728MHz, 8MHz or 10MHz"}},
        {{"--bootloader", "16F877", "--crystal", "8MHz", "--baud", "9600", "--supply", "3.3", "--output", "bl.hex"},
         {"at 3.3 V", "up to 4MHz", "PIC16LF877", "3.6864MHz or 4MHz"}},
        {{"--bootloader", "16F887", "--crystal", "12MHz", "--baud", "9600", "--supply", "3.3", "--output", "bl.hex"},
         {"at 3.3 V", "up to 10MHz"}},
        {{"--bootloader", "16F877A", "--crystal", "20MHz", "--baud", "9600", "--supply", "12", "--output", "bl.hex"},
         {"--supply takes 5 or 3.3", "not '12'"}},
        {{"--bootloader", "16F877A", "--crystal", "20MHz", "--baud", "9600", "--supply", "", "--output", "bl.hex"},
         {"--supply takes 5 or 3.3"}},
        // The internal oscillator: only on the enhanced chips, at 16 or 32 MHz.
        {{"--bootloader", "16F887", "--crystal", "internal16MHz", "--baud", "9600", "--output", "bl.hex"},
         {"no bootloader for the 16F887 on its internal oscillator", "with a crystal only"}},
        {{"--bootloader", "16F1825", "--crystal", "internal8MHz", "--baud", "9600", "--output", "bl.hex"},
         {"at '8MHz'", "internal16MHz or internal32MHz"}},
        {{"--bootloader", "16F1825", "--crystal", "internalfast", "--baud", "9600", "--output", "bl.hex"},
         {"at 'fast'", "internal16MHz or internal32MHz"}},
        {{"--bootloader", "16F1825", "--crystal", "internal16MHz", "--baud", "115200", "--output", "bl.hex"},
         {"the internal oscillator at 16MHz makes 115200 baud -3.55 % off", "57600, 56000, 38400"}},
        // Rates up to 115200 on the enhanced chips.
        {{"--bootloader", "16F1825", "--crystal", "20MHz", "--baud", "230400", "--output", "bl.hex"},
         {"built for rates up to 115200 baud, not 230400 (with a 20MHz crystal)", "115200, 57600"}},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args) << r.err;
        for (const std::string& text : c.stderrTexts)
            EXPECT_NE(r.err.find(text), std::string::npos) << "wanted: " << text << "\ngot: " << r.err;
        EXPECT_FALSE(std::filesystem::exists(Output("bl.hex")));
    }
}

// Only a regular file is replaced; a folder, a FIFO (never opened, so
// nothing blocks) and a dangling link are refused and left as they were.
TEST_F(CliBootloader, ReplacesOnlyARegularFile) {
    const std::vector<std::string> ask{"--bootloader", "16F877A", "--crystal", "20MHz", "--baud", "19200", "--output"};
    const std::string expected = ReadBytes(Catalogue / "korvane-bootloader-16F877A-20MHz-19200-5V.hex");
    auto run = [&](const std::string& output) {
        std::vector<std::string> args = ask;
        args.push_back(output);
        return Run(args);
    };

    const std::string old = dir_.Write("old.hex", "old content\n");
    EXPECT_EQ(run(old).status, 0);
    EXPECT_EQ(ReadBytes(old), expected);

    const std::string folder = Output("folder");
    std::filesystem::create_directory(folder);
    const std::string fifo = Output("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = Output("dangling");
    std::filesystem::create_symlink(Output("nowhere/x.hex"), dangling);
    // A name that ends in a separator names a folder, whether one is there
    // or not, and never the file before it.
    const std::string kept = dir_.Write("kept.hex", "kept\n");
    for (const std::string& refused :
         {folder, fifo, dangling, Output("no-such-folder/bl.hex"), Output("new-folder/"), folder + "/", kept + "/"}) {
        const Result r = run(refused);
        EXPECT_EQ(r.status, 3) << refused << r.err;
        EXPECT_NE(r.err.find("cannot write " + refused), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_FALSE(std::filesystem::exists(Output("nowhere")));
    EXPECT_FALSE(std::filesystem::exists(Output("new-folder")));
    EXPECT_EQ(ReadBytes(kept), "kept\n");

    // A file the user may not write stays as it is (as root, modes don't
    // hold: the unprivileged run of this test checks it).
    const std::string locked = dir_.Write("locked.hex", "locked\n");
    ::chmod(locked.c_str(), 0444);
    if (::geteuid() != 0) {
        EXPECT_EQ(run(locked).status, 3);
        EXPECT_EQ(ReadBytes(locked), "locked\n");
    }
}

TEST_F(CliBootloader, ListShowsEveryChipWithWordsAndMemoryLeft) {
    const Result r = Run({"--bootloader", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(
                  "chip      family           supply  clock            rate  USART error  bootloader words  words left "
                  "to the program"),
              std::string::npos)
        << r.out;
    for (const char* chip : {"16F873A", "16F874A", "16F876A", "16F877A", "16F873", "16F874", "16F876", "16F877",
                             "16F882", "16F883", "16F884", "16F886", "16F887"})
        EXPECT_NE(r.out.find(std::string("\n") + chip + " "), std::string::npos) << chip;
    EXPECT_NE(r.out.find("16F887    16F88x           5 V     20MHz           19200      +0.16 %"), std::string::npos)
        << r.out.substr(0, 2000);
    // A six-digit rate keeps the columns after it in line.
    EXPECT_NE(r.out.find("16F887    16F88x           5 V     20MHz          115200      -1.36 %"), std::string::npos);
    EXPECT_EQ(r.out.find("16F877A   16F87xA          5 V     18.432MHz       56000"), std::string::npos);
    EXPECT_NE(r.out.find("16F887    16F88x           5 V     18.432MHz       56000      +0.35 %"), std::string::npos);
    EXPECT_EQ(r.out.find("16F877A   16F87xA          5 V     4MHz            56000"), std::string::npos);
    EXPECT_NE(r.out.find("16F887    16F88x           3.3 V   8MHz            38400      +0.16 %"), std::string::npos);
    EXPECT_NE(r.out.find("16F877    16F87x           3.3 V   4MHz            19200      +0.16 %"), std::string::npos);
    EXPECT_EQ(r.out.find("16F877    16F87x           3.3 V   8MHz  "), std::string::npos);
    EXPECT_EQ(r.out.find("16F877A   16F87xA          3.3 V   20MHz  "), std::string::npos);
    EXPECT_EQ(r.out.find("16F887    16F88x           3.3 V   11.0592MHz  "), std::string::npos);
    EXPECT_EQ(r.out.find("not built"), std::string::npos);
    // One line per file, a title and a header: at 5 V 86 crystal and rate
    // pairs for each 16F87x(A), 99 for each 16F88x; at 3.3 V the pairs of
    // the crystals up to 10 MHz (34 on a 16F87xA, 38 on a 16F88x) and on the
    // 16F87x up to 4 MHz (12).
    // The enhanced mid-range: at either supply 90 crystal and rate pairs and
    // 15 on the internal oscillator (7 at 16 MHz, 8 at 32 MHz) for each
    // chip, the 16F1788 among them.
    EXPECT_NE(r.out.find("16F1825   12F1840/16F1825  5 V     internal16MHz   57600      +0.64 %               "),
              std::string::npos);
    EXPECT_NE(r.out.find("16F1709   16F1705/16F1709  3.3 V   internal32MHz  115200      +0.64 %               "),
              std::string::npos);
    EXPECT_NE(r.out.find("16F1827   12F1840/16F1825  5 V     internal16MHz   19200      +0.16 %               "),
              std::string::npos);
    EXPECT_NE(r.out.find("16F1847   12F1840/16F1825  3.3 V   internal32MHz  115200      +0.64 %               "),
              std::string::npos);
    EXPECT_NE(r.out.find("16F1788   16F1788          5 V     internal16MHz   19200      +0.16 %               "),
              std::string::npos);
    EXPECT_EQ(r.out.find("No bootloader for the"), std::string::npos);
    EXPECT_EQ(r.out.find("No bootloaders in this catalogue"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'),
              8 * 86 + 5 * 99 + 4 * 34 + 4 * 12 + 5 * 38 + 9 * 2 * (90 + 15) + 2);

    // --supply shows that supply's lines alone.
    const Result low = Run({"--bootloader", "list", "--supply", "3.3"});
    ASSERT_EQ(low.status, 0) << low.err;
    EXPECT_EQ(low.out.find(" 5 V "), std::string::npos);
    EXPECT_EQ(std::count(low.out.begin(), low.out.end(), '\n'), 4 * 34 + 4 * 12 + 5 * 38 + 9 * (90 + 15) + 2);
}

// A korvane-cli with no catalogue beside it (gpasm was missing when it was
// built) says so and where it looked.
TEST_F(CliBootloader, WithoutACatalogueSaysWhereItLookedAndWhy) {
    const std::filesystem::path bin = dir_.Path() / "bin";
    std::filesystem::create_directory(bin);
    std::filesystem::copy_file(Cli, bin / "korvane-cli");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bootloader", "list"},
          std::vector<std::string>{"--bootloader", "16F877A", "--crystal", "20MHz", "--baud", "19200", "--output",
                                   "bl.hex"}}) {
        const Result r = Run(args, (bin / "korvane-cli").string());
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("no bootloader catalogue (looked in " + bin.string() + "/firmware and " +
                             (dir_.Path() / "share/korvane/firmware").string() + ")"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("gpasm (package gputils)"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(Output("bl.hex")));
    }
}

// A firmware folder without its index is named as such: gpasm is not what
// is missing there.
TEST_F(CliBootloader, AFolderWithoutItsIndexIsNamed) {
    const std::filesystem::path bin = dir_.Path() / "bin";
    std::filesystem::create_directories(bin / "firmware");
    std::filesystem::copy_file(Cli, bin / "korvane-cli");
    const Result r = Run({"--bootloader", "list"}, (bin / "korvane-cli").string());
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("no bootloader catalogue: the folder " + (bin / "firmware").string() +
                         " holds no index.tsv that can be read"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("gpasm"), std::string::npos) << r.err;
}

}  // namespace
