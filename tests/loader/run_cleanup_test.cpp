// How a run is wound down, also when the port fails while it is.
#include "loader/run_cleanup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hexfile/hex_file.h"
#include "tests/support/fake_bootloader_port.h"
#include "tests/support/temp_dir.h"

using namespace korvane;

namespace {

// A port whose DTR or close can throw, as a port gone wrong might.
class ThrowingPort : public test::FakeBootloaderPort {
public:
    ThrowingPort(std::vector<std::string>* log, bool dtrThrows, bool closeThrows)
        : FakeBootloaderPort(log), dtrThrows_(dtrThrows), closeThrows_(closeThrows), log_(*log) {}

    bool SetDtr(bool on) override {
        log_.push_back(on ? "set DTR+" : "set DTR-");
        if (dtrThrows_) throw std::runtime_error("DTR failed");
        return FakeBootloaderPort::SetDtr(on);
    }
    void Close() override {
        log_.push_back("close asked");
        if (closeThrows_) throw std::runtime_error("close failed");
        FakeBootloaderPort::Close();
    }

private:
    bool dtrThrows_;
    bool closeThrows_;
    std::vector<std::string>& log_;
};

struct CleanupCase {
    const char* name;
    bool leftByError;
    bool dtrThrows;
    bool closeThrows;
    std::vector<std::string> portLog;
    friend std::ostream& operator<<(std::ostream& out, const CleanupCase& c) { return out << c.name; }
};

class RunCleanupTest : public ::testing::TestWithParam<CleanupCase> {};

TEST_P(RunCleanupTest, EveryStepIsTakenAndNothingEscapes) {
    const CleanupCase& c = GetParam();
    test::TempDir dir;
    std::vector<std::string> log;
    ThrowingPort port(&log, c.dtrThrows, c.closeThrows);
    ASSERT_TRUE(port.Open("COM1"));
    log.clear();
    std::optional<HexFile> hex;
    hex.emplace(dir.Write("prog.hex", ":00000001FF\r\n"));
    hex->Reset();
    bool busy = true;

    EXPECT_NO_THROW({
        RunCleanup cleanup(port, hex, busy);
        if (c.leftByError) cleanup.LeftByError();
    });

    EXPECT_EQ(log, c.portLog);
    EXPECT_FALSE(busy);
    // A run that ends normally closes the file itself; after an error the
    // clean-up does.
    EXPECT_EQ(hex->IsOpen(), !c.leftByError);
    EXPECT_EQ(port.IsOpen(), c.closeThrows);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunCleanupTest,
    ::testing::Values(CleanupCase{"normal_end", false, false, false, {"close asked", "close"}},
                      CleanupCase{"error", true, false, false, {"set DTR-", "DTR-", "close asked", "close"}},
                      CleanupCase{"error_then_dtr_fails", true, true, false, {"set DTR-", "close asked", "close"}},
                      CleanupCase{"error_then_close_fails", true, false, true, {"set DTR-", "DTR-", "close asked"}},
                      CleanupCase{"normal_end_then_close_fails", false, false, true, {"close asked"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
