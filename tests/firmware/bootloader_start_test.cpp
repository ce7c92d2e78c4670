// The bootloader's start and its hand-over to the user program, in a
// simulated PIC, with programs written as users write them: one that sets
// its USART up bit by bit from the reset values, one that jumps to 0 with
// its interrupts on, one that jumps to 0 leaving its settings behind, and
// traffic on RX that is not the tool's.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <ostream>
#include <thread>

#include "tests/firmware/chips.h"
#include "tests/firmware/flash_write_log.h"
#include "tests/firmware/programmed_image.h"
#include "tests/firmware/scripted_tool.h"
#include "tests/firmware/simulated_pic.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace std::chrono_literals;

namespace {

const Bytes WriteAccepted{Written, Ready};

// A bootloader build: the chip, its crystal and its rate.
struct Build {
    const Chip& chip;
    unsigned long xtal;
    unsigned baud;

    std::string Bootloader() const { return chip.BootloaderHex(xtal, baud); }
    std::string Program(const std::string& name) const { return chip.ProgramHex(name, xtal, baud); }
    SimulatedPicOptions Simulation(bool logFlashWrites = false) const {
        return {Bootloader(), logFlashWrites, chip.Processor(), xtal};
    }
};
void PrintTo(const Build& build, std::ostream* out) { *out << build.chip.name << " " << build.xtal << " Hz"; }
std::string NameOf(const Build& build) {
    return "PIC" + build.chip.name + "_" + std::to_string(build.xtal) + "Hz_" + std::to_string(build.baud);
}

// Loads a program through the bootloader with the end command, which starts
// it; asking for the identity block first, as the tool does for a named chip.
void Load(SimulatedPic& pic, const Build& build, const std::string& program, bool identify = false) {
    ScriptedTool tool(pic.Port(), build.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    if (identify) {
        ASSERT_EQ(tool.Identify(), build.chip.Identity(build.xtal, build.baud));
    }
    ASSERT_TRUE(tool.WriteAll(ReadWordImage(program), false));
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
}

// The bytes between two equal reports that begin with `lead` and hold
// `length` bytes after it, or nothing when none came within `limit`.
Bytes Report(SerialLine& line, std::uint8_t lead, size_t length, std::chrono::milliseconds limit) {
    Bytes seen;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto byte : line.Receive(1, 50ms)) seen.push_back(byte);
        const size_t frame = length + 1;
        for (size_t p = 0; p + 2 * frame <= seen.size(); ++p) {
            if (seen[p] != lead || seen[p + frame] != lead) continue;
            const Bytes one(seen.begin() + p + 1, seen.begin() + p + frame);
            if (std::equal(one.begin(), one.end(), seen.begin() + p + frame + 1)) return one;
        }
    }
    return {};
}

class BootloaderStart : public ::testing::TestWithParam<Build> {};

// A program that sets its USART up as from a reset (BRGH 0, SPBRG for 2400
// baud, then TXEN and SPEN bit by bit) talks at its own rate under the
// bootloader, and every register the bootloader worked with holds its reset
// value (DS39582, DS30292 and DS41291, the registers' "Value on POR, BOR"):
// TXSTA 0000 -010, RCSTA 0000 000x, SPBRG 0, TRISC 1111 1111, INTCON
// 0000 000x, OPTION_REG 1111 1111; 16F88x SPBRGH 0, BAUDCTL 01-0 0-00. The
// run asked for the identity block before its frames.
TEST_P(BootloaderStart, HandsTheUsartOverAsAResetLeavesIt) {
    const Build& build = GetParam();
    SimulatedPic pic(build.Simulation());
    Load(pic, build, build.Program("usart_from_reset"), true);
    SerialLine line(pic.Port(), 2400);
    const Bytes seen = Report(line, 'R', 13, 4s);
    ASSERT_EQ(seen.size(), 13u) << "no report at the program's own 2400 baud";
    EXPECT_EQ(seen[0], 0x02) << "TXSTA";
    EXPECT_EQ(seen[1] & 0xFE, 0x00) << "RCSTA";
    EXPECT_EQ(seen[2], 0x00) << "SPBRG";
    EXPECT_EQ(seen[3], 0xFF) << "TRISC";
    EXPECT_EQ(seen[4] & 0xFE, 0x00) << "INTCON";
    EXPECT_EQ(seen[5], 0xFF) << "OPTION_REG";
    EXPECT_EQ(seen[6], 0x00) << "SPBRGH";
    EXPECT_EQ(seen[7] & 0xBF, 0x00) << "BAUDCTL";
    EXPECT_EQ(seen[12], 0x00) << "PCLATH";
}

// Bytes other than the search byte (another device on RX, a floating line)
// do not hold the program off: the window counts from the reset.
TEST_P(BootloaderStart, TrafficOnRxDoesNotHoldTheProgramOff) {
    const Build& build = GetParam();
    SimulatedPic pic(build.Simulation());
    Load(pic, build, build.Program("greeter"));
    SerialLine line(pic.Port(), build.baud);
    ASSERT_FALSE(line.Receive(1, 2s).empty());  // the greeter runs

    pic.Command("rts 1");
    std::this_thread::sleep_for(100ms);
    line.DiscardInput();
    std::atomic<bool> sending{true};
    std::thread traffic([&] {  // a byte every 5 ms for 3 s
        for (int i = 0; i < 600 && sending; ++i) {
            line.Send({0x55});
            std::this_thread::sleep_for(5ms);
        }
    });
    pic.Command("rts 0");
    const auto released = std::chrono::steady_clock::now();
    bool greeted = false;  // a byte under way at the reset may come first
    while (!greeted && std::chrono::steady_clock::now() - released < 5s)
        for (const auto byte : line.Receive(1, 100ms)) greeted = greeted || byte == 'K';
    const auto waited = std::chrono::steady_clock::now() - released;
    sending = false;
    traffic.join();
    ASSERT_TRUE(greeted);
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 1500ms) << "the program started "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                              << " ms after the reset";
}

// A frame that breaks off is dropped through the calls it was received in:
// after ten of them the bootloader still takes a frame, and after 20 s of
// silence too (gpsim's stack, unlike the chip's, is no ring).
TEST_P(BootloaderStart, KeepsServingAfterFramesThatBreakOffAndAfterSilence) {
    const Build& build = GetParam();
    SimulatedPic pic(build.Simulation());
    ScriptedTool tool(pic.Port(), build.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    for (std::uint16_t i = 0; i < 10; ++i) {
        Bytes broken = WriteFrame(0x0300 + 4 * i, {0x1111, 0x2222});
        broken.resize(broken.size() - 2);
        tool.line.Send(broken);
        EXPECT_TRUE(tool.line.Receive(1, 300ms).empty()) << "frame " << i;
    }
    EXPECT_EQ(tool.WriteWords(0x0400, {0x0ABC}), WriteAccepted);
    std::this_thread::sleep_for(20s);
    EXPECT_EQ(tool.WriteWords(0x0404, {0x0DEF}), WriteAccepted);
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    const WordImage dump = pic.Dump();
    EXPECT_EQ(WordAt(dump, 0x0300), 0x3FFF);
    EXPECT_EQ(WordAt(dump, 0x0400), 0x0ABC);
    EXPECT_EQ(WordAt(dump, 0x0404), 0x0DEF);
}

// A program that jumps to 0 with GIE set and its timer interrupt live: its
// interrupt routine never runs inside the bootloader, neither in the window
// nor while a frame is written or the identity block sent. The program
// counts its interrupts from the jump on and tells the count when it starts
// again.
TEST_P(BootloaderStart, InterruptsStayOffInsideTheBootloader) {
    const Build& build = GetParam();
    SimulatedPic pic(build.Simulation());
    Load(pic, build, build.Program("interrupts_on"));
    {
        ScriptedTool tool(pic.Port(), build.baud);  // the bootloader after the program's jump to 0
        ASSERT_TRUE(tool.FindBootloader(2s));
        EXPECT_EQ(tool.Identify(), build.chip.Identity(build.xtal, build.baud));
        EXPECT_EQ(tool.WriteWords(0x0500, {0x0123, 0x0456, 0x0789, 0x0ABC}), WriteAccepted);
        ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    }
    SerialLine line(pic.Port(), build.baud);
    const Bytes seen = Report(line, 'I', 1, 3s);
    ASSERT_EQ(seen.size(), 1u) << "no report from the program";
    EXPECT_EQ(seen[0], 0) << "interrupts taken inside the bootloader";
    EXPECT_EQ(WordAt(pic.Dump(), 0x0503), 0x0ABC);
}

// A jump to 0 is no reset: the bootloader sets up what it relies on itself
// (banks, IRP, PCLATH, RC7 an input, the USART's modes; on the 16F88x
// SPBRGH and BAUDCTL, whose SCKP inverts TX) and still answers, tells who it
// is (its table read through PCL, with the program's PCLATH bits left) and
// writes.
TEST_P(BootloaderStart, AnswersAfterAJumpToZeroThatLeftSettingsBehind) {
    const Build& build = GetParam();
    SimulatedPic pic(build.Simulation());
    Load(pic, build, build.Program("soft_reset"));
    ScriptedTool tool(pic.Port(), build.baud);  // the program jumps to 0 over and over
    ASSERT_TRUE(tool.FindBootloader(3s));
    EXPECT_EQ(tool.Identify(), build.chip.Identity(build.xtal, build.baud));
    EXPECT_EQ(tool.WriteWords(0x0500, {0x1234, 0x0567}), WriteAccepted);
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    const WordImage dump = pic.Dump();
    EXPECT_EQ(WordAt(dump, 0x0500), 0x1234);
    EXPECT_EQ(WordAt(dump, 0x0501), 0x0567);
}

const Build CiBuilds[] = {{ChipNamed("16F877A"), 20000000, 19200},
                          {ChipNamed("16F877"), 20000000, 19200},
                          {ChipNamed("16F887"), 20000000, 19200},
                          {ChipNamed("16F887"), 11059200, 56000}};  // BRG16
const Build MatrixBuilds[] = {{ChipNamed("16F873A"), 20000000, 19200},
                              {ChipNamed("16F873"), 20000000, 19200},
                              {ChipNamed("16F883"), 20000000, 19200},
                              {ChipNamed("16F882"), 10000000, 38400}};  // BRG16, 2K words

INSTANTIATE_TEST_SUITE_P(Ci, BootloaderStart, ::testing::ValuesIn(CiBuilds),
                         [](const auto& info) { return NameOf(info.param); });
INSTANTIATE_TEST_SUITE_P(Matrix, BootloaderStart, ::testing::ValuesIn(MatrixBuilds),
                         [](const auto& info) { return NameOf(info.param); });

// The user's words 0-3 are one write block on the 16F87xA (and four
// one-word writes on the 16F87x): a write of them that breaks off can
// leave them erased. Replayed as the silicon stores the writes, with that
// block erased, the chip must not run the program's interrupt routine at
// 0x0004 as the program; the word after the block leads back into the
// bootloader, which then waits for a run.
class ErasedUserVector : public ::testing::TestWithParam<Build> {};

TEST_P(ErasedUserVector, LeadsBackIntoTheBootloader) {
    const Build& build = GetParam();
    const Chip& chip = build.chip;
    WordImage replay = ReadWordImage(build.Bootloader());
    {
        SimulatedPic pic(build.Simulation(true));
        Load(pic, build, build.Program("isr_in_front"));
        pic.Stop();
        const std::vector<ProgramWrite> writes = ReadProgramWrites(pic.FlashWriteLog());
        ASSERT_FALSE(writes.empty());
        ApplyAsSilicon(replay, writes, SiliconWritesOf(chip).front());
    }
    ASSERT_EQ(WordAt(replay, 0x0004), ReadWordImage(build.Program("isr_in_front")).at(0x0004));
    for (std::uint32_t a = chip.UserVector(); a < chip.UserVector() + 4; ++a) replay[a] = 0x3FFF;

    std::map<std::uint32_t, std::uint8_t> bytes;
    for (const auto& [address, word] : replay) {
        bytes[2 * address] = static_cast<std::uint8_t>(word & 0xFF);
        bytes[2 * address + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    SimulatedPicOptions options = build.Simulation();
    options.firmwareHex = ::testing::TempDir() + "/erased-user-vector-" + chip.Processor() + ".hex";
    std::ofstream(options.firmwareHex, std::ios::binary) << korvane::intel_hex::HexText(bytes, 16);

    SimulatedPic pic(options);
    ScriptedTool tool(pic.Port(), build.baud);
    pic.ResetPulse();
    const Bytes heard = tool.line.Receive(1, 1500ms);
    EXPECT_TRUE(heard.empty()) << "the program's interrupt routine ran and sent " << int(heard.front());
    EXPECT_TRUE(tool.FindBootloader(2s));
    const std::uint16_t gotoMain = ReadWordImage(build.Program("isr_in_front")).at(0x0000);
    EXPECT_EQ(tool.WriteWords(0x0000, {gotoMain}), WriteAccepted);
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    EXPECT_EQ(tool.line.Receive(1, 1s), Bytes{'K'});
}

INSTANTIATE_TEST_SUITE_P(Ci, ErasedUserVector,
                         ::testing::Values(Build{ChipNamed("16F877A"), 20000000, 19200},
                                           Build{ChipNamed("16F877"), 20000000, 19200}),
                         [](const auto& info) { return NameOf(info.param); });
INSTANTIATE_TEST_SUITE_P(Matrix, ErasedUserVector,
                         ::testing::Values(Build{ChipNamed("16F873A"), 20000000, 19200},
                                           Build{ChipNamed("16F873"), 20000000, 19200}),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
