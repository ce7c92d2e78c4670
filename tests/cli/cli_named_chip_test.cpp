// A run with a chip named (--chip, or Chip= in [Target] of korvane.ini)
// against korvane-target over a real pseudo-terminal: a file that does not
// fit the chip is refused before the first frame, configuration words other
// than the bootloader's are warned of, an unknown chip is a usage error.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_target_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/image/hex_image.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using namespace std::chrono_literals;
using intel_hex::HexRecord;
using test::ChildProcess;
using test::Cli;
using test::Target;

namespace {

// A record of words at a word address (HEX byte address 2 * word).
std::string Words(std::uint32_t word, std::initializer_list<std::uint8_t> bytes) {
    return HexRecord(static_cast<std::uint16_t>(2 * word), 0, bytes);
}

const std::string Start = Words(0, {0x8A, 0x01, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00});
const std::string Body = Words(0x0010, {0x01, 0x30, 0x02, 0x30});

class CliNamedChip : public test::CliTargetTest {};

struct Misfit {
    const char* name;
    std::string hex;
    const char* chip;
    bool fromSettings;  // Chip= in [Target] instead of --chip
    bool json;          // the run of several ports' path
    const char* box;    // the HEX error's second line
    friend std::ostream& operator<<(std::ostream& out, const Misfit& c) { return out << c.name; }
};

class MisfitRun : public CliNamedChip, public ::testing::WithParamInterface<Misfit> {};

// Without the chip the same file reaches the target and frames are written
// (the bootloader refuses only the foreign one when it comes); with it the
// run ends with the HEX error and the target sees no frame.
TEST_P(MisfitRun, IsRefusedBeforeAnyFrame) {
    const Misfit& c = GetParam();
    const std::string hex = dir_.Write("f.hex", c.hex);

    std::string pty = StartTarget({"--log"});
    ChildProcess unnamed(Cli, {"--port", pty, "--eeprom", hex}, dir_.Path().string());
    Run(unnamed);
    EXPECT_NE(TargetLog().find("write #"), std::string::npos) << "without a chip the file is sent";

    const std::string dump = (dir_.Path() / "dump.hex").string();
    pty = StartTarget({"--log", "--dump", dump, "--chip", c.chip});
    std::vector<std::string> args{"--port", pty, "--eeprom"};
    if (c.json) args.push_back("--json");
    if (c.fromSettings)
        dir_.Write("korvane.ini", std::string("[Target]\r\nChip=") + c.chip + "\r\n");
    else
        args.insert(args.end(), {"--chip", c.chip});
    args.push_back(hex);
    ChildProcess named(Cli, args, dir_.Path().string());
    EXPECT_EQ(Run(named), 1) << named.Stdout() << named.Stderr();
    const std::string shown = c.json ? named.Stdout() : named.Stderr();
    const std::string box = std::string("Hex dosya hatası !") + (c.json ? "\\n" : "\n") + c.box;
    EXPECT_NE(shown.find(box), std::string::npos) << shown;
    EXPECT_EQ(named.Stdout().find("yükleme tamam !"), std::string::npos) << named.Stdout();
    const std::string log = TargetLog();
    EXPECT_EQ(log.find("write #"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dump)) << "the target got the end command";

    // --plan --chip gives the same verdict, and the same text.
    std::vector<std::string> plan{"--plan", "--eeprom"};
    if (!c.fromSettings) plan.insert(plan.end(), {"--chip", c.chip});
    plan.push_back(hex);
    ChildProcess planned(Cli, plan, dir_.Path().string());
    EXPECT_EQ(Run(planned), 1) << planned.Stdout();
    EXPECT_NE(planned.Stdout().find("the run refuses line"), std::string::npos) << planned.Stdout();
    EXPECT_NE(planned.Stderr().find(std::string("Hex dosya hatası !\n") + c.box), std::string::npos)
        << planned.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Files, MisfitRun,
    ::testing::Values(Misfit{"words_on_the_16F876A_bootloader",
                             Start + Body + Words(0x1F00, {1, 0, 2, 0}) + intel_hex::EndRecord, "16F876A", false, false,
                             "Satır numarası 3 önyükleyicinin alanına düşen kayıt !"},
                      Misfit{"words_beyond_the_16F873A", Start + Words(0x1000, {1, 0, 2, 0}) + intel_hex::EndRecord,
                             "16F873A", true, false,
                             "Satır numarası 2 yonganın program belleğinin dışına düşen kayıt !"},
                      Misfit{"eeprom_beyond_the_16F873A",
                             Start + HexRecord(0x4200 + 2 * 127, 0, {0x11, 0, 0x22, 0}) + intel_hex::EndRecord,
                             "16F873A", false, false, "Satır numarası 2 yonganın EEPROM alanının dışına düşen kayıt !"},
                      Misfit{"second_config_word_on_a_16F877A",
                             Start + Body + HexRecord(0x400E, 0, {0x72, 0x3F, 0xFF, 0x3F}) + Words(0x0020, {1, 0}) +
                                 intel_hex::EndRecord,
                             "16F877A", false, true, "Satır numarası 3 yongada bulunmayan bir adrese düşen kayıt !"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file asks for the watchdog and the RC oscillator, which the bootloader's
// configuration word does not give: one warning line, and the run goes on
// exactly as without the chip.
TEST_F(CliNamedChip, ConfigurationWordsOtherThanTheBootloadersGetOneWarningLine) {
    // 0x3F7F: RC oscillator, watchdog on, brown-out on, LVP off, no code protection.
    const std::string file = Start + Body + HexRecord(0x400E, 0, {0x7F, 0x3F}) + intel_hex::EndRecord;
    const std::string hex = dir_.Write("w.hex", file);
    const std::string dump = (dir_.Path() / "dump.hex").string();
    const std::string pty = StartTarget({"--dump", dump, "--exit-after-end", "--chip", "16F877A"});
    ChildProcess cli(Cli, {"--port", pty, "--chip", "16F877A", hex}, dir_.Path().string());
    EXPECT_EQ(Run(cli), 0) << cli.Stderr();
    const std::string warning =
        "Warning: the file's configuration words (line 3) differ from those of the 16F877A's bootloader in "
        "oscillator and watchdog; they are never sent: the chip runs with the bootloader's\n";
    EXPECT_NE(cli.Stderr().find(warning), std::string::npos) << cli.Stderr();
    EXPECT_EQ(cli.Stderr().find("Warning"), cli.Stderr().rfind("Warning")) << cli.Stderr();
    ASSERT_TRUE(target_->Wait(10s).has_value());
    EXPECT_TRUE(image::CompareProgrammed(image::ReadHexImage(hex), image::ReadHexImage(dump), false).empty());

    // The bootloader's own configuration: no warning.
    const std::string own =
        dir_.Write("o.hex", Start + Body + HexRecord(0x400E, 0, {0x72, 0x3F}) + intel_hex::EndRecord);
    ChildProcess plan(Cli, {"--plan", "--chip", "16F877A", own}, dir_.Path().string());
    EXPECT_EQ(Run(plan), 0);
    EXPECT_EQ(plan.Stdout().find("Warning"), std::string::npos) << plan.Stdout();
}

// The bootloader asked who it is: the chip's own goes on and is shown on the
// line after the search; any other answer ends the run before any frame,
// with nothing written, and the box says what came.
struct Answer {
    const char* name;
    std::vector<std::string> target;  // korvane-target's options
    const char* box;                  // empty: the run programs the board
    friend std::ostream& operator<<(std::ostream& out, const Answer& c) { return out << c.name; }
};

class IdentityRun : public CliNamedChip, public ::testing::WithParamInterface<Answer> {};

TEST_P(IdentityRun, GoesOnOnlyWithTheChipsBootloaderAtTheRunsRate) {
    const Answer& c = GetParam();
    const std::string hex = dir_.Write("p.hex", Start + Body + intel_hex::EndRecord);
    const std::string dump = (dir_.Path() / "dump.hex").string();
    std::vector<std::string> args{"--log", "--dump", dump};
    args.insert(args.end(), c.target.begin(), c.target.end());
    const std::string pty = StartTarget(args);
    ChildProcess cli(Cli, {"--port", pty, "--baud", "56000", "--chip", "16F877A", hex}, dir_.Path().string());
    const int status = Run(cli);
    const std::string log = TargetLog();
    if (std::string(c.box).empty()) {
        EXPECT_EQ(status, 0) << cli.Stderr();
        const std::string out = cli.Stdout();
        const std::size_t search = out.find("önyükleyici iletişimi aranıyor.\n");
        EXPECT_EQ(out.find("bootloader: 16F877A, 20000 kHz, 56000 baud, 4-word rows, frames of up to 32 bytes\n"),
                  search + std::string("önyükleyici iletişimi aranıyor.\n").size())
            << out;
        EXPECT_TRUE(image::CompareProgrammed(image::ReadHexImage(hex), image::ReadHexImage(dump), false).empty());
        return;
    }
    EXPECT_EQ(status, 1) << cli.Stderr();
    EXPECT_NE(cli.Stderr().find(std::string(c.box) + "\n"), std::string::npos) << cli.Stderr();
    EXPECT_NE(cli.Stdout().find("önyükleyici kimliği doğrulanamadı !"), std::string::npos) << cli.Stdout();
    EXPECT_EQ(cli.Stdout().find("bootloader: "), std::string::npos) << cli.Stdout();
    EXPECT_NE(log.find("search: answer EB"), std::string::npos) << log;
    EXPECT_EQ(log.find("write #"), std::string::npos) << log;
    EXPECT_EQ(log.find("end:"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dump)) << "the target got the end command";
}

INSTANTIATE_TEST_SUITE_P(
    Bootloaders, IdentityRun,
    ::testing::Values(
        Answer{"the_chips_own", {"--chip", "16F877A"}, ""},
        Answer{"another_chips", {"--chip", "16F876A"}, "kartın önyükleyicisi 16F876A için, 16F877A için değil !"},
        Answer{"one_that_does_not_say",
               {},
               "kartın önyükleyicisi kimliğini bildirmedi: 16F877A için Korvane önyükleyicisi "
               "bekleniyordu !"},
        Answer{"a_damaged_block",
               {"--chip", "16F877A", "--damaged-identity"},
               "kartın önyükleyicisinin kimlik bloğu bozuk geldi !"},
        Answer{"another_rate",
               {"--chip", "16F877A", "--baud", "19200"},
               "kartın önyükleyicisi 19200 baud için, 56000 baud için değil !"}),
    [](const auto& info) { return std::string(info.param.name); });

// With --json and --log: the search event carries what the bootloader said,
// and the log line the chip.
TEST_F(CliNamedChip, JsonAndLogShowTheChipFound) {
    const std::string hex = dir_.Write("p.hex", Start + Body + intel_hex::EndRecord);
    const std::string log = (dir_.Path() / "runs.csv").string();
    const std::string pty = StartTarget({"--chip", "16F887"});
    ChildProcess cli(Cli, {"--port", pty, "--baud", "56000", "--chip", "16F887", "--json", "--log", log, hex},
                     dir_.Path().string());
    EXPECT_EQ(Run(cli), 0) << cli.Stdout();
    const std::string events = cli.Stdout();
    const std::string search = "\"event\":\"search\",\"port\":\"" + pty + "\",\"time\":";
    const std::size_t at = events.find(search);
    ASSERT_NE(at, std::string::npos) << events;
    EXPECT_NE(events.find(",\"chip\":\"16F887\",\"device_id\":8320,\"oscillator_khz\":20000,\"bootloader_baud\":"
                          "56000,\"row_words\":16,\"frame_bytes\":32}\n",
                          at),
              std::string::npos)
        << events;
    EXPECT_EQ(events.find(search, at + 1), std::string::npos) << "one search event";
    EXPECT_LT(at, events.find("Writing, please wait !")) << "before the count and the first frame";
    const std::string csv = test::ReadBytes(log);
    EXPECT_NE(csv.find(",records,chip\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",programmed,0,"), std::string::npos) << csv;
    EXPECT_EQ(csv.substr(csv.size() - 9), ",16F887\r\n") << csv;
}

// The 16F887's 16-word rows, from a file of 8-word records: with the chip
// named each row is written once, its two records in one frame; records
// with a gap between them, one that crosses a row, the EEPROM's and the
// file's last go as the rows allow. The image is the same word for word.
TEST_F(CliNamedChip, RowFramesWriteEachRowOnce) {
    std::string file;
    for (std::uint32_t word = 0; word < 0x100; word += 8) {
        std::vector<std::uint8_t> data;
        for (std::uint32_t j = 0; j < 8; ++j) {
            data.push_back(static_cast<std::uint8_t>(word + j));
            data.push_back(static_cast<std::uint8_t>((word >> 4) & 0x3F));
        }
        file += HexRecord(static_cast<std::uint16_t>(2 * word), 0, data);
    }
    file += Words(0x105, {1, 0x30, 2, 0x30, 3, 0x30}) + Words(0x109, {4, 0x30, 5, 0x30, 6, 0x30});   // a gap
    file += Words(0x11C, {1, 0x31, 2, 0x31, 3, 0x31, 4, 0x31, 5, 0x31, 6, 0x31, 7, 0x31, 8, 0x31});  // across a row
    for (unsigned byte = 0; byte < 16; byte += 4)
        file += HexRecord(static_cast<std::uint16_t>(0x4200 + 2 * byte), 0, {0xA0, 0, 0xA1, 0, 0xA2, 0, 0xA3, 0});
    file += Words(0x200, {9, 0x32}) + Words(0x201, {10, 0x32});  // the file's last records
    const std::string hex = dir_.Write("rows.hex", file + intel_hex::EndRecord);

    struct Case {
        std::vector<std::string> chip;
        const char* rows;
    };
    // Rows written: words 0-3 (kept in the bootloader's page) and the 16
    // rows of words 0x000-0x0FF; the row of the gap twice, two for the
    // record across rows, one of EEPROM, one for the last two records.
    // Without the chip: a row per record, and words 0-3 besides.
    for (const Case& c :
         {Case{{"--chip", "16F887"},
               "; flash in all: 44 program writes, 16 EEPROM writes, 168.000 ms, 23 rows written"},
          Case{{}, "; flash in all: 78 program writes, 64 EEPROM writes, 476.000 ms, 43 rows written"}}) {
        const std::string dump = (dir_.Path() / "rows-dump.hex").string();
        std::filesystem::remove(dump);
        const std::string pty = StartTarget({"--chip", "16F887", "--log", "--dump", dump});
        std::vector<std::string> args{"--port", pty, "--baud", "56000", "--eeprom"};
        args.insert(args.end(), c.chip.begin(), c.chip.end());
        args.push_back(hex);
        ChildProcess cli(Cli, args, dir_.Path().string());
        EXPECT_EQ(Run(cli), 0) << cli.Stderr();
        const std::string log = TargetLog();
        EXPECT_NE(log.find(c.rows), std::string::npos) << log;
        // Asked only with the chip named.
        EXPECT_EQ(log.find("identify: answer E2 01 20 80 ") != std::string::npos, !c.chip.empty()) << log;
        EXPECT_TRUE(image::CompareProgrammed(image::ReadHexImage(hex), image::ReadHexImage(dump), true).empty());
    }

    // --plan --chip shows the same frames.
    ChildProcess plan(Cli, {"--plan", "--eeprom", "--chip", "16F887", hex}, dir_.Path().string());
    EXPECT_EQ(Run(plan), 0) << plan.Stdout();
    for (const char* line : {"lines 1-2: one write frame of the bootloader's row (program, word 0x0000, 32 bytes)\n",
                             "lines 31-32: one write frame of the bootloader's row (program, word 0x00F0, 32 bytes)\n",
                             "lines 36-39: one write frame of the bootloader's row (EEPROM, word 0x2100, 32 bytes)\n",
                             "lines 40-41: one write frame of the bootloader's row (program, word 0x0200, 4 bytes)\n",
                             "with the 16F887 named: 21 write frames for 41 records"})
        EXPECT_NE(plan.Stdout().find(line), std::string::npos) << line << plan.Stdout();
}

// An enhanced mid-range chip's map: its EEPROM at word 0xF000, behind an
// extended linear address record, joined in its 32-word rows as well.
TEST_F(CliNamedChip, RowFramesOnAnEnhancedChipTakeTheFullAddress) {
    std::string file;
    for (std::uint32_t word = 0; word < 0x40; word += 8) {
        std::vector<std::uint8_t> data;
        for (std::uint32_t j = 0; j < 8; ++j) data.insert(data.end(), {static_cast<std::uint8_t>(word + j), 0x21});
        file += HexRecord(static_cast<std::uint16_t>(2 * word), 0, data);
    }
    file += HexRecord(0, 4, {0x00, 0x01}) + HexRecord(0xE000, 0, {0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0}) +
            HexRecord(0xE008, 0, {0x55, 0, 0x66, 0, 0x77, 0, 0x88, 0}) + HexRecord(0, 4, {0, 0});
    const std::string hex = dir_.Write("en.hex", file + intel_hex::EndRecord);
    const std::string dump = (dir_.Path() / "en-dump.hex").string();
    const std::string pty = StartTarget({"--chip", "16F1825", "--log", "--dump", dump});
    ChildProcess cli(Cli, {"--port", pty, "--baud", "56000", "--eeprom", "--chip", "16F1825", hex},
                     dir_.Path().string());
    EXPECT_EQ(Run(cli), 0) << cli.Stderr();
    const std::string log = TargetLog();
    // Frames of 64 bytes, as the enhanced bootloader (and korvane-target for
    // it) names them: each 32-word row one frame, written once (the first
    // also writes the row that keeps words 0-3), the EEPROM's two records one.
    EXPECT_NE(log.find("write #1 at word 0000, N=64, 32 words"), std::string::npos) << log;
    EXPECT_NE(log.find("write #2 at word 0020, N=64, 32 words"), std::string::npos) << log;
    EXPECT_NE(log.find("write #3 at word F000, N=16, 8 words"), std::string::npos) << log;
    EXPECT_NE(log.find("flash in all: 3 program writes, 32 EEPROM writes, 134.000 ms, 4 rows written"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("write #4"), std::string::npos) << log;
    EXPECT_TRUE(image::CompareProgrammed(image::ReadHexImage(hex), image::ReadHexImage(dump), true).empty());
}

// An unknown chip, on the command line or in korvane.ini, is a usage error
// before the port is opened.
TEST_F(CliNamedChip, UnknownChipIsAUsageErrorBeforeThePortIsOpened) {
    const std::string hex = dir_.Write("p.hex", Start + intel_hex::EndRecord);
    struct Case {
        std::string settings;
        std::vector<std::string> args;
        std::string error;
    };
    for (const Case& c :
         {Case{"", {"--chip", "16F84A"}, "unknown chip '16F84A': the catalogue has 16F873A"},
          Case{"[Target]\r\nChip=PIC18F452\r\n", {}, "unknown chip 'PIC18F452' in Chip= of [Target] in "}}) {
        const std::string pty = StartTarget({"--log"});
        dir_.Write("korvane.ini", c.settings);
        std::vector<std::string> args{"--port", pty};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(hex);
        ChildProcess cli(Cli, args, dir_.Path().string());
        EXPECT_EQ(Run(cli), 2) << cli.Stderr();
        EXPECT_NE(cli.Stderr().find(c.error), std::string::npos) << cli.Stderr();
        EXPECT_EQ(TargetLog().find("host opened the port"), std::string::npos);
    }
}

}  // namespace
