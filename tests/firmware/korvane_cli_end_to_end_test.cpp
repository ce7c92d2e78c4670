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

#include "tests/firmware/programmed_image.h"
#include "tests/firmware/serial_line.h"
#include "tests/firmware/simulated_pic.h"
#include "tests/support/child_process.h"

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

}  // namespace
