// korvane-cli against the bootloader firmware in a simulated PIC: the tool's
// own serial code, its DTR/RTS pulses (through the modem-line shim), the
// search, every frame, the end command and the restart.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/firmware/chips.h"
#include "tests/firmware/programmed_image.h"
#include "tests/firmware/serial_line.h"
#include "tests/firmware/simulated_pic.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Runs korvane-cli in a directory of its own (it reads korvane.ini from there).
int RunCli(const SimulatedPic& pic, unsigned baud, bool eeprom, const std::string& hexFile) {
    const std::string work = pic.Dir() + "/cli";
    std::filesystem::create_directories(work);
    std::vector<std::string> argv{KORVANE_CLI,          "--port",           pic.Port(), "--baud",
                                  std::to_string(baud), "--search-timeout", "10"};
    if (eeprom) argv.push_back("--eeprom");
    argv.push_back(hexFile);
    // The shell only changes into the work directory, then becomes the CLI.
    std::string command = "cd \"$1\" && shift && exec \"$@\"";
    std::vector<std::string> shell{"-c", command, "sh", work};
    shell.insert(shell.end(), argv.begin(), argv.end());
    korvane::test::ChildOptions options;
    options.environment = {"LD_PRELOAD=" KORVANE_MODEM_SHIM, "KORVANE_SIM_DIR=" + pic.Dir()};
    options.outputFile = pic.Dir() + "/cli.log";
    options.ownProcessGroup = true;
    korvane::test::ChildProcess cli("/bin/sh", shell, options);
    const auto status = cli.Wait(30s);
    return status ? *status : -1;
}

TEST(KorvaneCliWithFirmware, ProgramsWithEepromAndTheProgramRunsAfterTheRestart) {
    SimulatedPic pic({Defaults.bootloader});
    ASSERT_EQ(RunCli(pic, Defaults.baud, true, Defaults.greeter), 0);
    EXPECT_TRUE(Greets(pic, Defaults.baud, {'K', 0x5A, 'K'}));

    const WordImage dump = pic.Dump();
    EXPECT_TRUE(HoldsProgram(dump, ReadWordImage(Defaults.greeter), true));
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(Defaults.bootloader)));
    // Reset pulse with DTR on, then DTR off and the restart pulse.
    const std::vector<std::string> expected{"dtr 1", "rts 1", "rts 0", "dtr 0", "rts 1", "rts 0"};
    EXPECT_EQ(LineCommands(pic.Events()), expected);
}

TEST(KorvaneCliWithFirmware, WithoutEepromTheEepromStaysErased) {
    SimulatedPic pic({Defaults.bootloader});
    ASSERT_EQ(RunCli(pic, Defaults.baud, false, Defaults.greeter), 0);
    EXPECT_TRUE(Greets(pic, Defaults.baud, {'K', 0xFF, 0xFF}));
    const WordImage dump = pic.Dump();
    EXPECT_TRUE(HoldsProgram(dump, ReadWordImage(Defaults.greeter), false));
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(Defaults.bootloader)));
}

TEST(KorvaneCliWithFirmware, ASecondRunReplacesTheFirst) {
    SimulatedPic pic({Defaults.bootloader});
    ASSERT_EQ(RunCli(pic, Defaults.baud, true, Defaults.greeter), 0);
    ASSERT_EQ(RunCli(pic, Defaults.baud, true, KORVANE_GREETER_SECOND_HEX), 0);
    EXPECT_TRUE(Greets(pic, Defaults.baud, {'L', 0xA5, 'L'}));
    const WordImage dump = pic.Dump();
    EXPECT_TRUE(HoldsProgram(dump, ReadWordImage(KORVANE_GREETER_SECOND_HEX), true));
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(Defaults.bootloader)));
}

TEST(KorvaneCliWithFirmware, ReportsAFileThatOverlapsTheBootloaderAsFailed) {
    SimulatedPic pic({Defaults.bootloader});
    EXPECT_EQ(RunCli(pic, Defaults.baud, false, KORVANE_OVERLAPPING_HEX), 1);
    EXPECT_TRUE(BootloaderIntact(pic.Dump(), ReadWordImage(Defaults.bootloader)));
}

// The catalogue's own file, as korvane-cli --bootloader writes it, takes a
// program through korvane-cli on the 16F887 at 20 MHz and 19200 baud.
TEST(KorvaneCliWithFirmware, TheCataloguesBootloaderFor16F887TakesAProgram) {
    korvane::test::TempDir work;
    const std::string bootloaderHex = (work.Path() / "bl.hex").string();
    korvane::test::ChildProcess writer(
        KORVANE_CLI, {"--bootloader", "16F887", "--crystal", "20MHz", "--baud", "19200", "--output", bootloaderHex});
    ASSERT_EQ(writer.Wait(30s), 0) << writer.Stderr();
    const Chip& chip = ChipNamed("16F887");
    const std::string greeterHex = chip.GreeterHex(20000000, 19200);
    SimulatedPic pic({bootloaderHex, false, chip.Processor()});
    ASSERT_EQ(RunCli(pic, 19200, true, greeterHex), 0);
    EXPECT_TRUE(Greets(pic, 19200, {'K', 0x5A, 'K'}));
    const WordImage dump = pic.Dump();
    EXPECT_TRUE(HoldsProgram(dump, ReadWordImage(greeterHex), true, chip));
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(bootloaderHex), chip));
}

// The catalogue's files at the rates after 56000, as korvane-cli --bootloader
// writes them, take a program at that rate.
struct FastCase {
    const char* chip;
    const char* crystal;
    unsigned long xtal;
    unsigned baud;
};
void PrintTo(const FastCase& c, std::ostream* out) { *out << c.chip << " " << c.crystal << " " << c.baud << " baud"; }

class CatalogueBootloaderAtFastRate : public ::testing::TestWithParam<FastCase> {};

TEST_P(CatalogueBootloaderAtFastRate, TakesAProgramAndTheProgramRuns) {
    const FastCase& c = GetParam();
    korvane::test::TempDir work;
    const std::string bootloaderHex = (work.Path() / "bl.hex").string();
    korvane::test::ChildProcess writer(KORVANE_CLI, {"--bootloader", c.chip, "--crystal", c.crystal, "--baud",
                                                     std::to_string(c.baud), "--output", bootloaderHex});
    ASSERT_EQ(writer.Wait(30s), 0) << writer.Stderr();
    const Chip& chip = ChipNamed(c.chip);
    const std::string greeterHex = chip.GreeterHex(c.xtal, c.baud);
    SimulatedPic pic({bootloaderHex, false, chip.Processor(), c.xtal});
    ASSERT_EQ(RunCli(pic, c.baud, true, greeterHex), 0);
    EXPECT_TRUE(Greets(pic, c.baud, {'K', 0x5A, 'K'}));
    const WordImage dump = pic.Dump();
    EXPECT_TRUE(HoldsProgram(dump, ReadWordImage(greeterHex), true, chip));
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(bootloaderHex), chip));
}

const auto FastCaseName = [](const auto& info) {
    return std::string(info.param.chip) + "At" + std::to_string(info.param.xtal) + "Hz" +
           std::to_string(info.param.baud);
};
INSTANTIATE_TEST_SUITE_P(Ci, CatalogueBootloaderAtFastRate,
                         ::testing::Values(FastCase{"16F877A", "18.432MHz", 18432000, 115200},
                                           FastCase{"16F887", "20MHz", 20000000, 230400}),
                         FastCaseName);
INSTANTIATE_TEST_SUITE_P(Matrix, CatalogueBootloaderAtFastRate,
                         ::testing::Values(FastCase{"16F877A", "14.7456MHz", 14745600, 921600},
                                           FastCase{"16F887", "14.7456MHz", 14745600, 921600},
                                           FastCase{"16F887", "20MHz", 20000000, 57600}),
                         FastCaseName);

class KorvaneCliAtBaud : public ::testing::TestWithParam<Firmware> {};

TEST_P(KorvaneCliAtBaud, ProgramsAndRestarts) {
    const Firmware firmware = GetParam();
    SimulatedPic pic({firmware.bootloader});
    ASSERT_EQ(RunCli(pic, firmware.baud, true, firmware.greeter), 0);
    EXPECT_TRUE(Greets(pic, firmware.baud, {'K', 0x5A, 'K'}));
    EXPECT_TRUE(HoldsProgram(pic.Dump(), ReadWordImage(firmware.greeter), true));
}

INSTANTIATE_TEST_SUITE_P(Rates, KorvaneCliAtBaud, ::testing::ValuesIn(OtherRates),
                         [](const auto& info) { return "Baud" + std::to_string(info.param.baud); });

// Every chip at one crystal and rate: the program and its EEPROM bytes word
// for word, the program running after the restart pulse, and a file that
// reaches into the bootloader refused with the bootloader left whole.
class KorvaneCliOnChip : public ::testing::TestWithParam<Chip> {};

TEST_P(KorvaneCliOnChip, ProgramsRunsAndRefusesAFileOverTheBootloader) {
    const Chip& chip = GetParam();
    const std::string bootloaderHex = chip.BootloaderHex(20000000, 19200);
    const std::string greeterHex = chip.GreeterHex(20000000, 19200);
    SimulatedPic pic({bootloaderHex, false, chip.Processor()});
    ASSERT_EQ(RunCli(pic, 19200, true, greeterHex), 0);
    EXPECT_TRUE(Greets(pic, 19200, {'K', 0x5A, 'K'}));
    WordImage dump = pic.Dump();
    EXPECT_TRUE(HoldsProgram(dump, ReadWordImage(greeterHex), true, chip));
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(bootloaderHex), chip));

    EXPECT_EQ(RunCli(pic, 19200, false, chip.OverlappingHex()), 1);
    dump = pic.Dump();
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(bootloaderHex), chip));
    // The file's record just below the bootloader is a frame of its own: it
    // was written and read back before it was answered, and the refused one
    // after it left the bootloader whole.
    EXPECT_EQ(WordAt(dump, chip.BootloaderStart() - 4), 0x0001);
    EXPECT_EQ(WordAt(dump, chip.BootloaderStart() - 1), 0x0004);
}

// One chip of each family in every run; the others with -L firmware-matrix.
INSTANTIATE_TEST_SUITE_P(Ci, KorvaneCliOnChip,
                         ::testing::Values(ChipNamed("16F877A"), ChipNamed("16F877"), ChipNamed("16F887")),
                         [](const auto& info) { return "PIC" + info.param.name; });
INSTANTIATE_TEST_SUITE_P(Matrix, KorvaneCliOnChip,
                         ::testing::Values(ChipNamed("16F873A"), ChipNamed("16F874A"), ChipNamed("16F876A"),
                                           ChipNamed("16F873"), ChipNamed("16F874"), ChipNamed("16F876"),
                                           ChipNamed("16F882"), ChipNamed("16F883"), ChipNamed("16F884"),
                                           ChipNamed("16F886")),
                         [](const auto& info) { return "PIC" + info.param.name; });

// Crystals: the lowest and the highest at their fastest workable rates, and
// a UART crystal, 11.0592 MHz: at 56000 on the 16F887, whose 16-bit rate
// generator makes it 0.76 % off (the 8-bit one of the 16F87x(A) 2.86 %, so
// 38400 there). The 16F882 at 10 MHz and 38400 (BRG16) has the largest
// bootloader of the catalogue.
struct CrystalCase {
    const char* chip;
    unsigned long xtal;
    unsigned baud;
};
void PrintTo(const CrystalCase& crystal, std::ostream* out) {
    *out << crystal.chip << " " << crystal.xtal << " Hz " << crystal.baud << " baud";
}

class KorvaneCliAtCrystal : public ::testing::TestWithParam<CrystalCase> {};

TEST_P(KorvaneCliAtCrystal, ProgramsAndTheProgramRuns) {
    const CrystalCase& crystal = GetParam();
    const Chip& chip = ChipNamed(crystal.chip);
    const std::string greeterHex = chip.GreeterHex(crystal.xtal, crystal.baud);
    SimulatedPic pic({chip.BootloaderHex(crystal.xtal, crystal.baud), false, chip.Processor(), crystal.xtal});
    ASSERT_EQ(RunCli(pic, crystal.baud, true, greeterHex), 0);
    EXPECT_TRUE(Greets(pic, crystal.baud, {'K', 0x5A, 'K'}));
    EXPECT_TRUE(HoldsProgram(pic.Dump(), ReadWordImage(greeterHex), true, chip));
}

INSTANTIATE_TEST_SUITE_P(Matrix, KorvaneCliAtCrystal,
                         ::testing::Values(CrystalCase{"16F877A", 3686400, 38400},
                                           CrystalCase{"16F877A", 20000000, 56000},
                                           CrystalCase{"16F876A", 11059200, 38400},
                                           CrystalCase{"16F887", 11059200, 56000},
                                           CrystalCase{"16F882", 10000000, 38400}),
                         [](const auto& info) {
                             return std::string(info.param.chip) + "At" + std::to_string(info.param.xtal) + "Hz" +
                                    std::to_string(info.param.baud);
                         });

}  // namespace
