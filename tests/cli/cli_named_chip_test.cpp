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

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/image/hex_image.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using namespace std::chrono_literals;
using intel_hex::HexRecord;
using test::ChildProcess;

namespace {

const std::string Cli = KORVANE_CLI_PATH;
const std::string Target = KORVANE_TARGET_PATH;

// A record of words at a word address (HEX byte address 2 * word).
std::string Words(std::uint32_t word, std::initializer_list<std::uint8_t> bytes) {
    return HexRecord(static_cast<std::uint16_t>(2 * word), 0, bytes);
}

const std::string Start = Words(0, {0x8A, 0x01, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00});
const std::string Body = Words(0x0010, {0x01, 0x30, 0x02, 0x30});

class CliNamedChip : public ::testing::Test {
protected:
    std::string StartTarget(std::vector<std::string> args) {
        target_ = std::make_unique<ChildProcess>(Target, args);
        const std::string pty = target_->ReadLine();
        EXPECT_FALSE(pty.empty()) << target_->Stderr();
        return pty;
    }
    // Runs korvane-cli in the test's folder to its end; its exit status.
    int Run(ChildProcess& cli) {
        const auto status = cli.Wait(60s);
        EXPECT_TRUE(status.has_value()) << "korvane-cli did not end";
        return status.value_or(-1);
    }
    // The target's log once it has ended.
    std::string TargetLog() {
        target_->Kill(SIGTERM);
        EXPECT_TRUE(target_->Wait(10s).has_value());
        return target_->Stderr();
    }

    test::TempDir dir_;
    std::unique_ptr<ChildProcess> target_;
};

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
    pty = StartTarget({"--log", "--dump", dump});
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
    const std::string pty = StartTarget({"--dump", dump, "--exit-after-end"});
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
