// The bootloader firmware in a simulated PIC, driven byte by byte.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "tests/firmware/flash_write_log.h"
#include "tests/firmware/programmed_image.h"
#include "tests/firmware/scripted_tool.h"
#include "tests/firmware/simulated_pic.h"

using namespace std::chrono_literals;

namespace {

const Bytes WriteAccepted{Written, Ready};
const Bytes WriteRefused{Written, Refused};

// The greeter sends its greeting and EEPROM bytes 0 and 1 (which holds the
// greeting again), over and over.
bool Greets(SerialLine& line, std::chrono::milliseconds limit) {
    const Bytes expected{'K', 0x5A, 'K'};
    Bytes seen;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto byte : line.Receive(1, 50ms)) seen.push_back(byte);
        if (std::search(seen.begin(), seen.end(), expected.begin(), expected.end()) != seen.end()) return true;
    }
    return false;
}

TEST(BootloaderFirmware, AnswersTheSearchAfterAResetAndNotWhileHeldInReset) {
    SimulatedPic pic({KORVANE_BOOTLOADER_19200_HEX});
    ScriptedTool tool(pic.Port(), 19200);
    pic.Command("rts 1");
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(tool.FindBootloader(400ms));
    pic.Command("rts 0");
    EXPECT_TRUE(tool.FindBootloader(2s));
}

TEST(BootloaderFirmware, WritesProgramAndEepromAndKeepsItsOwnWords) {
    SimulatedPic pic({Defaults.bootloader});
    const WordImage greeter = ReadWordImage(Defaults.greeter);
    ScriptedTool tool(pic.Port(), Defaults.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    ASSERT_TRUE(tool.WriteAll(greeter, true));
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});

    const WordImage dump = pic.Dump();
    EXPECT_TRUE(HoldsProgram(dump, greeter, true));
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(Defaults.bootloader)));
}

TEST(BootloaderFirmware, StartsTheUserProgramAfterEndAndAfterAQuietWindow) {
    SimulatedPic pic({Defaults.bootloader});
    ScriptedTool tool(pic.Port(), Defaults.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    ASSERT_TRUE(tool.WriteAll(ReadWordImage(Defaults.greeter), true));
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    EXPECT_TRUE(Greets(tool.line, 3s));

    // A reset with nobody searching: the bootloader listens for its 300 ms
    // window first, so the program cannot greet earlier than that.
    pic.Command("rts 1");
    std::this_thread::sleep_for(100ms);
    tool.line.DiscardInput();
    pic.Command("rts 0");
    const auto released = std::chrono::steady_clock::now();
    const Bytes first = tool.line.Receive(1, 3s);
    const auto waited = std::chrono::steady_clock::now() - released;
    ASSERT_EQ(first, Bytes{'K'});
    EXPECT_GE(waited, 250ms);
    EXPECT_TRUE(Greets(tool.line, 2s));
}

TEST(BootloaderFirmware, RefusesWritesIntoItselfAndBeyondProgramMemory) {
    SimulatedPic pic({Defaults.bootloader});
    ScriptedTool tool(pic.Port(), Defaults.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));

    EXPECT_EQ(tool.WriteWords(0x1DFE, {0x0001, 0x0002, 0x0003, 0x0004}), WriteRefused);  // runs into 0x1E00
    EXPECT_EQ(tool.WriteWords(0x1E10, {0x0000}), WriteRefused);
    EXPECT_EQ(tool.WriteWords(0x1FFF, {0x0000}), WriteRefused);
    EXPECT_EQ(tool.WriteWords(0x2007, {0x3F72}), WriteRefused);           // configuration word
    EXPECT_EQ(tool.WriteWords(0x21FF, {0x0001, 0x0002}), WriteRefused);   // past the last EEPROM byte
    EXPECT_EQ(tool.WriteWords(0x0100, Words(41, 0x0000)), WriteRefused);  // longer than the frame buffer
    EXPECT_EQ(tool.WriteWords(0x1DFC, {0x0005, 0x0006}), WriteAccepted);  // the last words below it are fine
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});

    const WordImage dump = pic.Dump();
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(Defaults.bootloader)));
    EXPECT_EQ(WordAt(dump, 0x1DFC), 0x0005);
    EXPECT_EQ(WordAt(dump, 0x1DFD), 0x0006);
    EXPECT_EQ(WordAt(dump, 0x1DFE), 0x3FFF);  // nothing of a refused frame is written
    EXPECT_EQ(WordAt(dump, 0x0100), 0x3FFF);
    EXPECT_EQ(WordAt(dump, 0x21FF) & 0xFF, 0xFF);
}

TEST(BootloaderFirmware, IgnoresCorruptFramesAndKeepsOnlyWholeWordsOfOddOnes) {
    SimulatedPic pic({Defaults.bootloader});
    ScriptedTool tool(pic.Port(), Defaults.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));

    Bytes corrupt = WriteFrame(0x0200, {0x1111, 0x2222});
    corrupt[4] ^= 0x01;  // checksum
    EXPECT_TRUE(tool.Exchange(corrupt, 2).empty());
    EXPECT_EQ(tool.WriteWords(0x0204, {0x0AAA}), WriteAccepted);  // back in step after the silent one
    EXPECT_EQ(tool.Exchange(WriteFrame(0x0208, {0x1234}, true), 2), WriteAccepted);
    EXPECT_EQ(tool.Exchange(WriteFrame(0x020C, {}), 2), WriteAccepted);
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});

    const WordImage dump = pic.Dump();
    EXPECT_EQ(WordAt(dump, 0x0200), 0x3FFF);
    EXPECT_EQ(WordAt(dump, 0x0201), 0x3FFF);
    EXPECT_EQ(WordAt(dump, 0x0204), 0x0AAA);
    EXPECT_EQ(WordAt(dump, 0x0208), 0x1234);
    EXPECT_EQ(WordAt(dump, 0x0209), 0x3FFF);
}

// gpsim programs every word at once; silicon only programs a block when its
// fourth word is written, from four latches. Replaying the firmware's writes
// with silicon's rules must give the same memory.
TEST(BootloaderFirmware, WritesFlashInWholeBlocksAsSiliconNeeds) {
    SimulatedPic pic({Defaults.bootloader, true});
    ScriptedTool tool(pic.Port(), Defaults.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    EXPECT_EQ(tool.WriteWords(0x0100, {0x0A01, 0x0A02, 0x0A03, 0x0A04}), WriteAccepted);
    EXPECT_EQ(tool.WriteWords(0x0101, {0x0B02}), WriteAccepted);
    EXPECT_EQ(tool.WriteWords(0x0103, {0x0C04, 0x0C05}), WriteAccepted);  // across two blocks
    EXPECT_EQ(tool.WriteWords(0x0001, {0x0D01}), WriteAccepted);          // part of the user vector
    EXPECT_EQ(tool.WriteWords(0x0101, {0x0B02}), WriteAccepted);          // no change: nothing to write
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    const WordImage dump = pic.Dump();
    pic.Stop();

    const std::vector<ProgramWrite> writes = ReadProgramWrites(pic.FlashWriteLog());
    ASSERT_FALSE(writes.empty());
    ASSERT_EQ(writes.size() % 4, 0u);
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].address & 3, i % 4) << "write " << i;
        EXPECT_EQ(writes[i].address & ~3u, writes[i - i % 4].address & ~3u) << "write " << i;
        EXPECT_TRUE(writes[i].address < BootloaderStart || (writes[i].address & ~3u) == UserVector) << "write " << i;
    }
    WordImage silicon = ReadWordImage(Defaults.bootloader);
    ApplyAsSilicon(silicon, writes);
    for (std::uint32_t a = 0; a < 0x2000; ++a) ASSERT_EQ(WordAt(silicon, a), WordAt(dump, a)) << "word " << a;

    EXPECT_EQ(WordAt(dump, 0x0100), 0x0A01);
    EXPECT_EQ(WordAt(dump, 0x0101), 0x0B02);
    EXPECT_EQ(WordAt(dump, 0x0102), 0x0A03);
    EXPECT_EQ(WordAt(dump, 0x0103), 0x0C04);
    EXPECT_EQ(WordAt(dump, 0x0104), 0x0C05);
    EXPECT_EQ(WordAt(dump, 0x0105), 0x3FFF);
    EXPECT_EQ(WordAt(dump, UserVector + 1), 0x0D01);
    EXPECT_EQ(WordAt(dump, UserVector), 0x3FFF);
}

// The 28-pin part has the same memory and peripherals that the bootloader uses.
TEST(BootloaderFirmware, RunsOnThe16F876ATooFromTheSameHexFile) {
    SimulatedPic pic({Defaults.bootloader, false, "p16f876a"});
    ScriptedTool tool(pic.Port(), Defaults.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    ASSERT_TRUE(tool.WriteAll(ReadWordImage(Defaults.greeter), true));
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    EXPECT_TRUE(Greets(tool.line, 3s));
}

class BootloaderFirmwareAtBaud : public ::testing::TestWithParam<Firmware> {};

TEST_P(BootloaderFirmwareAtBaud, ProgramsAndRunsTheGreeter) {
    const Firmware firmware = GetParam();
    SimulatedPic pic({firmware.bootloader});
    const WordImage greeter = ReadWordImage(firmware.greeter);
    ScriptedTool tool(pic.Port(), firmware.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    ASSERT_TRUE(tool.WriteAll(greeter, true));
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    EXPECT_TRUE(Greets(tool.line, 3s));
    EXPECT_TRUE(HoldsProgram(pic.Dump(), greeter, true));
}

INSTANTIATE_TEST_SUITE_P(Rates, BootloaderFirmwareAtBaud, ::testing::ValuesIn(OtherRates),
                         [](const auto& info) { return "Baud" + std::to_string(info.param.baud); });

}  // namespace
