// The bootloader firmware in a simulated PIC, driven byte by byte.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "tests/firmware/chips.h"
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

// A search repeated before the answer to the one before came (as on a loaded
// machine) is answered twice; the late answer must not be taken for the
// first byte of the next exchange. Searching every 2 ms makes that happen in
// about half the runs, three runs here.
TEST(BootloaderFirmware, ALateAnswerToARepeatedSearchDoesNotSpoilTheFirstFrame) {
    SimulatedPic pic({Defaults.bootloader});
    ScriptedTool tool(pic.Port(), Defaults.baud);
    for (std::uint16_t run = 0; run < 3; ++run) {
        pic.ResetPulse();
        ASSERT_TRUE(tool.FindBootloader(2s, 2ms));
        EXPECT_EQ(tool.WriteWords(0x0100 + run, {0x1234}), WriteAccepted) << "run " << run;
        EXPECT_EQ(tool.WriteWords(0x0108 + run, {0x0567}), WriteAccepted) << "run " << run;
        ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    }
    const WordImage dump = pic.Dump();
    EXPECT_EQ(WordAt(dump, 0x0102), 0x1234);
    EXPECT_EQ(WordAt(dump, 0x010A), 0x0567);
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

// Every frame is written and read back before it is answered: its words are
// in memory before the end command comes, program and EEPROM alike, and the
// EEPROM takes the low byte of a word whatever its high byte.
TEST(BootloaderFirmware, EachFrameIsInMemoryWhenItIsAnswered) {
    SimulatedPic pic({Defaults.bootloader});
    ScriptedTool tool(pic.Port(), Defaults.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    EXPECT_EQ(tool.WriteWords(0x0404, {0x1234, 0x0567}), WriteAccepted);
    EXPECT_EQ(tool.WriteWords(0x2105, {0x0042, 0x3F43}), WriteAccepted);
    const WordImage dump = pic.Dump();
    EXPECT_EQ(WordAt(dump, 0x0403), 0x3FFF);
    EXPECT_EQ(WordAt(dump, 0x0404), 0x1234);
    EXPECT_EQ(WordAt(dump, 0x0405), 0x0567);
    EXPECT_EQ(WordAt(dump, 0x2104) & 0xFF, 0xFF);
    EXPECT_EQ(WordAt(dump, 0x2105) & 0xFF, 0x42);
    EXPECT_EQ(WordAt(dump, 0x2106) & 0xFF, 0x43);
    EXPECT_EQ(WordAt(dump, 0x2107) & 0xFF, 0xFF);
}

// gpsim programs every word at once; silicon stores a latched block only when
// its last word is written, and the 16F88x erase whole 16-word rows.
// Replaying the firmware's writes by the chip's own rules must give the same
// memory as gpsim holds, and that memory must hold what was sent: frames
// that leave parts of blocks and rows out, a frame across two blocks, the
// user vector, and a row filled by two frames in the wrong order.
class BootloaderFirmwareOnChip : public ::testing::TestWithParam<Chip> {};

TEST_P(BootloaderFirmwareOnChip, WritesFlashAsTheChipsSiliconStoresIt) {
    const Chip& chip = GetParam();
    const std::string bootloaderHex = chip.BootloaderHex(20000000, 19200);
    SimulatedPic pic({bootloaderHex, true, chip.Processor()});
    ScriptedTool tool(pic.Port(), 19200);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    EXPECT_EQ(tool.WriteWords(0x0100, {0x0A01, 0x0A02, 0x0A03, 0x0A04}), WriteAccepted);
    EXPECT_EQ(tool.WriteWords(0x0101, {0x0B02}), WriteAccepted);
    EXPECT_EQ(tool.WriteWords(0x0103, {0x0C04, 0x0C05}), WriteAccepted);  // across two blocks
    EXPECT_EQ(tool.WriteWords(0x0001, {0x0D01}), WriteAccepted);          // part of the user vector
    EXPECT_EQ(tool.WriteWords(0x0208, Words{0x1008, 0x1009, 0x100A, 0x100B, 0x100C, 0x100D, 0x100E, 0x100F}),
              WriteAccepted);                                                     // the second half of a row
    EXPECT_EQ(tool.WriteWords(0x0200, {0x1000, 0x1001, 0x1002}), WriteAccepted);  // then part of the first
    EXPECT_EQ(tool.WriteWords(0x0300, {0x1100}), WriteAccepted);
    EXPECT_EQ(tool.WriteWords(0x0101, {0x0B02}), WriteAccepted);  // no change
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    const WordImage dump = pic.Dump();
    pic.Stop();

    const std::vector<ProgramWrite> writes = ReadProgramWrites(pic.FlashWriteLog());
    ASSERT_FALSE(writes.empty());
    for (size_t i = 0; i < writes.size(); ++i)
        EXPECT_TRUE(writes[i].address < chip.BootloaderStart() || writes[i].address >= (chip.UserVector() & ~15u))
            << "write " << i << " at " << writes[i].address;
    for (const auto& silicon : SiliconWritesOf(chip)) {
        WordImage replay = ReadWordImage(bootloaderHex);
        ApplyAsSilicon(replay, writes, silicon);
        for (std::uint32_t a = 0; a < chip.programWords; ++a)
            ASSERT_EQ(WordAt(replay, a), WordAt(dump, a))
                << "word " << a << " with " << silicon.latchWords << "-word latches";
    }

    if (chip.rule == WriteRule::LatchesAndSixteenRow) {
        // By the other reading of the row erase the same writes lose the
        // first block of each row written (BootloaderFirmwareRowErase shows
        // the read-back refusing such a frame).
        WordImage replay = ReadWordImage(bootloaderHex);
        ApplyAsSilicon(replay, writes, {WriteRule::LatchesAndSixteenRow, 8, RowErase::ByEveryBlock});
        EXPECT_EQ(WordAt(replay, 0x0200), 0x3FFF);
        EXPECT_EQ(WordAt(dump, 0x0200), 0x1000);
    }

    const std::vector<std::pair<std::uint32_t, std::uint16_t>> expected{{0x0100, 0x0A01},
                                                                        {0x0101, 0x0B02},
                                                                        {0x0102, 0x0A03},
                                                                        {0x0103, 0x0C04},
                                                                        {0x0104, 0x0C05},
                                                                        {0x0105, 0x3FFF},
                                                                        {0x0200, 0x1000},
                                                                        {0x0202, 0x1002},
                                                                        {0x0203, 0x3FFF},
                                                                        {0x0208, 0x1008},
                                                                        {0x020F, 0x100F},
                                                                        {0x0300, 0x1100},
                                                                        {chip.UserVector(), 0x3FFF},
                                                                        {chip.UserVector() + 1, 0x0D01}};
    for (const auto& [address, word] : expected) EXPECT_EQ(WordAt(dump, address), word) << "word " << address;
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(bootloaderHex), chip));
}

// A frame that breaks off (more than 100 ms between two of its bytes) is
// dropped unanswered and nothing of it is written; the next frame is taken
// whole.
TEST_P(BootloaderFirmwareOnChip, DropsAFrameThatBreaksOffAndTakesTheNext) {
    const Chip& chip = GetParam();
    const std::string bootloaderHex = chip.BootloaderHex(20000000, 19200);
    SimulatedPic pic({bootloaderHex, false, chip.Processor()});
    ScriptedTool tool(pic.Port(), 19200);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    Bytes broken = WriteFrame(0x0300, {0x1111, 0x2222});
    broken.resize(broken.size() - 2);  // the last word never comes
    tool.line.Send(broken);
    EXPECT_TRUE(tool.line.Receive(1, 400ms).empty());
    EXPECT_EQ(tool.WriteWords(0x0304, {0x0ABC}), WriteAccepted);
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    const WordImage dump = pic.Dump();
    EXPECT_EQ(WordAt(dump, 0x0300), 0x3FFF);
    EXPECT_EQ(WordAt(dump, 0x0301), 0x3FFF);
    EXPECT_EQ(WordAt(dump, 0x0304), 0x0ABC);
}

// Frames that touch the bootloader, the configuration and ID words, or lie
// beyond the chip's program memory or EEPROM, are refused and write nothing.
TEST_P(BootloaderFirmwareOnChip, RefusesFramesOutsideTheUsersMemory) {
    const Chip& chip = GetParam();
    const std::string bootloaderHex = chip.BootloaderHex(20000000, 19200);
    SimulatedPic pic({bootloaderHex, false, chip.Processor()});
    ScriptedTool tool(pic.Port(), 19200);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    const auto start = static_cast<std::uint16_t>(chip.BootloaderStart());
    const auto eepromEnd = static_cast<std::uint16_t>(0x2100 + chip.eepromBytes);
    EXPECT_EQ(tool.WriteWords(start - 2, {0x0001, 0x0002, 0x0003, 0x0004}), WriteRefused);  // runs into it
    EXPECT_EQ(tool.WriteWords(start + 0x10, {0x0000}), WriteRefused);
    EXPECT_EQ(tool.WriteWords(static_cast<std::uint16_t>(chip.programWords - 1), {0x0000}), WriteRefused);
    EXPECT_EQ(tool.WriteWords(static_cast<std::uint16_t>(chip.programWords), {0x0000}), WriteRefused);
    EXPECT_EQ(tool.WriteWords(0x2000, {0x0001}), WriteRefused);  // ID word
    EXPECT_EQ(tool.WriteWords(0x2007, {0x3F72}), WriteRefused);  // configuration word
    EXPECT_EQ(tool.WriteWords(0x2008, {0x3FFF}), WriteRefused);
    EXPECT_EQ(tool.WriteWords(eepromEnd - 1, {0x0001, 0x0002}), WriteRefused);  // past the last EEPROM byte
    EXPECT_EQ(tool.WriteWords(0x2200, {0x0001}), WriteRefused);
    EXPECT_EQ(tool.WriteWords(0x0100, Words(17, 0x0000)), WriteRefused);         // longer than the frame buffer
    EXPECT_EQ(tool.WriteWords(0xFFFC, {1, 2, 3, 4, 5, 6, 7, 8}), WriteRefused);  // runs past 0xFFFF to 0x0003
    EXPECT_EQ(tool.WriteWords(0x20FC, {1, 2, 3, 4, 5, 6, 7, 8}), WriteRefused);  // runs into the EEPROM
    EXPECT_EQ(tool.WriteWords(start - 4, {0x0005, 0x0006}), WriteAccepted);      // the last words below it are fine
    // The bootloader starts a 256-word page: a frame that runs from one page
    // into the next below it is the user's.
    const auto page = static_cast<std::uint16_t>(start - 0x100);
    EXPECT_EQ(tool.WriteWords(page - 2, {0x0007, 0x0008, 0x0009}), WriteAccepted);
    EXPECT_EQ(tool.WriteWords(eepromEnd - 1, {0x0042}), WriteAccepted);  // the last EEPROM byte
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});

    const WordImage dump = pic.Dump();
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(bootloaderHex), chip));
    EXPECT_EQ(WordAt(dump, start - 4), 0x0005);
    EXPECT_EQ(WordAt(dump, start - 3), 0x0006);
    EXPECT_EQ(WordAt(dump, start - 2), 0x3FFF);  // nothing of a refused frame is written
    EXPECT_EQ(WordAt(dump, 0x0100), 0x3FFF);
    EXPECT_EQ(WordAt(dump, page - 2), 0x0007);
    EXPECT_EQ(WordAt(dump, page), 0x0009);
    EXPECT_EQ(WordAt(dump, chip.UserVector() + 3), 0x3FFF);  // word 3 of the frame past 0xFFFF
    EXPECT_EQ(WordAt(dump, eepromEnd - 1) & 0xFF, 0x42);
    EXPECT_EQ(WordAt(dump, eepromEnd - 2) & 0xFF, 0xFF);
}

// One chip of each family in every run; the others with -L firmware-matrix.
INSTANTIATE_TEST_SUITE_P(Ci, BootloaderFirmwareOnChip,
                         ::testing::Values(ChipNamed("16F877A"), ChipNamed("16F877"), ChipNamed("16F887")),
                         [](const auto& info) { return "PIC" + info.param.name; });
INSTANTIATE_TEST_SUITE_P(Matrix, BootloaderFirmwareOnChip,
                         ::testing::Values(ChipNamed("16F873A"), ChipNamed("16F874A"), ChipNamed("16F876A"),
                                           ChipNamed("16F873"), ChipNamed("16F874"), ChipNamed("16F876"),
                                           ChipNamed("16F882"), ChipNamed("16F883"), ChipNamed("16F884"),
                                           ChipNamed("16F886")),
                         [](const auto& info) { return "PIC" + info.param.name; });

// Which block commit erases a 16F88x row is not confirmed: the datasheet
// says only "16-word erase by 8-word write operations". The simulated chip
// follows either reading (write latches, the row erased by its first
// block's commit or by every block's). Under the first, which the firmware
// assumes, a whole row is written right; under the second its first
// block is lost, the read-back catches it and the frame is refused, never
// answered as written.
struct EraseReading {
    const char* chip;
    const char* reading;  // "first" or "every"
    bool written;
};
void PrintTo(const EraseReading& erase, std::ostream* out) { *out << erase.chip << " " << erase.reading; }

class BootloaderFirmwareRowErase : public ::testing::TestWithParam<EraseReading> {};

TEST_P(BootloaderFirmwareRowErase, WritesARowRightOrRefusesIt) {
    const EraseReading& erase = GetParam();
    const Chip& chip = ChipNamed(erase.chip);
    SimulatedPicOptions options{chip.BootloaderHex(20000000, 19200), false, chip.Processor()};
    options.rowErase = erase.reading;
    SimulatedPic pic(options);
    ScriptedTool tool(pic.Port(), 19200);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    Words row;
    for (std::uint16_t i = 0; i < 16; ++i) row.push_back(static_cast<std::uint16_t>(0x1000 + i));
    EXPECT_EQ(tool.WriteWords(0x0200, row), erase.written ? WriteAccepted : WriteRefused);
    const WordImage dump = pic.Dump();
    if (erase.written)
        for (std::uint16_t i = 0; i < 16; ++i) EXPECT_EQ(WordAt(dump, 0x0200 + i), row[i]) << "word " << i;
    else
        EXPECT_EQ(WordAt(dump, 0x0200), 0x3FFF) << "the first block, erased by the second's commit";
    EXPECT_TRUE(BootloaderIntact(dump, ReadWordImage(chip.BootloaderHex(20000000, 19200)), chip));
    EXPECT_EQ(tool.SendEnd(), Bytes{Ready});
}

INSTANTIATE_TEST_SUITE_P(Ci, BootloaderFirmwareRowErase,
                         ::testing::Values(EraseReading{"16F887", "first", true},
                                           EraseReading{"16F887", "every", false}),
                         [](const auto& info) { return "PIC" + std::string(info.param.chip) + info.param.reading; });
INSTANTIATE_TEST_SUITE_P(Matrix, BootloaderFirmwareRowErase,
                         ::testing::Values(EraseReading{"16F883", "first", true},
                                           EraseReading{"16F883", "every", false},
                                           EraseReading{"16F882", "first", true},
                                           EraseReading{"16F882", "every", false}),
                         [](const auto& info) { return "PIC" + std::string(info.param.chip) + info.param.reading; });

// The replay itself, on writes made up here: it must tell a firmware that
// commits a block too early, or writes part of a 16-word row, from one that
// writes whole blocks and rows in order.
struct ReplayCase {
    const char* what;
    SiliconWrites silicon;
    std::vector<ProgramWrite> writes;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> expected;
};
void PrintTo(const ReplayCase& replay, std::ostream* out) { *out << replay.what; }

class SiliconReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(SiliconReplay, StoresWhatTheChipWould) {
    const ReplayCase& replay = GetParam();
    WordImage flash;
    for (std::uint32_t a = 0x100; a < 0x110; ++a) flash[a] = static_cast<std::uint16_t>(0x2000 + a);
    ApplyAsSilicon(flash, replay.writes, replay.silicon);
    for (const auto& [address, word] : replay.expected) EXPECT_EQ(WordAt(flash, address), word) << "word " << address;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiliconReplay,
    ::testing::Values(
        ReplayCase{"a whole 4-word block",
                   {WriteRule::FourWordLatches, 4, RowErase::ByFirstBlock},
                   {{0x104, 1}, {0x105, 2}, {0x106, 3}, {0x107, 4}},
                   {{0x104, 1}, {0x107, 4}, {0x108, 0x2108}}},
        ReplayCase{"three words of a block are never stored",
                   {WriteRule::FourWordLatches, 4, RowErase::ByFirstBlock},
                   {{0x104, 1}, {0x105, 2}, {0x106, 3}},
                   {{0x104, 0x2104}, {0x106, 0x2106}}},
        ReplayCase{"a block committed one word early loses that word",
                   {WriteRule::FourWordLatches, 4, RowErase::ByFirstBlock},
                   {{0x104, 1}, {0x105, 2}, {0x107, 4}, {0x106, 3}},
                   {{0x104, 1}, {0x106, UndefinedWord}, {0x107, 4}}},
        ReplayCase{"one word at a time",
                   {WriteRule::OneWord, 1, RowErase::ByFirstBlock},
                   {{0x105, 7}},
                   {{0x104, 0x2104}, {0x105, 7}}},
        ReplayCase{"a whole 16-word row in order",
                   {WriteRule::LatchesAndSixteenRow, 8, RowErase::ByFirstBlock},
                   {{0x100, 0},
                    {0x101, 1},
                    {0x102, 2},
                    {0x103, 3},
                    {0x104, 4},
                    {0x105, 5},
                    {0x106, 6},
                    {0x107, 7},
                    {0x108, 8},
                    {0x109, 9},
                    {0x10A, 10},
                    {0x10B, 11},
                    {0x10C, 12},
                    {0x10D, 13},
                    {0x10E, 14},
                    {0x10F, 15}},
                   {{0x100, 0}, {0x107, 7}, {0x108, 8}, {0x10F, 15}}},
        ReplayCase{"the first half of a row alone erases the second",
                   {WriteRule::LatchesAndSixteenRow, 8, RowErase::ByFirstBlock},
                   {{0x100, 0}, {0x101, 1}, {0x102, 2}, {0x103, 3}, {0x104, 4}, {0x105, 5}, {0x106, 6}, {0x107, 7}},
                   {{0x100, 0}, {0x107, 7}, {0x108, 0x3FFF}, {0x10F, 0x3FFF}}},
        ReplayCase{"a whole 16-word row in order, each commit erasing the row, keeps only its last block",
                   {WriteRule::LatchesAndSixteenRow, 8, RowErase::ByEveryBlock},
                   {{0x100, 0},
                    {0x101, 1},
                    {0x102, 2},
                    {0x103, 3},
                    {0x104, 4},
                    {0x105, 5},
                    {0x106, 6},
                    {0x107, 7},
                    {0x108, 8},
                    {0x109, 9},
                    {0x10A, 10},
                    {0x10B, 11},
                    {0x10C, 12},
                    {0x10D, 13},
                    {0x10E, 14},
                    {0x10F, 15}},
                   {{0x100, 0x3FFF}, {0x107, 0x3FFF}, {0x108, 8}, {0x10F, 15}}},
        ReplayCase{
            "the second half of a row alone is programmed over the old words",
            {WriteRule::LatchesAndSixteenRow, 8, RowErase::ByFirstBlock},
            {{0x108, 0x3FFF}, {0x109, 0}, {0x10A, 0}, {0x10B, 0}, {0x10C, 0}, {0x10D, 0}, {0x10E, 0}, {0x10F, 0}},
            {{0x100, 0x2100}, {0x108, 0x2108}, {0x109, 0}}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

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

// The simulation runs at the crystal asked for: a bootloader built for 4 MHz
// takes a program at 4 MHz, and at 20 MHz its rate is five times off and it
// does not answer.
TEST(BootloaderFirmware, TheSimulationRunsAtTheCrystalAskedFor) {
    const Chip& chip = ChipNamed("16F876A");
    {
        SimulatedPic pic({chip.BootloaderHex(4000000, 19200), false, chip.Processor(), 4000000});
        ScriptedTool tool(pic.Port(), 19200);
        pic.ResetPulse();
        ASSERT_TRUE(tool.FindBootloader(2s));
        const WordImage greeter = ReadWordImage(chip.GreeterHex(4000000, 19200));
        ASSERT_TRUE(tool.WriteAll(greeter, true));
        ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
        EXPECT_TRUE(Greets(tool.line, 3s));
        EXPECT_TRUE(HoldsProgram(pic.Dump(), greeter, true, chip));
    }
    SimulatedPic pic({chip.BootloaderHex(4000000, 19200), false, chip.Processor(), 20000000});
    ScriptedTool tool(pic.Port(), 19200);
    pic.ResetPulse();
    EXPECT_FALSE(tool.FindBootloader(1500ms));
}

// A clock gpsim does not take ends the simulation instead of running it at
// gpsim's default.
TEST(BootloaderFirmware, TheSimulationDoesNotStartAtAClockGpsimRefuses) {
    try {
        SimulatedPic pic({KORVANE_BOOTLOADER_19200_HEX, false, "p16f877a", 0});
        FAIL() << "the simulation came up at a clock of 0 Hz";
    } catch (const SimulationDidNotStart& error) {
        EXPECT_EQ(error.status, 3) << error.what();
        EXPECT_NE(std::string(error.what()).find("not at the 0 Hz asked for"), std::string::npos) << error.what();
    }
}

// When the bootloader lets go of the TX pin, the line stays high (the
// adapter pulls it up), so the program's first bytes arrive whole and no
// byte is made up in between.
TEST(BootloaderFirmware, TheLineIdlesHighWhileNobodyDrivesIt) {
    SimulatedPic pic({Defaults.bootloader});
    ScriptedTool tool(pic.Port(), Defaults.baud);
    pic.ResetPulse();
    ASSERT_TRUE(tool.FindBootloader(2s));
    ASSERT_TRUE(tool.WriteAll(ReadWordImage(Defaults.greeter), true));
    ASSERT_EQ(tool.SendEnd(), Bytes{Ready});
    EXPECT_EQ(tool.line.Receive(3, 2s), (Bytes{'K', 0x5A, 'K'}));

    // Held in reset the PIC drives nothing either.
    tool.line.DiscardInput();
    pic.Command("rts 1");
    EXPECT_TRUE(tool.line.Receive(1, 500ms).empty());
    pic.Command("rts 0");
    EXPECT_EQ(tool.line.Receive(3, 3s), (Bytes{'K', 0x5A, 'K'}));
}

}  // namespace
