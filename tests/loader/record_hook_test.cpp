// The front end's record hook: the record it gives is the one sent, its
// added records go out after the file's last one and before the end
// command, and only confirmed frames are counted.
#include "loader/record_hook.h"

#include <gtest/gtest.h>

#include "loader/protocol.h"
#include "tests/loader/run_fixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Replaces every EEPROM record by one of its own and adds one record.
class ScriptedHook final : public RecordHook {
public:
    std::string BeforeSending(const std::string& record) override {
        seen.push_back(record);
        return record == Eeprom ? ":0442000009000800A9" : record;
    }
    std::vector<std::string> AfterLastRecord() override {
        ++added;
        return {":024210000700A5"};
    }
    void Confirmed() override { ++confirmed; }

    std::vector<std::string> seen;
    int added = 0;
    int confirmed = 0;
};

std::vector<std::uint8_t> FrameOf(const std::string& record) {
    const WriteFrame frame = BuildWriteFrame(record);
    return {frame.bytes.begin(), frame.bytes.begin() + static_cast<std::ptrdiff_t>(frame.length)};
}

class RecordHookRun : public RunTest {
protected:
    RecordHookRun() {
        host_.eeprom = true;
        RunOptions options;
        options.recordHook = &hook_;
        programmer_.emplace(host_, port_, options);
    }
    void Run(const std::string& hexText) {
        file_ = dir_.Write("prog.hex", hexText);
        programmer_->Run(file_, setup_);
    }
    ScriptedHook hook_;
    std::optional<Programmer> programmer_;
};

TEST_F(RecordHookRun, SendsTheHooksRecordsBeforeTheEndCommand) {
    Run(Lines({Code1, Eeprom, Config, End}));
    EXPECT_EQ(programmer_->LastOutcome(), RunOutcome::Success);
    // The configuration word is never offered to the hook.
    EXPECT_EQ(hook_.seen, (std::vector<std::string>{Code1, Eeprom}));
    ASSERT_EQ(port_.frames.size(), 3u);
    EXPECT_EQ(port_.frames[0], FrameOf(Code1));
    EXPECT_EQ(port_.frames[1], FrameOf(":0442000009000800A9"));
    EXPECT_EQ(port_.frames[2], FrameOf(":024210000700A5"));
    EXPECT_EQ(port_.ends, 1);
    EXPECT_EQ(hook_.confirmed, 3);
    // The end command follows the added record.
    const auto log = LogOf({"frame", "end"});
    EXPECT_EQ(log.back(), "end");
}

TEST_F(RecordHookRun, AnUnconfirmedAddedRecordFailsTheRunWithoutTheEndCommand) {
    port_.writeAnswer = [](int frame) {
        return frame == 2 ? FakeBootloaderPort::Bytes{BOOT_READY, BOOT_WRITTEN}
                          : FakeBootloaderPort::Bytes{BOOT_WRITTEN, BOOT_READY};
    };
    Run(Lines({Code1, End}));
    EXPECT_EQ(programmer_->LastOutcome(), RunOutcome::Failed);
    EXPECT_EQ(port_.frames.size(), 2u);
    EXPECT_EQ(port_.ends, 0);
    EXPECT_EQ(hook_.confirmed, 1);
}

TEST_F(RecordHookRun, NothingIsAddedToACancelledRun) {
    host_.onPump = [this] {
        if (port_.frames.size() == 1) programmer_->Cancel();
    };
    Run(Lines({Code1, Code2, Code2, End}));
    EXPECT_EQ(programmer_->LastOutcome(), RunOutcome::WritingCancelled);
    EXPECT_EQ(hook_.added, 0);
    EXPECT_EQ(port_.ends, 0);
}

}  // namespace
