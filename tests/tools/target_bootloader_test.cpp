#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "loader/protocol.h"
#include "tools/target/bootloader.h"

namespace korvane::target {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A write frame as the host builds it: words high byte first, the checksum
// over the word bytes, a 0x00 filler for an odd count.
Bytes Frame(std::uint16_t wordAddress, const std::vector<std::uint16_t>& words, bool oddCount = false) {
    Bytes data;
    for (std::uint16_t word : words) {
        data.push_back(static_cast<std::uint8_t>(word >> 8));
        data.push_back(static_cast<std::uint8_t>(word));
    }
    std::uint8_t sum = 0;
    for (std::uint8_t byte : data) sum = static_cast<std::uint8_t>(sum + byte);
    if (oddCount) data.push_back(0x00);
    Bytes frame{BOOT_WRITE, static_cast<std::uint8_t>(wordAddress >> 8), static_cast<std::uint8_t>(wordAddress),
                static_cast<std::uint8_t>(data.size()), sum};
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Feeds bytes a fixed time apart and keeps every exchange.
struct Driver {
    explicit Driver(const BootloaderSettings& settings = {}) : bootloader(settings) {}

    void Feed(const Bytes& bytes, std::chrono::milliseconds spacing = 1ms) {
        for (std::uint8_t byte : bytes) {
            now += spacing;
            if (auto exchange = bootloader.Feed(byte, now)) exchanges.push_back(*exchange);
        }
    }
    void Pause(std::chrono::milliseconds gap) { now += gap; }

    Bytes Sent() const {
        Bytes all;
        for (const Exchange& exchange : exchanges) {
            all.insert(all.end(), exchange.reply.bytes.begin(), exchange.reply.bytes.end());
        }
        return all;
    }

    Bootloader bootloader;
    Clock::time_point now{};
    std::vector<Exchange> exchanges;
};

struct ProtocolCase {
    std::string name;
    Bytes received;
    Bytes answered;
};

void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

class ProtocolTable : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(ProtocolTable, AnswersAsTheProtocolSays) {
    Driver driver;
    driver.Feed(GetParam().received);
    EXPECT_EQ(driver.Sent(), GetParam().answered);
}

// Frames from the host's own worked examples, as bytes on the wire.
const Bytes ProgramFrame{0xE3, 0x00, 0x08, 0x04, 0xAF, 0x16, 0x83, 0x13, 0x03};
const Bytes EepromFrame{0xE3, 0x21, 0x00, 0x04, 0x03, 0x00, 0x01, 0x00, 0x02};

INSTANTIATE_TEST_SUITE_P(
    Target, ProtocolTable,
    ::testing::Values(
        ProtocolCase{"Search", {0xEA}, {0xEB}}, ProtocolCase{"End", {0xED}, {0xE4}},
        ProtocolCase{"WriteFrame", ProgramFrame, {0xE7, 0xE4}}, ProtocolCase{"EepromFrame", EepromFrame, {0xE7, 0xE4}},
        ProtocolCase{"ChecksumWrongGetsNoAnswer", {0xE3, 0x00, 0x08, 0x04, 0xAE, 0x16, 0x83, 0x13, 0x03}, {}},
        ProtocolCase{"CountZeroIsAFiveByteFrame", {0xE3, 0x00, 0x00, 0x00, 0x00, 0xEA}, {0xE7, 0xE4, 0xEB}},
        // N=1: no whole word, checksum 0, one filler byte.
        ProtocolCase{"CountOneIsASixByteFrame", {0xE3, 0x00, 0x00, 0x01, 0x00, 0x00, 0xEA}, {0xE7, 0xE4, 0xEB}},
        ProtocolCase{"OddCountEndsInFiller", Join({Frame(0x10, {0x1234}, true), {0xEA}}), {0xE7, 0xE4, 0xEB}},
        // The bootloader holds 32 data bytes: a longer frame is refused whole.
        ProtocolCase{"ThirtyTwoBytes", Frame(0x100, std::vector<std::uint16_t>(16, 0x2ABC)), {0xE7, 0xE4}},
        ProtocolCase{
            "ThirtyThreeBytesRefused", Frame(0x100, std::vector<std::uint16_t>(16, 0x2ABC), true), {0xE7, 0xEE}},
        ProtocolCase{"ThirtyFourBytesRefused", Frame(0x100, std::vector<std::uint16_t>(17, 0x2ABC)), {0xE7, 0xEE}},
        ProtocolCase{"LargestCountRefused", Frame(0x100, std::vector<std::uint16_t>(127, 0x2ABC), true), {0xE7, 0xEE}},
        // Its 256 EEPROM bytes end at word 0x21FF.
        ProtocolCase{"LastEepromByte", Frame(0x21FF, {0x0001}), {0xE7, 0xE4}},
        ProtocolCase{"EepromFrameRunningPastItsEndRefused", Frame(0x21FF, {1, 2}), {0xE7, 0xEE}},
        ProtocolCase{"BeyondTheEepromRefused", Frame(0x2200, {0x0001}), {0xE7, 0xEE}},
        ProtocolCase{"FarBeyondRefused", Frame(0xFF00, {0x0001}), {0xE7, 0xEE}},
        ProtocolCase{"OtherBytesIgnoredWhenIdle", {0x00, 0xEB, 0xE7, 0xE4, 0x55, 0xFF, 0xEA}, {0xEB}},
        // Command bytes inside a frame are data.
        ProtocolCase{"CommandBytesAsData", Frame(0x0, {0xEAED}), {0xE7, 0xE4}},
        ProtocolCase{
            "BackToBack", Join({{0xEA}, ProgramFrame, EepromFrame, {0xED}}), {0xEB, 0xE7, 0xE4, 0xE7, 0xE4, 0xE4}},
        // The ID and configuration words are refused as the bootloader refuses
        // them, and the target goes on serving commands.
        ProtocolCase{"ConfigWordRefused", Join({Frame(0x2007, {0x3F72}), {0xEA}}), {0xE7, 0xEE, 0xEB}},
        ProtocolCase{"FirstIdWordRefused", Frame(0x2000, {0x0001}), {0xE7, 0xEE}},
        ProtocolCase{"LastConfigAreaWordRefused", Frame(0x20FF, {0x0001}), {0xE7, 0xEE}},
        ProtocolCase{"ProgramFrameRunningIntoConfigRefused", Frame(0x1FFE, {1, 2, 3}), {0xE7, 0xEE}},
        ProtocolCase{"ConfigFrameRunningIntoEepromRefused", Frame(0x20FE, {1, 2, 3}), {0xE7, 0xEE}},
        ProtocolCase{"LastProgramWords", Frame(0x1FFE, {1, 2}), {0xE7, 0xE4}},
        ProtocolCase{"NoWholeWordAtConfigIsAnswered", {0xE3, 0x20, 0x07, 0x01, 0x00, 0x00}, {0xE7, 0xE4}},
        ProtocolCase{"EndAnsweredAfterARefusal", Join({Frame(0x2007, {0x3F72}), {0xED}}), {0xE7, 0xEE, 0xE4}}),
    [](const auto& info) { return info.param.name; });

TEST(TargetBootloader, ProgramsWordsHighByteFirstAndNotTheFiller) {
    Driver driver;
    driver.Feed(ProgramFrame);
    driver.Feed(Frame(0x20, {0x0ABC, 0x3FFF}, true));
    driver.Feed(EepromFrame);
    const TargetMemory& memory = driver.bootloader.Memory();
    EXPECT_EQ(memory.ProgramWord(0x08), 0x1683);
    EXPECT_EQ(memory.ProgramWord(0x09), 0x1303);
    EXPECT_EQ(memory.ProgramWord(0x20), 0x0ABC);
    EXPECT_TRUE(memory.ProgramWritten(0x21));
    EXPECT_FALSE(memory.ProgramWritten(0x22));  // the filler byte made no word
    EXPECT_EQ(memory.EepromByte(0), 0x01);
    EXPECT_EQ(memory.EepromByte(1), 0x02);
}

TEST(TargetBootloader, RefusedFrameWritesNoWordAtAll) {
    Driver driver;
    driver.Feed(Frame(0x1FFE, {0x0111, 0x0222, 0x0333, 0x0444}));
    ASSERT_EQ(driver.exchanges.size(), 1u);
    EXPECT_EQ(driver.exchanges[0].note, "refused: ID or configuration words");
    const TargetMemory& memory = driver.bootloader.Memory();
    EXPECT_FALSE(memory.ProgramWritten(0x1FFE));
    EXPECT_FALSE(memory.ProgramWritten(0x1FFF));
    EXPECT_FALSE(memory.AnyConfigWritten());
}

TEST(TargetBootloader, FramesBeyondTheEepromOrTooLongWriteNothing) {
    Driver driver;
    driver.Feed(Frame(0x21FE, {0x0011, 0x0022, 0x0033}));
    driver.Feed(Frame(0x0040, std::vector<std::uint16_t>(17, 0x0123)));
    ASSERT_EQ(driver.exchanges.size(), 2u);
    EXPECT_EQ(driver.exchanges[0].note, "refused: beyond the 256 EEPROM bytes");
    EXPECT_EQ(driver.exchanges[1].note, "refused: more than 32 data bytes");
    const TargetMemory& memory = driver.bootloader.Memory();
    EXPECT_FALSE(memory.EepromWritten(0xFE));
    EXPECT_FALSE(memory.EepromWritten(0xFF));
    EXPECT_EQ(memory.OutsideWrites(), 0u);
    EXPECT_FALSE(memory.ProgramWritten(0x40));
}

TEST(TargetBootloader, FrameWithWrongChecksumIsNotProgrammed) {
    Driver driver;
    Bytes frame = Frame(0x40, {0x1111});
    frame[4] ^= 0x01;
    driver.Feed(frame);
    ASSERT_EQ(driver.exchanges.size(), 1u);
    EXPECT_EQ(driver.exchanges[0].note, "checksum wrong");
    EXPECT_FALSE(driver.bootloader.Memory().ProgramWritten(0x40));
}

TEST(TargetBootloader, FrameSplitAcrossReadsIsOneFrame) {
    Driver driver;
    const Bytes frame = Frame(0x30, {0x0102, 0x0304});
    // Bytes trickle in, each just inside the gap limit.
    driver.Feed(frame, 99ms);
    EXPECT_EQ(driver.Sent(), (Bytes{0xE7, 0xE4}));
    EXPECT_EQ(driver.bootloader.Memory().ProgramWord(0x31), 0x0304);
}

struct GapCase {
    std::string name;
    std::size_t sentBeforeGap;  // bytes of the abandoned frame
    std::chrono::milliseconds gap;
    Bytes answered;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class GapTable : public ::testing::TestWithParam<GapCase> {};

// The host gave up on a frame, then sends a whole new one. Only a pause
// above 100 ms tells the target to drop the first one.
TEST_P(GapTable, PauseInsideAFrame) {
    Driver driver;
    const Bytes abandoned = Frame(0x00, {0x1111, 0x2222});
    driver.Feed(Bytes(abandoned.begin(), abandoned.begin() + static_cast<long>(GetParam().sentBeforeGap)));
    driver.Pause(GetParam().gap);
    driver.Feed(Join({Frame(0x50, {0x3333}), {0xEA}}));
    EXPECT_EQ(driver.Sent(), GetParam().answered);
}

INSTANTIATE_TEST_SUITE_P(Target, GapTable,
                         ::testing::Values(
                             // Reset: the new frame and the search are heard.
                             GapCase{"InHeaderAfterLongPause", 3, 150ms, {0xE7, 0xE4, 0xEB}},
                             GapCase{"InDataAfterLongPause", 7, 101ms, {0xE7, 0xE4, 0xEB}},
                             // No reset: the new frame's first bytes complete the old one, whose
                             // checksum then fails; the rest is stray bytes until the search.
                             GapCase{"InDataAfterShortPause", 7, 99ms, {0xEB}}),
                         [](const auto& info) { return info.param.name; });

TEST(TargetBootloader, ClosedLinkDropsAPartialFrame) {
    Driver driver;
    driver.Feed({0xE3, 0x00, 0x10});
    driver.bootloader.LinkDropped();
    driver.Feed({0xEA});
    EXPECT_EQ(driver.Sent(), Bytes{0xEB});
    EXPECT_EQ(driver.bootloader.AbandonedFrames(), 1u);
}

struct FaultCase {
    std::string name;
    FaultPlan faults;
    Bytes received;
    Bytes answered;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, ChangesTheAnswerBytes) {
    BootloaderSettings settings;
    settings.faults = GetParam().faults;
    Driver driver(settings);
    driver.Feed(GetParam().received);
    EXPECT_EQ(driver.Sent(), GetParam().answered);
}

FaultPlan With(void (*set)(FaultPlan&)) {
    FaultPlan faults;
    set(faults);
    return faults;
}

const Bytes SearchWriteEnd = Join({{0xEA}, Frame(0, {1}), {0xED}});
const Bytes ThreeFrames = Join({Frame(0, {1}), Frame(1, {2}), Frame(2, {3})});

INSTANTIATE_TEST_SUITE_P(
    Target, FaultTable,
    ::testing::Values(
        FaultCase{"None", {}, SearchWriteEnd, {0xEB, 0xE7, 0xE4, 0xE4}},
        FaultCase{"Silent", With([](FaultPlan& f) { f.silent = true; }), SearchWriteEnd, {}},
        FaultCase{"AnswerSearchAfterTwo",
                  With([](FaultPlan& f) { f.answerSearchAfter = 2; }),
                  {0xEA, 0xEA, 0xEA, 0xEA},
                  {0xEB, 0xEB}},
        FaultCase{
            "WrongAnswer", With([](FaultPlan& f) { f.wrongAnswer = true; }), SearchWriteEnd, {0xEB, 0xE4, 0xE7, 0xE7}},
        FaultCase{
            "FirstByteOnly", With([](FaultPlan& f) { f.firstByteOnly = true; }), SearchWriteEnd, {0xEB, 0xE7, 0xE4}},
        FaultCase{"SurplusAfterEveryCorrectAnswer",
                  With([](FaultPlan& f) { f.surplus = 2; }),
                  SearchWriteEnd,
                  {0xEB, 0x55, 0x55, 0xE7, 0xE4, 0x55, 0x55, 0xE4, 0x55, 0x55}},
        FaultCase{"NoSurplusAfterAWrongAnswer",
                  With([](FaultPlan& f) {
                      f.surplus = 1;
                      f.failAtRecord = 1;
                  }),
                  SearchWriteEnd,
                  {0xEB, 0x55, 0xE4, 0xE7, 0xE4, 0x55}},
        FaultCase{"FailAtRecordTwo",
                  With([](FaultPlan& f) { f.failAtRecord = 2; }),
                  ThreeFrames,
                  {0xE7, 0xE4, 0xE4, 0xE7, 0xE7, 0xE4}},
        // A frame with a bad checksum still counts as a record.
        FaultCase{"FailAtRecordCountsBadFrames",
                  With([](FaultPlan& f) { f.failAtRecord = 3; }),
                  Join({Frame(0, {1}), {0xE3, 0, 1, 2, 0xFF, 0, 2}, Frame(2, {3})}),
                  {0xE7, 0xE4, 0xE4, 0xE7}},
        FaultCase{"VanishAtRecordTwo",
                  With([](FaultPlan& f) { f.vanishAtRecord = 2; }),
                  ThreeFrames,
                  {0xE7, 0xE4, 0xE7, 0xE4}}),
    [](const auto& info) { return info.param.name; });

TEST(TargetBootloader, VanishingFrameIsNotProgrammed) {
    BootloaderSettings settings;
    settings.faults.vanishAtRecord = 2;
    Driver driver(settings);
    driver.Feed(ThreeFrames);
    ASSERT_EQ(driver.exchanges.size(), 3u);
    EXPECT_FALSE(driver.exchanges[0].vanish);
    EXPECT_TRUE(driver.exchanges[1].vanish);
    EXPECT_TRUE(driver.bootloader.Memory().ProgramWritten(0));
    EXPECT_FALSE(driver.bootloader.Memory().ProgramWritten(1));
}

TEST(TargetBootloader, AnswerFaultsStillProgramTheFrame) {
    BootloaderSettings settings;
    settings.faults.wrongAnswer = true;
    settings.faults.silent = true;
    Driver driver(settings);
    driver.Feed(Frame(0x7, {0x0777}));
    EXPECT_EQ(driver.bootloader.Memory().ProgramWord(0x7), 0x0777);
}

TEST(TargetBootloader, TimingOfWriteAnswers) {
    BootloaderSettings settings;
    settings.writeLatency = 25ms;
    settings.faults.lateSecondByte = 80ms;
    Driver driver(settings);
    driver.Feed(SearchWriteEnd);
    ASSERT_EQ(driver.exchanges.size(), 3u);
    const Reply& search = driver.exchanges[0].reply;
    const Reply& write = driver.exchanges[1].reply;
    const Reply& end = driver.exchanges[2].reply;
    EXPECT_EQ(search.latency, 0ms);
    EXPECT_EQ(write.bytes, (Bytes{0xE7, 0xE4}));
    EXPECT_EQ(write.latency, 25ms);
    EXPECT_EQ(write.secondByteDelay, 80ms);
    EXPECT_EQ(end.latency, 0ms);
    EXPECT_EQ(end.secondByteDelay, 0ms);
}

// The bootloader of a named chip refuses what lies outside its memory: past
// its program memory, in its own top page, past its EEPROM.
struct ChipRefusalCase {
    std::string name;
    std::string_view chip;
    std::uint16_t wordAddress;
    std::size_t words;
    bool refused;
};

void PrintTo(const ChipRefusalCase& c, std::ostream* os) { *os << c.name; }

class ChipRefusals : public ::testing::TestWithParam<ChipRefusalCase> {};

TEST_P(ChipRefusals, AreTheChipsBootloaders) {
    BootloaderSettings settings;
    settings.chip = chips::FindChip(GetParam().chip);
    ASSERT_NE(settings.chip, nullptr);
    Driver driver(settings);
    driver.Feed(Frame(GetParam().wordAddress, std::vector<std::uint16_t>(GetParam().words, 0x0123)));
    const Bytes answer = GetParam().refused ? Bytes{0xE7, 0xEE} : Bytes{0xE7, 0xE4};
    EXPECT_EQ(driver.Sent(), answer);
    if (GetParam().refused) {
        EXPECT_EQ(driver.bootloader.Work().time, 0us);
        EXPECT_FALSE(driver.bootloader.Memory().ProgramWritten(GetParam().wordAddress % 0x2000));
    }
}

INSTANTIATE_TEST_SUITE_P(Target, ChipRefusals,
                         ::testing::Values(ChipRefusalCase{"LastUserWords877A", "16F877A", 0x1EF0, 16, false},
                                           ChipRefusalCase{"BootPage877A", "16F877A", 0x1F00, 1, true},
                                           ChipRefusalCase{"IntoTheBootPage877A", "16F877A", 0x1EFF, 2, true},
                                           ChipRefusalCase{"LastUserWord873A", "16F873A", 0x0DFF, 1, false},
                                           ChipRefusalCase{"BootPage873A", "16F873A", 0x0E00, 1, true},
                                           ChipRefusalCase{"PastProgramMemory873A", "16F873A", 0x1000, 1, true},
                                           ChipRefusalCase{"PastProgramMemory882", "16F882", 0x0800, 4, true},
                                           ChipRefusalCase{"BootPage882", "16F882", 0x0600, 1, true},
                                           ChipRefusalCase{"LastUserWord882", "16F882", 0x05FF, 1, false},
                                           ChipRefusalCase{"ConfigWord887", "16F887", 0x2008, 1, true},
                                           ChipRefusalCase{"Eeprom128Bytes873", "16F873", 0x217F, 1, false},
                                           ChipRefusalCase{"PastEeprom128Bytes873", "16F873", 0x2180, 1, true},
                                           ChipRefusalCase{"PastEeprom128Bytes882", "16F882", 0x217E, 4, true},
                                           ChipRefusalCase{"Eeprom256Bytes883", "16F883", 0x21F0, 16, false},
                                           ChipRefusalCase{"PastEeprom256Bytes877", "16F877", 0x2200, 1, true},
                                           // The enhanced map: ID/configuration words from 0x8000, EEPROM from 0xF000.
                                           ChipRefusalCase{"LastUserWords1825", "16F1825", 0x1DF0, 16, false},
                                           ChipRefusalCase{"BootPage1825", "16F1825", 0x1E00, 1, true},
                                           ChipRefusalCase{"PastProgramMemory1823", "16F1823", 0x0800, 1, true},
                                           ChipRefusalCase{"UserProgram1788", "16F1788", 0x2100, 4, false},
                                           ChipRefusalCase{"ConfigWords1825", "16F1825", 0x8007, 2, true},
                                           ChipRefusalCase{"Eeprom1825", "16F1825", 0xF0F0, 16, false},
                                           ChipRefusalCase{"PastEeprom1825", "16F1825", 0xF0FF, 2, true},
                                           ChipRefusalCase{"NoEeprom1705", "16F1705", 0xF000, 1, true}),
                         [](const auto& info) { return info.param.name; });

// The answer to a frame waits for the chip's erase/writes: each row of the
// bootloader's that the frame changes is written whole (4 words on the
// 16F87x(A), 16 on the 16F88x; words 0-3 kept in a row of their own), a row
// that holds the frame's words already is not written at all.
struct FlashCase {
    std::string name;
    std::string_view chip;
    std::vector<Bytes> frames;          // the last one is measured
    std::size_t programWrites;          // by the last frame
    std::size_t eepromWrites;           // by the last frame
    std::chrono::microseconds latency;  // of the last frame's answer
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

class FlashTimes : public ::testing::TestWithParam<FlashCase> {};

TEST_P(FlashTimes, AnswerAfterTheChipsWrites) {
    BootloaderSettings settings;
    settings.chip = chips::FindChip(GetParam().chip);
    ASSERT_NE(settings.chip, nullptr);
    Driver driver(settings);
    for (const Bytes& frame : GetParam().frames) driver.Feed(frame);
    ASSERT_EQ(driver.exchanges.size(), GetParam().frames.size());
    const Exchange& last = driver.exchanges.back();
    EXPECT_EQ(last.reply.bytes, (Bytes{0xE7, 0xE4}));
    EXPECT_EQ(last.flash.programWrites, GetParam().programWrites);
    EXPECT_EQ(last.flash.eepromWrites, GetParam().eepromWrites);
    EXPECT_EQ(last.reply.latency, GetParam().latency);
}

const std::vector<std::uint16_t> Sixteen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::vector<std::uint16_t> Eight{1, 2, 3, 4, 5, 6, 7, 8};

INSTANTIATE_TEST_SUITE_P(
    Target, FlashTimes,
    ::testing::Values(
        // 16F877A: a 4-word block a row, erased by its write, 4 ms.
        FlashCase{"Blocks877A", "16F877A", {Frame(0x100, Sixteen)}, 4, 0, 16ms},
        FlashCase{"UnalignedTouchesFiveBlocks877A", "16F877A", {Frame(0x102, Sixteen)}, 5, 0, 20ms},
        FlashCase{"SameAgain877A", "16F877A", {Frame(0x100, Sixteen), Frame(0x100, Sixteen)}, 0, 0, 0ms},
        FlashCase{"OneWordChanged877A",
                  "16F877A",
                  {Frame(0x100, Sixteen), Frame(0x100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 99, 16})},
                  1,
                  0,
                  4ms},
        FlashCase{"ErasedWordsWriteNothing877A", "16F877A", {Frame(0x100, {0x3FFF, 0x3FFF})}, 0, 0, 0ms},
        FlashCase{"VectorAndRowZero877A", "16F877A", {Frame(0x000, Eight)}, 2, 0, 8ms},
        // 16F877: one word at a time, 4 ms each.
        FlashCase{"Words877", "16F877", {Frame(0x100, Sixteen)}, 16, 0, 64ms},
        FlashCase{"OneWordChangedWritesItsRow877",
                  "16F877",
                  {Frame(0x100, Sixteen), Frame(0x100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 99, 16})},
                  4,
                  0,
                  16ms},
        // 16F887: 8-word blocks in 16-word rows, 2 ms a block.
        FlashCase{"Row887", "16F887", {Frame(0x100, Sixteen)}, 2, 0, 4ms},
        FlashCase{"HalfARowWritesTheRow887", "16F887", {Frame(0x108, Eight)}, 2, 0, 4ms},
        FlashCase{"SecondHalfWritesTheRowAgain887", "16F887", {Frame(0x100, Eight), Frame(0x108, Eight)}, 2, 0, 4ms},
        FlashCase{"SameAgain887", "16F887", {Frame(0x100, Sixteen), Frame(0x100, Sixteen)}, 0, 0, 0ms},
        FlashCase{"VectorRowAndRowZero887", "16F887", {Frame(0x000, Eight)}, 4, 0, 8ms},
        // 16F883: 4-word blocks, four of them in a row.
        FlashCase{"Row883", "16F883", {Frame(0x100, Sixteen)}, 4, 0, 8ms},
        // The EEPROM: a differing row is written whole, a byte at a time.
        FlashCase{"EepromRow877A", "16F877A", {Frame(0x2100, {1, 2})}, 0, 4, 16ms},
        FlashCase{"EepromRow887", "16F887", {Frame(0x2100, {1, 2})}, 0, 16, 80ms},
        FlashCase{"EepromSameAgain887", "16F887", {Frame(0x2100, {1, 2}), Frame(0x2100, {1, 2})}, 0, 0, 0ms}),
    [](const auto& info) { return info.param.name; });

TEST(TargetBootloader, ChipWritesAddUpAndWriteMsStaysOnTop) {
    BootloaderSettings settings;
    settings.chip = chips::FindChip("16F877A");
    settings.writeLatency = 3ms;
    Driver driver(settings);
    driver.Feed(Join({Frame(0x100, Sixteen), Frame(0x100, Sixteen), Frame(0x2100, {7}), {0xED}}));
    ASSERT_EQ(driver.exchanges.size(), 4u);
    EXPECT_EQ(driver.exchanges[0].reply.latency, 19ms);
    EXPECT_EQ(driver.exchanges[1].reply.latency, 3ms);
    EXPECT_EQ(driver.exchanges[2].reply.latency, 19ms);
    const FlashWork& all = driver.exchanges[3].flash;
    EXPECT_EQ(all.programWrites, 4u);
    EXPECT_EQ(all.eepromWrites, 4u);
    EXPECT_EQ(all.time, 32ms);
    EXPECT_EQ(driver.bootloader.Work().time, 32ms);
}

TEST(TargetBootloader, WithoutAChipNoFlashTime) {
    Driver driver;
    driver.Feed(Join({Frame(0x100, Sixteen), Frame(0x1F00, {1}), {0xED}}));
    EXPECT_EQ(driver.Sent(), (Bytes{0xE7, 0xE4, 0xE7, 0xE4, 0xE4}));
    EXPECT_EQ(driver.exchanges[0].reply.latency, 0ms);
    EXPECT_EQ(driver.bootloader.Work().time, 0ms);
}

}  // namespace
}  // namespace korvane::target
