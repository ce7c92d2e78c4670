// The bootloader asked who it is (with a chip named), and the records of one
// of its rows sent as one frame; without a chip, the run's bytes as ever.
#include "loader/identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "loader/programmer.h"
#include "loader/protocol.h"
#include "loader/row_frames.h"
#include "loader/run_texts.h"
#include "tests/loader/recording_host.h"
#include "tests/loader/run_fixture.h"
#include "tests/support/fake_bootloader_port.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using korvane::test::FakeBootloaderPort;
using korvane::test::RecordingHost;
using korvane::test::RunTest;
using testing::ElementsAre;
using testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Block(std::uint16_t deviceId, std::uint16_t khz, std::uint16_t rate, std::uint8_t row, std::uint8_t frame) {
    return FakeBootloaderPort::IdentityBlock(deviceId, khz, rate, row, frame);
}

const chips::Chip& Chip(const char* name) { return *chips::FindChip(name); }

// A 16F887 at 20 MHz and 56000 baud: 16-word rows, 32-byte frames.
const Bytes F887 = Block(0x2080, 20000, 560, 16, 32);

Bytes With(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(IdentityBlock, IsReadOnlyWhenWholeAndChecked) {
    struct Case {
        const char* name;
        Bytes received;
        IdentityRead::Kind kind;
    };
    for (const Case& c : {
             Case{"whole", F887, IdentityRead::Read},
             Case{"after late BOOT_HERE bytes", Concat({{BOOT_HERE, BOOT_HERE}, F887}), IdentityRead::Read},
             Case{"nothing", {}, IdentityRead::None},
             Case{"only BOOT_HERE", {BOOT_HERE, BOOT_HERE}, IdentityRead::None},
             Case{"cut short", Bytes(F887.begin(), F887.end() - 1), IdentityRead::Damaged},
             Case{"wrong marker", With(F887, 0, 0xE3), IdentityRead::Damaged},
             Case{"other version", Block(0x2080, 20000, 560, 16, 32) /* fixed below */, IdentityRead::Damaged},
             Case{"wrong check byte", With(F887, 10, static_cast<std::uint8_t>(F887[10] + 1)), IdentityRead::Damaged},
             Case{"a row of 0 words", Block(0x2080, 20000, 560, 0, 32), IdentityRead::Damaged},
             Case{"frames of no word", Block(0x2080, 20000, 560, 16, 1), IdentityRead::Damaged},
         }) {
        Bytes received = c.received;
        if (std::string(c.name) == "other version") {
            // Version 2, its check byte still right.
            received[1] = 2;
            received[10] = static_cast<std::uint8_t>(received[10] - 1);
        }
        EXPECT_EQ(ReadIdentityBlock(received).kind, c.kind) << c.name;
    }
    const BootloaderIdentity identity = ReadIdentityBlock(F887).identity;
    EXPECT_EQ(identity.chip, &Chip("16F887"));
    EXPECT_EQ(IdentityLine(identity), "16F887, 20000 kHz, 56000 baud, 16-word rows, frames of up to 32 bytes");
    EXPECT_EQ(IdentityBytesMissing(Concat({{BOOT_HERE}, Bytes(F887.begin(), F887.begin() + 4)})), 7u);
}

TEST(IdentityBlock, TimeOutIsTheWireTimeAndTheAdaptersAllowance) {
    // 12 bytes of 10 bits: 50 ms at 2400 baud, 1.04 ms at 115200 (rounded up).
    EXPECT_EQ(IdentityTimeout(2400).count(), 50 + IdentityAnswerAllowance.count());
    EXPECT_EQ(IdentityTimeout(115200).count(), 2 + IdentityAnswerAllowance.count());
}

// --- The row frames ----------------------------------------------------

std::string Record(std::uint32_t word, std::size_t words, std::uint8_t fill = 0x11) {
    std::vector<std::uint8_t> data;
    for (std::size_t j = 0; j < words; ++j) {
        data.push_back(static_cast<std::uint8_t>(fill + j));
        data.push_back(static_cast<std::uint8_t>(j & 0x3F));
    }
    return intel_hex::HexRecord(static_cast<std::uint16_t>(2 * word), 0, data);
}
std::string Line(const std::string& record) { return record.substr(0, record.find('\r')); }

struct Joined {
    std::int64_t first, last;
    std::uint32_t word;
    unsigned bytes;
    friend bool operator==(const Joined&, const Joined&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Joined& j) {
        return out << "lines " << j.first << "-" << j.last << " word " << j.word << " " << j.bytes << " bytes";
    }
};

// The frames for records (nullopt: a line that is not sent), in order; each
// frame's data checked to be its records' words, high byte first.
std::vector<Joined> FramesOf(const std::vector<std::optional<std::string>>& lines, std::uint16_t row,
                             std::uint16_t frameBytes) {
    RowFrames rows(row, frameBytes);
    std::vector<Joined> out;
    std::vector<std::string> sent;
    auto take = [&](const std::optional<JoinedFrame>& f) {
        if (!f) return;
        out.push_back({f->firstLine, f->lastLine, f->wordAddress, f->frame.bytes[3]});
        Bytes expected;
        for (std::int64_t n = f->firstLine; n <= f->lastLine; ++n) {
            const WriteFrame single = BuildWriteFrame(sent[static_cast<std::size_t>(n - 1)]);
            expected.insert(expected.end(), single.bytes.begin() + 5, single.bytes.begin() + single.length);
        }
        std::uint8_t sum = 0;
        for (const std::uint8_t b : expected) sum = static_cast<std::uint8_t>(sum + b);
        EXPECT_EQ(Bytes(f->frame.bytes.begin() + 5, f->frame.bytes.begin() + f->frame.length), expected);
        EXPECT_EQ(f->frame.bytes[4], sum);
        EXPECT_EQ(f->frame.length, expected.size() + 5);
    };
    std::int64_t number = 0;
    for (const auto& line : lines) {
        ++number;
        sent.push_back(line ? Line(*line) : std::string());
        take(line ? rows.Add(number, sent.back()) : rows.Flush());
    }
    take(rows.Flush());
    return out;
}

TEST(RowFrames, JoinOnlyRecordsThatContinueEachOtherInOneRow) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> lines;
        std::uint16_t row, frameBytes;
        std::vector<Joined> frames;
    };
    const std::optional<std::string> notSent;
    for (const Case& c : std::vector<Case>{
             {"two 8-word records fill a 16-word row",
              {Record(0, 8), Record(8, 8), Record(16, 8), Record(24, 8)},
              16,
              32,
              {{1, 2, 0, 32}, {3, 4, 16, 32}}},
             {"a gap between records", {Record(0, 4), Record(5, 3)}, 16, 32, {{1, 1, 0, 8}, {2, 2, 5, 6}}},
             {"a record crossing a row goes alone",
              {Record(0, 6), Record(6, 4), Record(10, 2)},
              8,
              32,
              {{1, 1, 0, 12}, {2, 2, 6, 8}, {3, 3, 10, 4}}},
             {"no more than the largest frame",
              {Record(0, 4), Record(4, 4), Record(8, 4)},
              16,
              20,
              {{1, 2, 0, 16}, {3, 3, 8, 8}}},
             {"a line not sent ends the frame",
              {Record(0, 4), notSent, Record(4, 4)},
              16,
              32,
              {{1, 1, 0, 8}, {3, 3, 4, 8}}},
             {"EEPROM bytes of one row",
              {Record(0x2100, 4), Record(0x2104, 4), Record(0x2110, 2)},
              16,
              32,
              {{1, 2, 0x2100, 16}, {3, 3, 0x2110, 4}}},
             {"program memory and EEPROM never share a frame",
              {Record(0x20FE, 2), Record(0x2100, 2)},
              0x400,
              32,
              {{1, 1, 0x20FE, 4}, {2, 2, 0x2100, 4}}},
             {"a record ending the file", {Record(0x40, 2), Record(0x42, 2)}, 4, 32, {{1, 2, 0x40, 8}}},
             {"records out of order", {Record(8, 4), Record(4, 4)}, 16, 32, {{1, 1, 8, 8}, {2, 2, 4, 8}}},
             {"a record of no data stays alone",
              {Record(0, 2), Record(2, 0), Record(2, 2)},
              16,
              32,
              {{1, 1, 0, 4}, {2, 2, 2, 0}, {3, 3, 2, 4}}},
         }) {
        EXPECT_EQ(FramesOf(c.lines, c.row, c.frameBytes), c.frames) << c.name;
    }
}

// --- Runs with a chip named --------------------------------------------

class IdentifiedRun : public RunTest {
protected:
    void RunFor(const char* chip, const std::string& hexText) {
        RunOptions options;
        options.chip = &Chip(chip);
        Programmer programmer(host_, port_, options);
        file_ = dir_.Write("prog.hex", hexText);
        programmer.Run(file_, setup_);
        outcome_ = programmer.LastOutcome();
    }
    RunOutcome outcome_ = RunOutcome::None;
    Programmer* cancelOn_ = nullptr;
};

const std::string Program = test::Lines({Line(Record(0, 8)), Line(Record(8, 8)), test::End});

TEST_F(IdentifiedRun, TheRightBootloaderIsShownAndItsRowsGoAsOneFrame) {
    port_.answerSearchAfter = 0;
    port_.identityAnswer = Concat({{BOOT_HERE}, F887});  // a late answer to a repeated search first
    RunFor("16F887", Program);
    EXPECT_EQ(outcome_, RunOutcome::Success);
    EXPECT_THAT(host_.identified, ElementsAre("16F887, 20000 kHz, 56000 baud, 16-word rows, frames of up to 32 bytes"));
    EXPECT_THAT(host_.boxes, IsEmpty());
    ASSERT_EQ(port_.frames.size(), 1u);
    EXPECT_EQ(port_.frames[0].size(), 32u + 5u);
    // Asked once, after the search, before the count and the first frame.
    EXPECT_THAT(LogOf({"identify", "identified", "frame", "status"}),
                ElementsAre("status Reset", "status " + std::string(texts::Searching), "identify", "identified",
                            "status " + std::string(texts::Writing), "frame 1", "status " + std::string(texts::Done)));
    EXPECT_EQ(port_.timeouts, TransferTimeouts);
}

TEST_F(IdentifiedRun, AnyOtherAnswerEndsTheRunBeforeAnyFrame) {
    struct Case {
        const char* name;
        Bytes answer;
        std::string box;
    };
    for (const Case& c : {
             Case{"no answer",
                  {},
                  "kartın önyükleyicisi kimliğini bildirmedi: 16F887 için Korvane önyükleyicisi "
                  "bekleniyordu !"},
             Case{"damaged", With(F887, 10, 0), "kartın önyükleyicisinin kimlik bloğu bozuk geldi !"},
             Case{"another chip", Block(0x2060, 20000, 560, 16, 32),
                  "kartın önyükleyicisi 16F886 için, 16F887 için değil !"},
             Case{"a chip the table lacks", Block(0x1234, 20000, 560, 16, 32),
                  "kartın önyükleyicisi tanınmayan bir yonga için (aygıt kimliği 0x1234), 16F887 için değil !"},
             Case{"another rate", Block(0x2080, 20000, 192, 16, 32),
                  "kartın önyükleyicisi 19200 baud için, 56000 baud için değil !"},
         }) {
        SCOPED_TRACE(c.name);
        port_.frames.clear();
        port_.ends = 0;
        host_.boxes.clear();
        host_.statuses.clear();
        port_.identityAnswer = c.answer;
        RunFor("16F887", Program);
        EXPECT_EQ(outcome_, RunOutcome::Failed);
        EXPECT_THAT(host_.boxes, ElementsAre(c.box));
        EXPECT_EQ(host_.statuses.back(), texts::IdentityFailed);
        EXPECT_THAT(port_.frames, IsEmpty());
        EXPECT_EQ(port_.ends, 0);
        EXPECT_THAT(host_.identified, IsEmpty());
        EXPECT_FALSE(port_.IsOpen());
    }
}

// A cancel while the bootloader is asked (the window's close request closes
// the port under the read) ends the run as cancelled, nothing sent.
TEST_F(IdentifiedRun, ACancelWhileAskingEndsTheRunWithNothingSent) {
    port_.identityAnswer = F887;
    host_.onPump = [this] {
        if (port_.searches > 0 && port_.identifies == 0) cancelOn_->RequestClose();
    };
    RunOptions options;
    options.chip = &Chip("16F887");
    Programmer programmer(host_, port_, options);
    cancelOn_ = &programmer;
    file_ = dir_.Write("prog.hex", Program);
    programmer.Run(file_, setup_);
    EXPECT_EQ(programmer.LastOutcome(), RunOutcome::WritingCancelled);
    EXPECT_EQ(port_.identifies, 1);
    EXPECT_THAT(port_.frames, IsEmpty());
    EXPECT_EQ(port_.ends, 0);
    EXPECT_THAT(host_.boxes, IsEmpty());
    EXPECT_EQ(host_.statuses.back(), texts::WritingCancelled);
}

// A frame of two records that fails names both of their lines.
TEST_F(IdentifiedRun, AFailedRowFrameNamesItsLines) {
    port_.identityAnswer = F887;
    port_.writeAnswer = [](int) { return Bytes{BOOT_WRITTEN, 0xEE}; };
    RunFor("16F887", test::Lines({":020000040000FA", Line(Record(0, 8)), Line(Record(8, 8)), test::End}));
    EXPECT_EQ(outcome_, RunOutcome::Failed);
    EXPECT_THAT(host_.boxes, ElementsAre(texts::WritingError));
    EXPECT_THAT(host_.details, ElementsAre("başarısız çerçeve satır 2 - 3 kayıtlarını taşıyordu"));
}

// Without a chip the run never sends BOOT_IDENTIFY and sends a frame per
// record, even to a bootloader that would answer it.
TEST_F(RunTest, WithoutAChipTheWireCarriesTodaysBytes) {
    port_.identityAnswer = F887;
    const std::string first = Line(Record(0, 8)), second = Line(Record(8, 8));
    Run(test::Lines({first, second, test::End}));
    EXPECT_EQ(programmer_.LastOutcome(), RunOutcome::Success);
    const WriteFrame a = BuildWriteFrame(first), b = BuildWriteFrame(second);
    Bytes expected{BOOT_SEARCH};
    expected.insert(expected.end(), a.bytes.begin(), a.bytes.begin() + a.length);
    expected.insert(expected.end(), b.bytes.begin(), b.bytes.begin() + b.length);
    expected.push_back(BOOT_END);
    EXPECT_EQ(port_.wire, expected);
    EXPECT_EQ(port_.identifies, 0);
}

}  // namespace
