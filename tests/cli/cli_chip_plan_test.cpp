// korvane-cli --plan --chip: what the bootloader on a chip would do with a
// file, run as the program itself.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace std::chrono_literals;
using korvane::intel_hex::HexRecord;
using korvane::test::ChildProcess;

namespace {

const std::string Cli = KORVANE_CLI_PATH;
const std::string End = ":00000001FF\r\n";

// A record of words at a word address (HEX byte address 2 * word).
std::string Words(std::uint16_t word, std::initializer_list<std::uint8_t> bytes) {
    return HexRecord(static_cast<std::uint16_t>(2 * word), 0, bytes);
}

struct PlanCase {
    const char* name;
    std::vector<std::string> options;  // before the file
    std::string hex;
    int exitCode;
    std::vector<std::string> texts;   // on stdout, each
    std::vector<std::string> absent;  // not on stdout
};

class CliChipPlan : public ::testing::TestWithParam<PlanCase> {
protected:
    korvane::test::TempDir dir_;
};

TEST_P(CliChipPlan, SaysWhatTheBootloaderDoes) {
    const PlanCase& c = GetParam();
    std::vector<std::string> args{"--plan"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir_.Write("p.hex", c.hex));
    ChildProcess cli(Cli, args, dir_.Path().string());
    const auto status = cli.Wait(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, c.exitCode) << cli.Stdout() << cli.Stderr();
    for (const std::string& text : c.texts)
        EXPECT_NE(cli.Stdout().find(text), std::string::npos) << "wanted: " << text << "\ngot:\n" << cli.Stdout();
    for (const std::string& text : c.absent)
        EXPECT_EQ(cli.Stdout().find(text), std::string::npos) << "unwanted: " << text << "\ngot:\n" << cli.Stdout();
}

const std::string Start = Words(0, {0x8A, 0x01, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00});
const std::string Body = Words(0x0010, {0x01, 0x30, 0x02, 0x30});

INSTANTIATE_TEST_SUITE_P(
    Files, CliChipPlan,
    ::testing::Values(
        PlanCase{"clean_file",
                 {"--chip", "16F877A"},
                 Start + Body + End,
                 0,
                 {"On the 16F877A: bootloader at 0x1E00-0x1FFF, the program's words 0x0000-0x1DFF, EEPROM 0-255\n",
                  "line 1: words 0x0000-0x0003 are the program's start: the bootloader keeps them",
                  "the 16F877A's bootloader takes every record the run sends"},
                 {"refused"}},
        // The plan as today, then the record on the bootloader by its line.
        PlanCase{"on_the_bootloader",
                 {"--chip", "pic16f877a"},
                 Start + Words(0x1DFE, {1, 0, 2, 0, 3, 0, 4, 0}) + Body + End,
                 1,
                 {"line 2: written (program, word 0x1DFE, 8 bytes)",
                  "line 2: refused: words 0x1DFE-0x1E01 fall on the bootloader (0x1E00-0x1FFF)",
                  "the bootloader refuses line 2: the run would end there with \"Wrong writing !\""},
                 {}},
        // The same address is program memory on an 8K chip, beyond it on a 2K one.
        PlanCase{"beyond_program_memory",
                 {"--chip", "16F882"},
                 Start + Body + Words(0x0800, {1, 0}) + End,
                 1,
                 {"On the 16F882: bootloader at 0x0600-0x07FF",
                  "line 3: refused: words 0x0800-0x0800 lie beyond program memory (0x0000-0x07FF)",
                  "the bootloader refuses line 3"},
                 {}},
        PlanCase{
            "fits_a_larger_chip", {"--chip", "16F886"}, Start + Body + Words(0x0800, {1, 0}) + End, 0, {}, {"refused"}},
        // EEPROM beyond 128 bytes: the bootloader refuses it when it is sent;
        // a run with the chip named refuses the file either way, as it is
        // for another chip.
        PlanCase{"beyond_eeprom",
                 {"--eeprom", "--chip", "16F873A"},
                 Start + HexRecord(0x4200 + 2 * 127, 0, {0x11, 0, 0x22, 0}) + End,
                 1,
                 {"line 2: refused: EEPROM bytes 127-128 lie beyond the 128 bytes of EEPROM",
                  "the run refuses line 2 before it sends anything", "the bootloader refuses line 2"},
                 {}},
        PlanCase{"eeprom_not_sent",
                 {"--chip", "16F873A"},
                 Start + HexRecord(0x4200 + 2 * 127, 0, {0x11, 0, 0x22, 0}) + End,
                 1,
                 {"line 2: refused: EEPROM bytes 127-128 lie beyond the 128 bytes of EEPROM",
                  "the run refuses line 2 before it sends anything"},
                 {"takes every record", "the bootloader refuses"}},
        // A word the chip does not have: never sent, still refused.
        PlanCase{"second_config_word_on_a_16F877A",
                 {"--chip", "16F877A"},
                 Start + HexRecord(0x400E, 0, {0x72, 0x3F, 0xFF, 0x3F}) + End,
                 1,
                 {"line 2: refused: words 0x2007-0x2008 hold words the 16F877A has no ID or configuration word at",
                  "the run refuses line 2 before it sends anything"},
                 {"takes every record", "the bootloader refuses"}},
        PlanCase{"eeprom_fits",
                 {"--eeprom", "--chip", "16F883"},
                 Start + HexRecord(0x4200 + 2 * 127, 0, {0x11, 0, 0x22, 0}) + End,
                 0,
                 {},
                 {"refused"}},
        // The bootloader holds 32 data bytes a frame: a longer record is
        // refused whole, wherever it lies, EEPROM too.
        PlanCase{"record_too_long",
                 {"--eeprom", "--chip", "16F877A"},
                 Start + HexRecord(0x0100, 0, std::vector<std::uint8_t>(32, 0x01)) +
                     HexRecord(0x0200, 0, std::vector<std::uint8_t>(34, 0x01)) +
                     HexRecord(0x4200, 0, std::vector<std::uint8_t>(34, 0x01)) + End,
                 1,
                 {"line 3: refused: 34 data bytes, more than the 32 a frame of the bootloader holds",
                  "line 4: refused: 34 data bytes", "the bootloader refuses line 3"},
                 {"line 2: refused", "takes every record"}},
        // The configuration words with their values: never sent.
        PlanCase{"configuration_words",
                 {"--chip", "16F887"},
                 Start + HexRecord(0x400E, 0, {0xF2, 0x2F, 0xFF, 0x3E}) + End,
                 0,
                 {"line 2: passed over (config word 0x2007)",
                  "line 2: configuration word 0x2007 = 0x2FF2: never sent; the 16F887 keeps the configuration",
                  "line 2: configuration word 0x2008 = 0x3EFF: never sent"},
                 {"refused", "Warning"}},
        // Erased configuration words: RC oscillator, watchdog and LVP on,
        // which no bootloader of the chip has: the run's warning line.
        PlanCase{"configuration_words_unlike_the_bootloaders",
                 {"--chip", "16F887"},
                 Start + HexRecord(0x400E, 0, {0xFF, 0x3F, 0xFF, 0x3F}) + End,
                 0,
                 {"Warning: the file's configuration words (line 2) differ from those of the 16F887's bootloader in "
                  "oscillator, watchdog and LVP; they are never sent: the chip runs with the bootloader's\n",
                  "takes every record"},
                 {"refused"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliChipPlanOptions, UnknownChipOrChipWithoutPlanIsAUsageError) {
    korvane::test::TempDir dir;
    const std::string hex = dir.Write("p.hex", Start + End);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    for (const Case& c :
         {Case{{"--plan", "--chip", "16F84A", hex}, "unknown chip '16F84A': the catalogue has 16F873A"},
          Case{{"--list-ports", "--chip", "16F877A"}, "--chip goes with a run or --plan, not --list-ports"}}) {
        ChildProcess cli(Cli, c.args, dir.Path().string());
        const auto status = cli.Wait(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 2) << cli.Stderr();
        EXPECT_NE(cli.Stderr().find(c.error), std::string::npos) << cli.Stderr();
        EXPECT_EQ(cli.Stdout(), "");
    }
}

}  // namespace
