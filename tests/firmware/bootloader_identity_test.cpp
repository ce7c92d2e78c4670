// The bootloader's identity block in a simulated PIC: asked for with
// BOOT_IDENTIFY once the search is answered, it names the chip, the crystal
// and rate, the write row and the largest frame; before the search it is
// line noise, and nothing is ever sent unasked.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "catalogue/catalogue.h"
#include "loader/protocol_bytes.h"
#include "tests/firmware/chips.h"
#include "tests/firmware/programmed_image.h"
#include "tests/firmware/scripted_tool.h"
#include "tests/firmware/simulated_pic.h"

using namespace std::chrono_literals;

namespace {

const Bytes WriteAccepted{Written, Ready};

// Every catalogue build of one chip, as the build wrote it into the
// catalogue folder, run at its own crystal and asked at its own rate: the
// block byte for byte. The chips of each family are walked by one test each.
class BootloaderIdentityOfCatalogue : public ::testing::TestWithParam<const char*> {};

TEST_P(BootloaderIdentityOfCatalogue, EveryBuildOfTheChipAnswersItsBlock) {
    const Chip& chip = ChipNamed(GetParam());
    const std::filesystem::path folder = KORVANE_CATALOGUE_DIR;
    int walked = 0;
    for (const korvane::catalogue::Entry& entry : korvane::catalogue::Entries()) {
        if (entry.chip->name != chip.name) continue;
        const std::string name = korvane::catalogue::FileNameOf(entry);
        SimulatedPic pic({(folder / name).string(), false, chip.Processor(), entry.crystalHz});
        ScriptedTool tool(pic.Port(), entry.rate);
        ASSERT_TRUE(tool.FindBootloader(3s)) << name;
        EXPECT_EQ(tool.Identify(), chip.Identity(entry.crystalHz, entry.rate)) << name;
        ++walked;
    }
    EXPECT_GT(walked, 0) << "no catalogue build of the " << chip.name;
}

INSTANTIATE_TEST_SUITE_P(Ci, BootloaderIdentityOfCatalogue, ::testing::Values("16F877A", "16F877", "16F887"),
                         [](const auto& info) { return "PIC" + std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Matrix, BootloaderIdentityOfCatalogue,
                         ::testing::Values("16F873A", "16F874A", "16F876A", "16F873", "16F874", "16F876", "16F882",
                                           "16F883", "16F884", "16F886"),
                         [](const auto& info) { return "PIC" + std::string(info.param); });

class BootloaderIdentityOnChip : public ::testing::TestWithParam<Chip> {};

// Asked between frames, and twice in a row, the block comes each time, and
// the frames and the end command around it are served as without it.
TEST_P(BootloaderIdentityOnChip, AnswersBetweenFramesAndAgain) {
    const Chip& chip = GetParam();
    const Bytes expected = chip.Identity(20000000, 19200);
    SimulatedPic pic({chip.BootloaderHex(20000000, 19200), false, chip.Processor()});
    ScriptedTool tool(pic.Port(), 19200);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    EXPECT_EQ(tool.Identify(), expected);
    EXPECT_EQ(tool.WriteWords(0x0100, {0x0A01, 0x0A02}), WriteAccepted);
    EXPECT_EQ(tool.Identify(), expected);
    EXPECT_EQ(tool.Identify(), expected);
    EXPECT_EQ(tool.WriteWords(0x0104, {0x0B01}), WriteAccepted);
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    const WordImage dump = pic.Dump();
    EXPECT_EQ(WordAt(dump, 0x0100), 0x0A01);
    EXPECT_EQ(WordAt(dump, 0x0101), 0x0A02);
    EXPECT_EQ(WordAt(dump, 0x0104), 0x0B01);
}

// A byte the bootloader sends unasked may be read as the next answer: after
// BOOT_HERE, after an answered frame and after the identity block the line
// stays silent.
TEST_P(BootloaderIdentityOnChip, SendsNothingUnasked) {
    const Chip& chip = GetParam();
    SimulatedPic pic({chip.BootloaderHex(20000000, 19200), false, chip.Processor()});
    ScriptedTool tool(pic.Port(), 19200);
    pic.ResetPulse();
    // One search a second: no second search whose answer could come late.
    ASSERT_TRUE(tool.FindBootloader(5s, 1s));
    EXPECT_EQ(tool.line.Receive(1, 1500ms), Bytes{}) << "after BOOT_HERE";
    EXPECT_EQ(tool.WriteWords(0x0200, {0x0C01}), WriteAccepted);
    EXPECT_EQ(tool.line.Receive(1, 1500ms), Bytes{}) << "after an answered frame";
    EXPECT_EQ(tool.Identify(), chip.Identity(20000000, 19200));
    EXPECT_EQ(tool.line.Receive(1, 1500ms), Bytes{}) << "after the identity block";
}

// Before a search is answered BOOT_IDENTIFY is a byte like any other: no
// block comes, and the window still ends 300 ms after the reset, when the
// program starts (a byte every 5 ms neither counts nor moves its end).
TEST_P(BootloaderIdentityOnChip, IsIgnoredBeforeTheSearch) {
    const Chip& chip = GetParam();
    SimulatedPic pic({chip.BootloaderHex(20000000, 19200), false, chip.Processor()});
    {
        ScriptedTool tool(pic.Port(), 19200);
        pic.ResetPulse();
        ASSERT_TRUE(tool.FindBootloader(2s));
        ASSERT_TRUE(tool.WriteAll(ReadWordImage(chip.GreeterHex(20000000, 19200)), false));
        ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    }
    SerialLine line(pic.Port(), 19200);
    ASSERT_FALSE(line.Receive(1, 2s).empty()) << "the greeter does not run";

    pic.Command("rts 1");
    std::this_thread::sleep_for(100ms);
    line.DiscardInput();
    std::atomic<bool> sending{true};
    std::thread queries([&] {
        for (int i = 0; i < 600 && sending; ++i) {
            line.Send({korvane::BOOT_IDENTIFY});
            std::this_thread::sleep_for(5ms);
        }
    });
    pic.Command("rts 0");
    const auto released = std::chrono::steady_clock::now();
    Bytes heard;  // until the greeting; a byte under way at the reset may come first
    while (std::find(heard.begin(), heard.end(), 'K') == heard.end() &&
           std::chrono::steady_clock::now() - released < 5s)
        for (const auto byte : line.Receive(1, 100ms)) heard.push_back(byte);
    const auto waited = std::chrono::steady_clock::now() - released;
    sending = false;
    queries.join();
    ASSERT_NE(std::find(heard.begin(), heard.end(), 'K'), heard.end()) << "the program did not start";
    EXPECT_EQ(std::count(heard.begin(), heard.end(), korvane::BOOT_IDENTITY), 0)
        << "an identity block came before any search";
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 1500ms) << "the program started "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                              << " ms after the reset";
}

INSTANTIATE_TEST_SUITE_P(Ci, BootloaderIdentityOnChip,
                         ::testing::Values(ChipNamed("16F877A"), ChipNamed("16F877"), ChipNamed("16F887")),
                         [](const auto& info) { return "PIC" + info.param.name; });
INSTANTIATE_TEST_SUITE_P(Matrix, BootloaderIdentityOnChip,
                         ::testing::Values(ChipNamed("16F873A"), ChipNamed("16F876A"), ChipNamed("16F873"),
                                           ChipNamed("16F882"), ChipNamed("16F883"), ChipNamed("16F886")),
                         [](const auto& info) { return "PIC" + info.param.name; });

}  // namespace
