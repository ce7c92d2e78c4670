// A run with an enhanced mid-range chip named, against korvane-target
// playing that chip over a real pseudo-terminal: a HEX file as gpasm writes
// it for the 16F1825 (its ID words, configuration words and EEPROM above
// 64 KiB behind extended linear address records) goes word for word to the
// addresses of the chip's map, its configuration words never, its EEPROM only
// with --eeprom; without the chip, or with a chip it does not fit, nothing is
// sent; --plan gives the same verdicts.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_target_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/pic16_words.h"

using namespace korvane;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::Cli;
using test::Target;

namespace {

// tests/cli/enhanced_program.asm for the 16F1825, and with words at 0x0900.
const std::string Program = KORVANE_ENHANCED_HEX;
const std::string ProgramBeyond2K = KORVANE_ENHANCED_BEYOND_2K_HEX;

constexpr std::uint32_t IdWord = 0x8000;
constexpr std::uint32_t EepromWord = 0xF000;

class CliEnhancedChip : public test::CliTargetTest {};

// The words a run sends of the file: its program words, and its EEPROM
// bytes when they are sent.
intel_hex::WordImage SentPart(const intel_hex::WordImage& file, bool eeprom) {
    intel_hex::WordImage sent;
    for (const auto& [word, value] : file)
        if (word < IdWord || (eeprom && word >= EepromWord)) sent[word] = value;
    return sent;
}

TEST_F(CliEnhancedChip, FileGoesWordForWordToTheChipsAddresses) {
    const intel_hex::WordImage file = intel_hex::ReadWordImage(Program);
    // The fixture is what the test says it is: ID words, both configuration
    // words and EEPROM bytes at the enhanced map's addresses.
    ASSERT_TRUE(file.contains(IdWord) && file.contains(0x8007) && file.contains(0x8008) && file.contains(EepromWord));
    for (const bool eeprom : {true, false}) {
        SCOPED_TRACE(eeprom ? "--eeprom" : "no --eeprom");
        const std::string dump = (dir_.Path() / (eeprom ? "with.hex" : "without.hex")).string();
        const std::string pty = StartTarget({"--chip", "16F1825", "--dump", dump, "--log"});
        std::vector<std::string> args{"--port", pty, "--chip", "16F1825"};
        if (eeprom) args.push_back("--eeprom");
        args.push_back(Program);
        ChildProcess cli(Cli, args, dir_.Path().string());
        EXPECT_EQ(Run(cli), 0) << cli.Stdout() << cli.Stderr();
        // The file's configuration words are the bootloader's own: no warning.
        EXPECT_EQ(cli.Stderr().find("Warning"), std::string::npos) << cli.Stderr();
        const std::string log = TargetLog();
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
        EXPECT_EQ(intel_hex::ReadWordImage(dump), SentPart(file, eeprom)) << log;
        EXPECT_EQ(log.find("at word F000") != std::string::npos, eeprom) << log;
    }
}

TEST_F(CliEnhancedChip, WithoutTheChipTheFileIsRefusedBeforeAnyFrame) {
    const std::string pty = StartTarget({"--log"});
    ChildProcess cli(Cli, {"--port", pty, "--eeprom", Program}, dir_.Path().string());
    EXPECT_EQ(Run(cli), 1) << cli.Stdout();
    EXPECT_NE(cli.Stderr().find("Satır numarası 6 64 KB sınırının üstüne düşen kayıt"), std::string::npos)
        << cli.Stderr();
    EXPECT_EQ(TargetLog().find("write #"), std::string::npos);

    ChildProcess plan(Cli, {"--plan", "--eeprom", Program}, dir_.Path().string());
    EXPECT_EQ(Run(plan), 1);
    EXPECT_NE(plan.Stdout().find("line 6: malformed (data record above byte address 0xFFFF"), std::string::npos)
        << plan.Stdout();
}

struct Misfit {
    const char* name;
    std::string hex;
    const char* chip;
    bool eeprom;
    const char* box;  // the HEX error's second line
    friend std::ostream& operator<<(std::ostream& out, const Misfit& c) { return out << c.name; }
};

class EnhancedMisfit : public CliEnhancedChip, public ::testing::WithParamInterface<Misfit> {};

// The target plays the named chip; the run ends with the HEX error before
// the first frame, and --plan --chip says the same.
TEST_P(EnhancedMisfit, IsRefusedBeforeAnyFrame) {
    const Misfit& c = GetParam();
    const std::string pty = StartTarget({"--chip", c.chip, "--log"});
    std::vector<std::string> args{"--port", pty, "--chip", c.chip};
    if (c.eeprom) args.push_back("--eeprom");
    args.push_back(c.hex);
    ChildProcess cli(Cli, args, dir_.Path().string());
    EXPECT_EQ(Run(cli), 1) << cli.Stdout();
    EXPECT_NE(cli.Stderr().find(std::string("Hex dosya hatası !\n") + c.box), std::string::npos) << cli.Stderr();
    EXPECT_EQ(TargetLog().find("write #"), std::string::npos);

    std::vector<std::string> plan{"--plan", "--chip", c.chip};
    if (c.eeprom) plan.push_back("--eeprom");
    plan.push_back(c.hex);
    ChildProcess planned(Cli, plan, dir_.Path().string());
    EXPECT_EQ(Run(planned), 1) << planned.Stdout();
    EXPECT_NE(planned.Stdout().find("the run refuses line"), std::string::npos) << planned.Stdout();
    EXPECT_NE(planned.Stderr().find(std::string("Hex dosya hatası !\n") + c.box), std::string::npos)
        << planned.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Files, EnhancedMisfit,
                         ::testing::Values(
                             // Words at 0x0900, beyond the 16F1823's 2K words.
                             Misfit{"program_beyond_the_16F1823", ProgramBeyond2K, "16F1823", true,
                                    "Satır numarası 5 yonganın program belleğinin dışına düşen kayıt !"},
                             // EEPROM bytes for a chip without EEPROM: refused whether they would be sent or not.
                             Misfit{"eeprom_on_the_16F1705", Program, "16F1705", false,
                                    "Satır numarası 9 EEPROM kaydı: yonganın veri EEPROM'u yok !"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The serial numbers go into the classic map's EEPROM records alone: with
// an enhanced chip named they would be kept back unsent while the run said
// they were written, so the run is refused before the port is opened and
// the counter is left as it was.
TEST_F(CliEnhancedChip, SerialNumbersAreRefusedWithAnEnhancedChip) {
    const std::string counter = dir_.Write("counter.txt", "41\n");
    const std::string pty = StartTarget({"--chip", "16F1825", "--log"});
    ChildProcess cli(Cli,
                     {"--port", pty, "--chip", "16F1825", "--eeprom", "--serial-number", "0:2", "--serial-counter",
                      counter, Program},
                     dir_.Path().string());
    EXPECT_EQ(Run(cli), 2) << cli.Stdout() << cli.Stderr();
    EXPECT_NE(cli.Stderr().find("--serial-number cannot yet place a number in the 16F1825's EEPROM"), std::string::npos)
        << cli.Stderr();
    EXPECT_EQ(TargetLog().find("host opened the port"), std::string::npos);
    std::ifstream in(counter);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "41\n");
}

// The plan with the chip: the records at their full addresses.
TEST_F(CliEnhancedChip, PlanShowsTheRecordsAtTheChipsAddresses) {
    ChildProcess plan(Cli, {"--plan", "--chip", "16F1825", "--eeprom", Program}, dir_.Path().string());
    EXPECT_EQ(Run(plan), 0) << plan.Stdout() << plan.Stderr();
    for (const char* line :
         {"line 2: written (program, word 0x0000, 2 bytes)", "line 6: passed over (config word 0x8000)",
          "line 7: passed over (config word 0x8007)", "line 8: passed over (config word 0x8008)",
          "line 9: written (EEPROM, word 0xF000, 8 bytes)", "the 16F1825's bootloader takes every"})
        EXPECT_NE(plan.Stdout().find(line), std::string::npos) << line << "\n" << plan.Stdout();

    // Configuration words at HEX 0x1000E unlike the bootloader's: the
    // erased CONFIG1 (external clock, watchdog on) gets the warning.
    const std::string other = dir_.Write("w.hex", ":020000040001F9\n:02000E00FF3FB2\n:00000001FF\n");
    ChildProcess warned(Cli, {"--plan", "--chip", "16F1825", other}, dir_.Path().string());
    EXPECT_EQ(Run(warned), 0) << warned.Stdout();
    EXPECT_NE(warned.Stdout().find("Warning: the file's configuration words (line 2) differ from those of the "
                                   "16F1825's bootloader in oscillator and watchdog;"),
              std::string::npos)
        << warned.Stdout();
}

}  // namespace
