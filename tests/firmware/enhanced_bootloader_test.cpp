// The enhanced mid-range bootloader (firmware/enhanced) in the patched gpsim,
// driven over the simulated PIC's pty with the frames the tool sends: its
// identity block, a program and EEPROM written word-exact and started, the
// frames it must refuse, a run broken off, the same image again, and its
// writes replayed as the chips' write rows and latches store them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/firmware/flash_write_log.h"
#include "tests/firmware/scripted_tool.h"
#include "tests/firmware/simulated_pic.h"

namespace {

using namespace std::chrono_literals;

struct EnhancedChip {
    const char* name;
    const char* processor;
    std::uint32_t programWords;
    std::uint32_t eepromBytes;
    std::uint32_t rowWords;  // erased at once, and as many write latches
    std::uint16_t deviceId;
    const char* pins;  // TX,RX as gpsim names them
};

// As firmware/enhanced/chip_settings.inc has them.
constexpr EnhancedChip F12F1822{"12F1822", "p12f1822", 0x800, 256, 16, 0x2700, "porta0,porta1"};
constexpr EnhancedChip F12F1840{"12F1840", "p12f1840", 0x1000, 256, 32, 0x1B80, "porta0,porta1"};
constexpr EnhancedChip F16F1823{"16F1823", "p16f1823", 0x800, 256, 16, 0x2720, "portc4,portc5"};
constexpr EnhancedChip F16F1825{"16F1825", "p16f1825", 0x2000, 256, 32, 0x2760, "portc4,portc5"};
constexpr EnhancedChip F16F1705{"16F1705", "p16f1705", 0x2000, 0, 32, 0x3055, "portc4,portc5"};
constexpr EnhancedChip F16F1709{"16F1709", "p16f1709", 0x2000, 0, 32, 0x3054, "portb7,portb5"};
constexpr EnhancedChip F16F1788{"16F1788", "p16f1788", 0x4000, 256, 32, 0x302B, "portc6,portc7"};
constexpr EnhancedChip F16F1827{"16F1827", "p16f1827", 0x1000, 256, 32, 0x27A0, "portb2,portb1"};
constexpr EnhancedChip F16F1847{"16F1847", "p16f1847", 0x2000, 256, 32, 0x1480, "portb2,portb1"};

constexpr std::uint32_t BootloaderWords = 0x200;
constexpr std::uint32_t ConfigWord = 0x8007;
constexpr std::uint32_t EepromWord = 0xF000;
constexpr std::uint8_t LargestFrameBytes = 64;
constexpr std::uint8_t Identify = 0xE1, Identity = 0xE2;

// One build of tests/firmware/CMakeLists.txt (korvane_enhanced_pair).
struct Build {
    const EnhancedChip* chip;
    bool internal;        // the internal oscillator, else a crystal
    unsigned long clock;  // Hz
    unsigned baud;

    std::string Suffix() const {
        return std::string(chip->processor) + "-" + (internal ? "internal" : "") + std::to_string(clock) + "-" +
               std::to_string(baud) + ".hex";
    }
    std::string Bootloader() const {
        return std::string(KORVANE_FIRMWARE_TEST_DIR) + "/enhanced-bootloader-" + Suffix();
    }
    std::string Greeter() const { return std::string(KORVANE_FIRMWARE_TEST_DIR) + "/enhanced-greeter-" + Suffix(); }
    std::uint32_t BootStart() const { return chip->programWords - BootloaderWords; }
    std::uint32_t UserVector() const { return chip->programWords - 8; }
};
void PrintTo(const Build& build, std::ostream* out) {
    *out << build.chip->name << (build.internal ? " internal " : " crystal ") << build.clock << " Hz " << build.baud;
}

const Build Builds[] = {
    {&F12F1822, true, 16000000, 19200},  {&F12F1840, true, 16000000, 19200},  {&F16F1823, true, 16000000, 19200},
    {&F16F1825, true, 16000000, 19200},  {&F16F1705, true, 16000000, 19200},  {&F16F1709, true, 16000000, 19200},
    {&F16F1825, true, 32000000, 115200}, {&F16F1825, false, 20000000, 57600}, {&F12F1840, true, 32000000, 57600},
    {&F16F1709, true, 32000000, 115200}, {&F16F1827, true, 16000000, 19200},  {&F16F1847, true, 16000000, 19200},
    {&F16F1847, true, 32000000, 115200}, {&F16F1788, true, 16000000, 19200},
};

std::uint16_t WordAt(const WordImage& image, std::uint32_t address, std::uint16_t blank = 0x3FFF) {
    const auto found = image.find(address);
    return found == image.end() ? blank : found->second;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The tool's frames of a HEX file in this map: runs of up to 8 words, program
// memory always, the EEPROM (from word 0xF000) on request, the ID and
// configuration words never.
std::vector<std::pair<std::uint16_t, Words>> EnhancedFrames(const WordImage& image, bool withEeprom) {
    std::vector<std::pair<std::uint16_t, Words>> frames;
    for (const auto& [address, word] : image) {
        const bool program = address < 0x8000;
        const bool eeprom = address >= EepromWord && withEeprom;
        if (!program && !eeprom) continue;
        const std::uint16_t value = eeprom ? (word & 0xFF) : word;
        auto* last = frames.empty() ? nullptr : &frames.back();
        if (last && last->first + last->second.size() == address && last->second.size() < 8 && (address & 7) != 0)
            last->second.push_back(value);
        else
            frames.push_back({static_cast<std::uint16_t>(address), {value}});
    }
    return frames;
}

// The bootloader's words (0-2 and its pages but the user's words 0-3) and its
// configuration words as it was loaded.
::testing::AssertionResult BootloaderIntact(const WordImage& dump, const Build& build) {
    const WordImage bootloader = ReadWordImage(build.Bootloader());
    for (std::uint32_t a = 0; a < build.chip->programWords; ++a) {
        const bool own = a < 4 || (a >= build.BootStart() && (a < build.UserVector() || a >= build.UserVector() + 4));
        if (own && WordAt(dump, a) != WordAt(bootloader, a))
            return ::testing::AssertionFailure() << "bootloader word " << Hex(a) << " is " << Hex(WordAt(dump, a))
                                                 << ", was " << Hex(WordAt(bootloader, a));
    }
    for (const std::uint32_t a : {ConfigWord, ConfigWord + 1})
        if (WordAt(dump, a) != (WordAt(bootloader, a) & 0x3FFF))
            return ::testing::AssertionFailure() << "configuration word " << Hex(a) << " is " << Hex(WordAt(dump, a));
    return ::testing::AssertionSuccess();
}

// The file's program words (words 0-3 at the user vector) and its EEPROM
// bytes, every other EEPROM byte erased.
::testing::AssertionResult HoldsProgram(const WordImage& dump, const WordImage& program, const Build& build) {
    for (const auto& [address, word] : program) {
        if (address >= 0x8000) continue;
        const std::uint32_t where = address < 4 ? build.UserVector() + address : address;
        if (WordAt(dump, where) != word)
            return ::testing::AssertionFailure() << "program word " << Hex(address) << " (at " << Hex(where) << ") is "
                                                 << Hex(WordAt(dump, where)) << ", file has " << Hex(word);
    }
    for (std::uint32_t i = 0; i < build.chip->eepromBytes; ++i) {
        const std::uint16_t expected = program.count(EepromWord + i) ? (program.at(EepromWord + i) & 0xFF) : 0xFF;
        if ((WordAt(dump, EepromWord + i) & 0xFF) != expected)
            return ::testing::AssertionFailure()
                   << "EEPROM byte " << i << " is " << Hex(WordAt(dump, EepromWord + i) & 0xFF) << ", expected "
                   << Hex(expected);
    }
    return ::testing::AssertionSuccess();
}

// A write started in the self-write registers (WR set), from gpsim's log of
// 0x191-0x195, with the simulation's cycle.
struct NvWrite {
    std::uint64_t cycle;
    unsigned control;  // NVMCON1/EECON1/PMCON1 as it was set
    std::uint32_t address;
    std::uint16_t data;
};

// gpsim logs no register write for a WR set that a flash write clears at
// once, so a write is found by the second byte of its unlock sequence, 0xAA
// into the register at 0x196, with the control bits (0x195) set before it.
std::vector<NvWrite> ReadNvWrites(const std::string& log) {
    unsigned adrl = 0, adrh = 0, datl = 0, dath = 0, control = 0;
    std::vector<NvWrite> writes;
    ForEachLoggedWrite(log, [&](const LoggedWrite& write) {
        const unsigned value = write.value;
        if (write.address == 0x191) adrl = value & 0xFF;
        if (write.address == 0x192) adrh = value & 0x7F;
        if (write.address == 0x193) datl = value & 0xFF;
        if (write.address == 0x194) dath = value & 0x3F;
        if (write.address == 0x195) control = value & ~0x03u;
        if (write.address == 0x196 && value == 0xAA)
            writes.push_back({write.cycle, control, adrh << 8 | adrl, static_cast<std::uint16_t>(dath << 8 | datl)});
    });
    return writes;
}

constexpr unsigned Eepgd = 0x80, Lwlo = 0x20, Free = 0x10;
constexpr std::uint16_t Undefined = 0xFFFF;  // a word silicon leaves undefined

// Program memory as the chip stores the writes (a row and latch size of the
// chip): FREE erases the address's row; with LWLO set a write loads the
// latch the address's low bits select; with it clear it loads that latch and
// writes every latch into the row, which only clears bits, and empties the
// latches. A latch not loaded since the last write is undefined (silicon
// writes what the latch last held), and so is a word written twice without
// an erase between. Returns the first rule the writes broke, if any.
std::optional<std::string> ReplayAsSilicon(WordImage& flash, const std::vector<NvWrite>& writes,
                                           std::uint32_t rowWords) {
    std::vector<std::uint16_t> latches(rowWords, Undefined);
    std::vector<bool> loaded(rowWords, false);
    std::map<std::uint32_t, bool> erased;  // row -> erased and not written since
    for (const auto& write : writes) {
        if (!(write.control & Eepgd)) continue;  // a data EEPROM byte
        const std::uint32_t row = write.address & ~(rowWords - 1);
        if (write.control & Free) {
            for (std::uint32_t i = 0; i < rowWords; ++i) flash[row + i] = 0x3FFF;
            erased[row] = true;
            continue;
        }
        latches[write.address % rowWords] = write.data;
        loaded[write.address % rowWords] = true;
        if (write.control & Lwlo) continue;
        if (!erased[row]) return "the row at " + Hex(row) + " was written without an erase before";
        for (std::uint32_t i = 0; i < rowWords; ++i) {
            if (!loaded[i])
                return "the write of the row at " + Hex(row) + " found latch " + std::to_string(i) + " empty";
            flash[row + i] = static_cast<std::uint16_t>(flash[row + i] & latches[i]);
        }
        erased[row] = false;
        std::fill(latches.begin(), latches.end(), Undefined);
        std::fill(loaded.begin(), loaded.end(), false);
    }
    return std::nullopt;
}

class EnhancedBootloader : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        if (!RunsPatchedGpsim())
            GTEST_SKIP() << "the enhanced chips run only in the patched gpsim (scripts/build-gpsim.sh): KORVANE_GPSIM "
                            "is set, or there is none at "
                         << KORVANE_PATCHED_GPSIM;
    }
    std::unique_ptr<SimulatedPic> Start(bool logWrites = false) {
        const Build& build = GetParam();
        SimulatedPicOptions options;
        options.firmwareHex = build.Bootloader();
        options.processor = build.chip->processor;
        options.pins = build.chip->pins;
        options.internalClock = build.internal;
        options.xtal = build.clock;
        options.logFlashWrites = logWrites;
        return std::make_unique<SimulatedPic>(options);
    }
    // A reset pulse, then searches until the bootloader answers.
    static bool Connect(SimulatedPic& pic, ScriptedTool& tool) {
        pic.ResetPulse();
        return tool.FindBootloader(3s);
    }
    static bool WriteAll(ScriptedTool& tool, const WordImage& image, bool withEeprom) {
        for (const auto& [address, words] : EnhancedFrames(image, withEeprom))
            if (tool.WriteWords(address, words) != Bytes{Written, Ready}) return false;
        return true;
    }
};

TEST_P(EnhancedBootloader, AnswersItsIdentityByteForByte) {
    const Build& build = GetParam();
    auto pic = Start();
    ScriptedTool tool(pic->Port(), build.baud);
    ASSERT_TRUE(Connect(*pic, tool));
    std::this_thread::sleep_for(300ms);  // late answers to the searches
    const unsigned kHz = static_cast<unsigned>(build.clock / 1000), rate = build.baud / 100;
    Bytes expected{Identity,
                   1,
                   static_cast<std::uint8_t>(build.chip->deviceId >> 8),
                   static_cast<std::uint8_t>(build.chip->deviceId & 0xFF),
                   static_cast<std::uint8_t>(kHz >> 8),
                   static_cast<std::uint8_t>(kHz & 0xFF),
                   static_cast<std::uint8_t>(rate >> 8),
                   static_cast<std::uint8_t>(rate & 0xFF),
                   static_cast<std::uint8_t>(build.chip->rowWords),
                   LargestFrameBytes};
    std::uint8_t sum = 0;
    for (const auto byte : expected) sum = static_cast<std::uint8_t>(sum + byte);
    expected.push_back(static_cast<std::uint8_t>(0x100 - sum));
    EXPECT_EQ(tool.Exchange({Identify}, 11), expected);
    // It goes back to serving commands.
    EXPECT_EQ(tool.WriteWords(0x0100, {0x0123}), (Bytes{Written, Ready}));
}

// The greeter, and its EEPROM byte where the chip has an EEPROM, through raw
// frames; word-exact in memory, every write as a chip with this row and
// latch size stores it; after BOOT_END the program sets its EUSART up and
// greets, and its receive interrupt takes a byte.
TEST_P(EnhancedBootloader, WritesAProgramWordExactAndStartsIt) {
    const Build& build = GetParam();
    const WordImage program = ReadWordImage(build.Greeter());
    auto pic = Start(true);
    const WordImage before = pic->Dump();
    {
        ScriptedTool tool(pic->Port(), build.baud);
        ASSERT_TRUE(Connect(*pic, tool));
        ASSERT_TRUE(WriteAll(tool, program, build.chip->eepromBytes > 0));
        const WordImage dump = pic->Dump();
        EXPECT_TRUE(HoldsProgram(dump, program, build));
        EXPECT_TRUE(BootloaderIntact(dump, build));
        EXPECT_EQ(tool.SendEnd(), Bytes{Ready});
    }
    const std::uint8_t eeprom0 = build.chip->eepromBytes ? 0x5A : 0x00;
    EXPECT_TRUE(Greets(*pic, build.baud, {0x4B, eeprom0, 0x00}));
    {
        SerialLine line(pic->Port(), build.baud);
        line.Send({0x77});
        const Bytes expected{0x4B, eeprom0, 0x77};
        Bytes seen;
        for (int i = 0; i < 60 && std::search(seen.begin(), seen.end(), expected.begin(), expected.end()) == seen.end();
             ++i)
            for (const auto byte : line.Receive(1, 50ms)) seen.push_back(byte);
        EXPECT_NE(std::search(seen.begin(), seen.end(), expected.begin(), expected.end()), seen.end())
            << "the receive interrupt took no byte";
    }

    const WordImage after = pic->Dump();
    pic->Stop();
    WordImage replayed;
    for (std::uint32_t a = 0; a < build.chip->programWords; ++a) replayed[a] = WordAt(before, a);
    const auto writes = ReadNvWrites(pic->FlashWriteLog());
    ASSERT_FALSE(writes.empty());
    const auto broken = ReplayAsSilicon(replayed, writes, build.chip->rowWords);
    ASSERT_FALSE(broken) << *broken;
    for (std::uint32_t a = 0; a < build.chip->programWords; ++a)
        ASSERT_EQ(replayed[a], WordAt(after, a)) << "word " << Hex(a) << " as silicon stores the writes";
}

// The program, running with its EUSART and interrupts on, jumps to 0 from
// its interrupt routine with calls on the stack (a soft reset on a '!'):
// the bootloader answers a search within its window, tells who it is and
// writes a frame, and the program starts again after BOOT_END.
TEST_P(EnhancedBootloader, TakesOverFromAProgramThatJumpsToZero) {
    const Build& build = GetParam();
    const WordImage program = ReadWordImage(build.Greeter());
    auto pic = Start();
    {
        ScriptedTool tool(pic->Port(), build.baud);
        ASSERT_TRUE(Connect(*pic, tool));
        ASSERT_TRUE(WriteAll(tool, program, build.chip->eepromBytes > 0));
        EXPECT_EQ(tool.SendEnd(), Bytes{Ready});
    }
    const std::uint8_t eeprom0 = build.chip->eepromBytes ? 0x5A : 0x00;
    ASSERT_TRUE(Greets(*pic, build.baud, {0x4B, eeprom0, 0x00}));
    for (int attempt = 0; attempt < 3; ++attempt) {
        ScriptedTool tool(pic->Port(), build.baud);
        tool.line.Send({0x21});
        if (!tool.FindBootloader(1s)) continue;  // the '!' may have been lost in a greeting
        std::this_thread::sleep_for(300ms);
        const Bytes identity = tool.Exchange({Identify}, 11);
        ASSERT_EQ(identity.size(), 11u);
        EXPECT_EQ(identity[0], Identity);
        EXPECT_EQ(tool.WriteWords(0x0100, {0x0321}), (Bytes{Written, Ready}));
        EXPECT_EQ(WordAt(pic->Dump(), 0x0100), 0x0321);
        EXPECT_EQ(tool.SendEnd(), Bytes{Ready});
        EXPECT_TRUE(Greets(*pic, build.baud, {0x4B, eeprom0}));
        return;
    }
    FAIL() << "no bootloader answered after the program's jump to 0";
}

// Frames on the bootloader, the ID and configuration words, beyond program
// memory or the EEPROM (all of it on a chip without one), and longer than
// the largest frame: each is answered E7 EE and changes nothing; a good
// frame after them is written.
TEST_P(EnhancedBootloader, RefusesFramesItMustNotWriteAndStaysIntact) {
    const Build& build = GetParam();
    auto pic = Start();
    ScriptedTool tool(pic->Port(), build.baud);
    ASSERT_TRUE(Connect(*pic, tool));
    const WordImage before = pic->Dump();
    struct Case {
        const char* what;
        std::uint16_t address;
        Words words;
    };
    std::vector<Case> cases{
        {"the bootloader's first word", static_cast<std::uint16_t>(build.BootStart()), {0x0000}},
        {"into the bootloader", static_cast<std::uint16_t>(build.BootStart() - 1), {0x0000, 0x0000}},
        {"the user vector's words", static_cast<std::uint16_t>(build.UserVector()), {0x0000}},
        {"the ID words", 0x8000, {0x0001}},
        {"the configuration words", ConfigWord, {0x0000, 0x0000}},
        {"past the EEPROM", static_cast<std::uint16_t>(EepromWord + 0xFF), {0x0001, 0x0002}},
        {"past word 0xFFFF", 0xFFFF, {0x0001, 0x0002}},
        {"longer than the largest frame", 0x0100, Words(LargestFrameBytes / 2 + 1, 0x0001)},
    };
    if (build.chip->eepromBytes == 0) cases.push_back({"the EEPROM of a chip without one", EepromWord, {0x0001}});
    for (const auto& c : cases) EXPECT_EQ(tool.WriteWords(c.address, c.words), (Bytes{Written, Refused})) << c.what;
    const WordImage dump = pic->Dump();
    EXPECT_TRUE(BootloaderIntact(dump, build));
    for (const auto& [address, word] : before)
        EXPECT_EQ(WordAt(dump, address), word) << "word " << Hex(address) << " changed";
    EXPECT_EQ(tool.WriteWords(0x0100, Words(LargestFrameBytes / 2, 0x0155)), (Bytes{Written, Ready}));
    EXPECT_EQ(WordAt(pic->Dump(), 0x011F), 0x0155);
}

// A frame broken off after part of its data writes nothing; the run after
// it (a new reset and search) writes the whole file.
TEST_P(EnhancedBootloader, ABrokenOffRunIsFollowedByAGoodOne) {
    const Build& build = GetParam();
    const WordImage program = ReadWordImage(build.Greeter());
    auto pic = Start();
    ScriptedTool tool(pic->Port(), build.baud);
    ASSERT_TRUE(Connect(*pic, tool));
    const WordImage before = pic->Dump();
    const Bytes frame = WriteFrame(0x0040, Words(16, 0x0AAA));
    tool.line.Send(Bytes(frame.begin(), frame.begin() + 12));
    EXPECT_TRUE(tool.line.Receive(1, 500ms).empty());  // no answer to half a frame
    EXPECT_EQ(WordAt(pic->Dump(), 0x0040), WordAt(before, 0x0040));
    ASSERT_TRUE(Connect(*pic, tool));
    ASSERT_TRUE(WriteAll(tool, program, build.chip->eepromBytes > 0));
    const WordImage dump = pic->Dump();
    EXPECT_TRUE(HoldsProgram(dump, program, build));
    EXPECT_TRUE(BootloaderIntact(dump, build));
}

// A second run of the same file finds every row as it is and neither erases
// nor writes one (gpsim's register log after the second reset).
TEST_P(EnhancedBootloader, TheSameImageAgainWritesNothing) {
    const Build& build = GetParam();
    const WordImage program = ReadWordImage(build.Greeter());
    auto pic = Start(true);
    ScriptedTool tool(pic->Port(), build.baud);
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Connect(*pic, tool));
        ASSERT_TRUE(WriteAll(tool, program, build.chip->eepromBytes > 0));
        EXPECT_EQ(tool.SendEnd(), Bytes{Ready});
    }
    const std::string events = pic->Events();
    pic->Stop();
    const auto releases = ResetReleases(events);
    ASSERT_EQ(releases.size(), 2u);
    std::size_t first = 0, second = 0;
    for (const auto& write : ReadNvWrites(pic->FlashWriteLog())) (write.cycle > releases[1] ? second : first)++;
    EXPECT_GT(first, 0u);
    EXPECT_EQ(second, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ci, EnhancedBootloader, ::testing::ValuesIn(Builds),
                         [](const ::testing::TestParamInfo<Build>& info) {
                             std::string name = info.param.chip->name;
                             name += info.param.internal ? "_internal" : "_crystal";
                             return name + std::to_string(info.param.clock / 1000) + "kHz_" +
                                    std::to_string(info.param.baud);
                         });

}  // namespace
