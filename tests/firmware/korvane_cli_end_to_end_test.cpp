// korvane-cli against the bootloader firmware in a simulated PIC: the tool's
// own serial code, its DTR/RTS pulses (through the modem-line shim), the
// search, every frame, the end command and the restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/firmware/chips.h"
#include "tests/firmware/flash_write_log.h"
#include "tests/firmware/programmed_image.h"
#include "tests/firmware/serial_line.h"
#include "tests/firmware/simulated_pic.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace std::chrono_literals;

namespace {

// Runs korvane-cli in a directory of its own (it reads korvane.ini from there).
int RunCli(const SimulatedPic& pic, unsigned baud, bool eeprom, const std::string& hexFile,
           std::chrono::seconds limit = 30s, const std::vector<std::string>& extraOptions = {}) {
    const std::string work = pic.Dir() + "/cli";
    std::filesystem::create_directories(work);
    std::vector<std::string> argv{KORVANE_CLI,          "--port",           pic.Port(), "--baud",
                                  std::to_string(baud), "--search-timeout", "10"};
    if (eeprom) argv.push_back("--eeprom");
    argv.insert(argv.end(), extraOptions.begin(), extraOptions.end());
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
    const auto status = cli.Wait(limit);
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

// On a 16F887 whose row erase followed the other reading of the datasheet
// (every block's commit erasing the row), the bootloader's read-back
// refuses the first row it writes: korvane-cli reports the failure, never
// a success. By the reading the firmware assumes, the program goes in.
TEST(KorvaneCliWithFirmware, ReportsARowLostToTheOtherEraseReadingAsFailed) {
    const Chip& chip = ChipNamed("16F887");
    const std::string greeterHex = chip.GreeterHex(20000000, 19200);
    for (const std::string reading : {"first", "every"}) {
        SimulatedPicOptions options{chip.BootloaderHex(20000000, 19200), false, chip.Processor()};
        options.rowErase = reading;
        SimulatedPic pic(options);
        if (reading == "first") {
            EXPECT_EQ(RunCli(pic, 19200, true, greeterHex), 0);
            EXPECT_TRUE(HoldsProgram(pic.Dump(), ReadWordImage(greeterHex), true, chip));
        } else {
            EXPECT_EQ(RunCli(pic, 19200, true, greeterHex), 1);
            std::ifstream log(pic.Dir() + "/cli.log");
            const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            EXPECT_NE(output.find("Wrong writing !"), std::string::npos) << output;
        }
    }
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
                                           FastCase{"16F887", "20MHz", 20000000, 230400},
                                           FastCase{"16F887", "20MHz", 20000000, 115200}),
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

// The words the bootloader reads, changes and writes back as one row.
std::uint32_t RowWordsOf(const Chip& chip) { return chip.rowWords; }

// A HEX file of the image, beside the simulation.
std::string WriteHexFile(const SimulatedPic& pic, const std::string& name, const WordImage& image) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (const auto& [address, word] : image) {
        bytes[2 * address] = static_cast<std::uint8_t>(word & 0xFF);
        bytes[2 * address + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    const std::string path = pic.Dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << korvane::intel_hex::HexText(bytes, 16);
    return path;
}

// The writes gpsim logged during each korvane-cli run (two resets each: the
// reset before and the restart after), after the simulation stopped.
std::vector<std::vector<MemoryWrite>> WritesByRun(SimulatedPic& pic, size_t runs) {
    const std::vector<std::uint64_t> releases = ResetReleases(pic.Events());
    pic.Stop();
    std::vector<std::vector<MemoryWrite>> byRun(runs);
    if (releases.size() != 2 * runs) {
        ADD_FAILURE() << releases.size() << " resets for " << runs << " runs";
        return byRun;
    }
    for (const auto& write : ReadMemoryWrites(pic.FlashWriteLog())) {
        size_t run = 0;
        while (run + 1 < runs && write.cycle >= releases[2 * (run + 1)]) ++run;
        byRun[run].push_back(write);
    }
    return byRun;
}

std::set<std::uint32_t> RowsWritten(const std::vector<MemoryWrite>& writes, const Chip& chip, bool eeprom) {
    std::set<std::uint32_t> rows;
    for (const auto& write : writes)
        if (write.eeprom == eeprom) rows.insert(eeprom ? write.address : write.address & ~(RowWordsOf(chip) - 1));
    return rows;
}

// The runs of words korvane-cli sends as frames: one per record of the
// file, as the file's records are cut (16 bytes, 8 words, aligned).
std::vector<std::pair<std::uint32_t, std::uint32_t>> FramesOfFile(const WordImage& image, const Chip& chip) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frames;
    for (const auto& [address, word] : image) {
        if (address >= chip.programWords) continue;
        if (!frames.empty() && frames.back().first + frames.back().second == address && address % 8 != 0)
            ++frames.back().second;
        else
            frames.push_back({address, 1});
    }
    return frames;
}

// Compare before writing: the same file a second time writes nothing,
// program memory and EEPROM alike; one constant changed writes the one row
// that holds it, once; the user's words 0-3 alone write only the row that
// keeps them (on the 16F88x never row 0, which holds the jump into the
// bootloader). Seen in gpsim's register write log.
TEST_P(KorvaneCliOnChip, WritesOnlyTheRowsThatChange) {
    const Chip& chip = GetParam();
    const std::string bootloaderHex = chip.BootloaderHex(20000000, 19200);
    const std::string greeterHex = chip.GreeterHex(20000000, 19200);
    const WordImage greeter = ReadWordImage(greeterHex);
    WordImage greeting = greeter;  // movlw 'K' becomes movlw 'L'
    std::uint32_t constant = 0;
    for (auto& [address, word] : greeting)
        if (address >= 4 && address < chip.programWords && word == 0x3000 + 'K') {
            constant = address;
            word = 0x3000 + 'L';
            break;
        }
    ASSERT_NE(constant, 0u) << "no movlw 'K' in " << greeterHex;
    WordImage vector = greeting;  // and a nop after the goto at word 0
    vector[1] = 0x0000;

    SimulatedPic pic({bootloaderHex, true, chip.Processor()});
    ASSERT_EQ(RunCli(pic, 19200, true, greeterHex), 0);
    ASSERT_EQ(RunCli(pic, 19200, true, greeterHex), 0);
    ASSERT_EQ(RunCli(pic, 19200, true, WriteHexFile(pic, "greeting.hex", greeting)), 0);
    ASSERT_EQ(RunCli(pic, 19200, true, WriteHexFile(pic, "vector.hex", vector)), 0);
    EXPECT_TRUE(Greets(pic, 19200, {'L', 0x5A, 'K'}));
    const WordImage dump = pic.Dump();
    EXPECT_TRUE(HoldsProgram(dump, vector, true, chip));
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(bootloaderHex), chip));

    const auto runs = WritesByRun(pic, 4);
    EXPECT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[1].size(), 0u) << "the same file again";
    const std::uint32_t row = constant & ~(RowWordsOf(chip) - 1);
    EXPECT_EQ(RowsWritten(runs[2], chip, false), std::set<std::uint32_t>{row}) << "one constant changed";
    EXPECT_EQ(runs[2].size(), RowWordsOf(chip)) << "one constant changed: its row, once";
    const std::uint32_t userRow = chip.UserVector() & ~(RowWordsOf(chip) - 1);
    EXPECT_EQ(RowsWritten(runs[3], chip, false), std::set<std::uint32_t>{userRow}) << "the user's words 0-3";
    EXPECT_EQ(runs[3].size(), RowWordsOf(chip)) << "the user's words 0-3: their row, once";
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

// Item by item what a run costs the chip, from gpsim's register write log:
// docs/examples/blink.hex and an 8K-word image (every word below the
// bootloader), each programmed into an erased chip and then once more.
// Printed for the record; each row is written at most once per record of
// the file that falls in it (one frame each), and the second run writes
// nothing.
struct WriteCountCase {
    const char* chip;
    const char* file;    // "blink" or "8K"
    bool named = false;  // --chip: the identity asked for, a frame per row
};
void PrintTo(const WriteCountCase& count, std::ostream* out) {
    *out << count.chip << " " << count.file << (count.named ? " named" : "");
}

class KorvaneCliWriteCounts : public ::testing::TestWithParam<WriteCountCase> {};

TEST_P(KorvaneCliWriteCounts, PrintsTheWritesOfTwoRuns) {
    const Chip& chip = ChipNamed(GetParam().chip);
    const std::string bootloaderHex = chip.BootloaderHex(20000000, 19200);
    SimulatedPic pic({bootloaderHex, true, chip.Processor()});
    std::string file = KORVANE_BLINK_HEX;
    if (std::string(GetParam().file) == "8K") {
        WordImage image;
        for (std::uint32_t a = 0; a < chip.BootloaderStart(); ++a)
            image[a] = static_cast<std::uint16_t>((a * 7 + 1) & 0x3FFF);
        file = WriteHexFile(pic, "8k.hex", image);
    }
    const WordImage image = ReadWordImage(file);
    std::vector<std::string> named;
    if (GetParam().named) named = {"--chip", chip.name};
    ASSERT_EQ(RunCli(pic, 19200, true, file, 120s, named), 0);
    ASSERT_EQ(RunCli(pic, 19200, true, file, 120s, named), 0);
    EXPECT_TRUE(HoldsProgram(pic.Dump(), image, true, chip));
    const auto runs = WritesByRun(pic, 2);

    // The records (frames) of the file that fall in each row.
    std::map<std::uint32_t, size_t> framesInRow;
    for (const auto& [address, words] : FramesOfFile(image, chip)) {
        std::set<std::uint32_t> rows;
        for (std::uint32_t i = 0; i < words; ++i) {
            const std::uint32_t word = address + i;
            rows.insert((word < 4 ? chip.UserVector() + word : word) & ~(RowWordsOf(chip) - 1));
        }
        for (const auto row : rows) ++framesInRow[row];
    }
    const std::uint32_t rowWords = RowWordsOf(chip);
    for (size_t run = 0; run < runs.size(); ++run) {
        size_t words = 0, blocks = 0, erases = 0, eeprom = 0;
        std::map<std::uint32_t, size_t> rowWrites;
        for (const auto& write : runs[run]) {
            if (write.eeprom) {
                ++eeprom;
                continue;
            }
            ++words;
            switch (chip.rule) {
                case WriteRule::OneWord: ++blocks, ++erases; break;  // each write erases and programs its word
                case WriteRule::FourWordLatches:
                    if (write.address % 4 == 3) ++blocks, ++erases;  // erases and programs the block
                    break;
                case WriteRule::LatchesAndSixteenRow:
                    if (write.address % 8 == 7) ++blocks;
                    if (write.address % 16 == 7) ++erases;  // the row, with its first block
                    break;
            }
            if (write.address % rowWords == rowWords - 1) ++rowWrites[write.address & ~(rowWords - 1)];
        }
        size_t mostWrites = 0;
        for (const auto& [row, times] : rowWrites) {
            mostWrites = std::max(mostWrites, times);
            EXPECT_LE(times, framesInRow[row]) << "row " << row << " in run " << run + 1;
        }
        std::cout << chip.name << " " << GetParam().file << (GetParam().named ? " --chip" : "") << " run " << run + 1
                  << ": " << words << " program word writes, " << blocks << " block writes, " << erases << " erases, "
                  << eeprom << " EEPROM byte writes, " << rowWrites.size() << " rows written, at most " << mostWrites
                  << " times each\n";
    }
    EXPECT_TRUE(runs[1].empty()) << "the same file again";
}

// With the chip named, korvane-cli asks the bootloader who it is and joins
// the file's 8-word records of one 16-word row into one frame: every row is
// erased and written once. Without it each record is a frame of its own, and
// a row that two records fill is written twice.
TEST(KorvaneCliWithFirmware, WithTheChipNamedEachRowIsWrittenOnce) {
    const Chip& chip = ChipNamed("16F887");
    ASSERT_EQ(RowWordsOf(chip), 16u);
    SimulatedPic pic({chip.BootloaderHex(20000000, 19200), true, chip.Processor()});
    WordImage first, second;
    for (std::uint32_t a = 0; a < 0x200; ++a) {
        first[a] = static_cast<std::uint16_t>((a * 5 + 3) & 0x3FFF);
        second[a] = static_cast<std::uint16_t>((a * 11 + 7) & 0x3FFF);
    }
    ASSERT_EQ(RunCli(pic, 19200, false, WriteHexFile(pic, "first.hex", first), 60s, {"--chip", "16F887"}), 0);
    EXPECT_TRUE(HoldsProgram(pic.Dump(), first, false, chip));
    ASSERT_EQ(RunCli(pic, 19200, false, WriteHexFile(pic, "second.hex", second), 60s), 0);
    EXPECT_TRUE(HoldsProgram(pic.Dump(), second, false, chip));
    const auto runs = WritesByRun(pic, 2);

    // A row is written whole, in address order: once per write of its last word.
    const auto timesEachRowWasWritten = [&](const std::vector<MemoryWrite>& writes) {
        std::map<std::uint32_t, size_t> times;
        for (const auto& write : writes)
            if (!write.eeprom && write.address % 16 == 15) ++times[write.address & ~15u];
        return times;
    };
    const auto named = timesEachRowWasWritten(runs[0]);
    const auto unnamed = timesEachRowWasWritten(runs[1]);
    EXPECT_EQ(named.size(), 0x200 / 16 + 1) << "every row of the image and the row of the user's words 0-3";
    for (const auto& [row, times] : named) EXPECT_EQ(times, 1u) << "row " << row << " with the chip named";
    for (std::uint32_t row = 16; row < 0x200; row += 16)
        EXPECT_EQ(unnamed.count(row) ? unnamed.at(row) : 0, 2u) << "row " << row << " without the chip";
}

// blink.hex in the matrix; the 8K-word image (about 25 s a case, and one
// late answer on a loaded machine fails the run) only by hand:
//   build/tests/firmware/korvane_cli_firmware_tests --gtest_filter='Manual/KorvaneCliWriteCounts.*'
const auto WriteCountName = [](const auto& info) {
    return std::string("PIC") + info.param.chip + (std::string(info.param.file) == "8K" ? "Image8K" : "Blink") +
           (info.param.named ? "Named" : "");
};
INSTANTIATE_TEST_SUITE_P(Matrix, KorvaneCliWriteCounts,
                         ::testing::Values(WriteCountCase{"16F877A", "blink"}, WriteCountCase{"16F877", "blink"},
                                           WriteCountCase{"16F887", "blink"}),
                         WriteCountName);
INSTANTIATE_TEST_SUITE_P(Manual, KorvaneCliWriteCounts,
                         ::testing::Values(WriteCountCase{"16F877A", "8K"}, WriteCountCase{"16F877", "8K"},
                                           WriteCountCase{"16F887", "8K"}, WriteCountCase{"16F877A", "8K", true},
                                           WriteCountCase{"16F887", "8K", true}),
                         WriteCountName);

}  // namespace
