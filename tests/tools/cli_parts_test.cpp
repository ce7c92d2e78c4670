// The pieces of korvane-cli: options, the terminal host's pulse, the plan
// against the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "../support/fake_bootloader_port.h"
#include "../boot/recording_host.h"
#include "../support/temp_dir.h"
#include "cli_options.h"
#include "plan.h"
#include "programmer.h"
#include "terminal_host.h"

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

TEST(CliOptions, AcceptsTheDocumentedFormsAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* error;
    };
    for (const Case& c : {
             Case{{"a.hex"}, true, ""},
             Case{{"--port", "/dev/ttyUSB0", "--baud", "56000", "--eeprom", "--search-timeout", "2.5", "a.hex"}, true, ""},
             Case{{"--list-ports"}, true, ""},
             Case{{"--baud", "57600", "a.hex"}, false, "unsupported baud rate '57600'"},
             Case{{"--baud"}, false, "--baud needs a rate"},
             Case{{"--search-timeout", "0", "a.hex"}, false, "positive number"},
             Case{{"--search-timeout", "2s", "a.hex"}, false, "positive number"},
             Case{{"a.hex", "b.hex"}, false, "more than one HEX file"},
             Case{{"--eeprom"}, false, "no HEX file given"},
             Case{{"-x", "a.hex"}, false, "unknown option -x"},
         }) {
        const auto result = cli::ParseOptions(c.args);
        EXPECT_EQ(result.options.has_value(), c.ok) << ::testing::PrintToString(c.args);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
    const auto full = cli::ParseOptions({"--port", "COM3", "--search-timeout", "2.5", "x.hex"});
    ASSERT_TRUE(full.options);
    EXPECT_EQ(*full.options->port, "COM3");
    EXPECT_DOUBLE_EQ(*full.options->searchTimeoutSeconds, 2.5);
    EXPECT_EQ(full.options->file, "x.hex");
    // --version needs no file, and a file beside it does not turn it into a run.
    for (const auto& args : {std::vector<std::string>{"--version"}, {"--eeprom", "--version", "x.hex"}}) {
        const auto version = cli::ParseOptions(args);
        ASSERT_TRUE(version.options) << version.error;
        EXPECT_EQ(version.options->mode, cli::Mode::Version);
    }
}

// Notes when each modem-line change happens.
class TimedPort : public test_support::FakeBootloaderPort {
public:
    using FakeBootloaderPort::FakeBootloaderPort;
    std::vector<std::pair<ModemLine, Clock::time_point>> changes;
    bool EscapeCommFunction(ModemLine line) override {
        changes.emplace_back(line, Clock::now());
        return FakeBootloaderPort::EscapeCommFunction(line);
    }
};

TEST(TerminalHost, PulsesLastOneTimerDelayInTheRightOrder) {
    test_support::TempDir dir;
    const std::string hex = dir.Write("p.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    std::vector<std::string> log;
    TimedPort port(&log);
    TSetup setup;
    std::FILE* sink = std::tmpfile();
    cli::TerminalHost host(sink, sink, false);
    Programmer programmer(host, port, setup);
    host.Attach(programmer);
    programmer.Programing(hex);
    std::fclose(sink);
    ASSERT_EQ(programmer.LastOutcome(), RunOutcome::Success);

    using L = ModemLine;
    std::vector<L> order;
    for (const auto& c : port.changes) order.push_back(c.first);
    EXPECT_EQ(order, (std::vector<L>{L::SETDTR, L::SETRTS, L::CLRRTS, L::CLRDTR, L::SETRTS, L::CLRRTS, L::CLRDTR}));
    for (std::size_t on : {1u, 4u}) {
        const auto pulse = port.changes[on + 1].second - port.changes[on].second;
        EXPECT_GE(pulse, 250ms);
        EXPECT_LT(pulse, 250ms + 400ms);  // generous: a loaded machine wakes late
    }
}

// What --plan says about a file and what a run does with it.
struct PlanCase {
    const char* name;
    std::string text;
    bool eeprom;
    // Test names carry the case; the listing shows it too.
    friend std::ostream& operator<<(std::ostream& out, const PlanCase& c) { return out << c.name; }
};

class PlanAndRun : public testing::TestWithParam<PlanCase> {};

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST_P(PlanAndRun, PlanTellsWhatTheRunDoes) {
    test_support::TempDir dir;
    const std::string hex = dir.Write("p.hex", GetParam().text);

    std::vector<std::string> log;
    test_support::RecordingHost host(log);
    host.eeprom = GetParam().eeprom;
    test_support::FakeBootloaderPort port(&log);
    TSetup setup;
    Programmer programmer(host, port, setup);
    programmer.Programing(hex);

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const auto totals = cli::PrintPlan(hex, GetParam().eeprom, 19200, out, err);
    const std::string planOut = Contents(out);
    const std::string planErr = Contents(err);
    std::fclose(out);
    std::fclose(err);

    EXPECT_EQ(totals.frames, static_cast<long>(port.Frames.size())) << planOut;
    EXPECT_EQ(totals.malformed, programmer.LastOutcome() == RunOutcome::Failed) << planOut;
    if (totals.malformed) {
        // The run's HEX-error box, word for word.
        ASSERT_FALSE(host.boxes.empty());
        EXPECT_EQ(planErr, cli::ForTerminal(host.boxes.front()) + "\n");
    } else {
        EXPECT_EQ(programmer.LastOutcome(), RunOutcome::Success);
        EXPECT_EQ(planErr, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlanAndRun,
    testing::Values(
        PlanCase{"program_config_eeprom",
                 ":04001000831603133D\r\n:02400E00F23F7F\r\n:0442000001000200B7\r\n:00000001FF\r\n", false},
        PlanCase{"with_eeprom", ":04001000831603133D\r\n:0442000001000200B7\r\n:00000001FF\r\n", true},
        PlanCase{"damaged_third_line",
                 ":04001000831603133D\r\n:020000040000FA\r\n:04001000831603133E\r\n:00000001FF\r\n", false},
        PlanCase{"cut_eeprom_record_without_eeprom", ":0442000001000200\r\n:00000001FF\r\n", false},
        PlanCase{"empty_line", ":04001000831603133D\r\n\r\n:00000001FF\r\n", false},
        PlanCase{"no_colon", "04001000831603133D\r\n:00000001FF\r\n", false},
        PlanCase{"no_end_record", ":04001000831603133D\r\n", false},
        PlanCase{"garbage_behind_the_end", ":04001000831603133D\r\n:00000001FF\r\nzz\r\n\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalHost, MessageLineEndsBecomeOneNewline) {
    EXPECT_EQ(cli::ForTerminal("a\n\rb"), "a\nb");
    EXPECT_EQ(cli::ForTerminal("a, \r\nb"), "a, \nb");
    EXPECT_EQ(cli::ForTerminal("a\r\rb"), "a\n\nb");
}

}  // namespace
