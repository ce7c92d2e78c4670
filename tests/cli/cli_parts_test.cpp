// The pieces of korvane-cli: options, the terminal host's pulse, the plan
// against the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/plan.h"
#include "cli/terminal_host.h"
#include "common/line_ends.h"
#include "loader/programmer.h"
#include "settings/settings_file.h"
#include "tests/loader/recording_host.h"
#include "tests/support/fake_bootloader_port.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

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
             Case{{"--port", "/dev/ttyUSB0", "--baud", "56000", "--eeprom", "--search-timeout", "2.5", "a.hex"},
                  true,
                  ""},
             Case{{"--list-ports"}, true, ""},
             Case{{"--baud", "115200", "a.hex"}, true, ""},
             Case{{"--baud", "128000", "a.hex"}, false, "unsupported baud rate '128000'"},
             Case{{"--baud"}, false, "--baud needs a rate"},
             Case{{"a.hex", "b.hex"}, false, "more than one HEX file"},
             Case{{"--eeprom"}, false, "no HEX file given"},
             Case{{"-x", "a.hex"}, false, "unknown option -x"},
         }) {
        const auto result = cli::ParseOptions(c.args);
        EXPECT_EQ(result.options.has_value(), c.ok) << ::testing::PrintToString(c.args);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
    const auto full = cli::ParseOptions({"--port", "COM3", "x.hex"});
    ASSERT_TRUE(full.options);
    EXPECT_EQ(*full.options->port, "COM3");
    EXPECT_FALSE(full.options->searchTimeout);
    EXPECT_EQ(full.options->file, "x.hex");
    // --version needs no file, and a file beside it does not turn it into a run.
    for (const auto& args : {std::vector<std::string>{"--version"}, {"--eeprom", "--version", "x.hex"}}) {
        const auto version = cli::ParseOptions(args);
        ASSERT_TRUE(version.options) << version.error;
        EXPECT_EQ(version.options->mode, cli::Mode::Version);
    }
}

// An option the command does not use is refused, never passed over: the
// caller would think it did something.
TEST(CliOptions, AnOptionTheCommandDoesNotUseIsAUsageError) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // empty: accepted
    };
    const std::vector<std::string> bootloader{"--bootloader", "16F877A", "--crystal", "20MHz", "--baud", "9600"};
    auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    for (const Case& c : {
             Case{{"--bootloader", "list"}, ""},
             Case{{"--bootloader", "list", "--supply", "3.3"}, ""},
             Case{with(bootloader, {"--supply", "5", "--output", "bl.hex"}), ""},
             Case{with(bootloader, {"--output", "bl.hex"}), ""},
             Case{{"--plan", "--baud", "9600", "--eeprom", "a.hex"}, ""},
             Case{{"--plan", "--chip", "16F877A", "--eeprom", "a.hex"}, ""},
             Case{{"--bootloader", "list", "--output", "bl.hex"},
                  "--output goes with --bootloader CHIP, not --bootloader list"},
             Case{{"--bootloader", "list", "--baud", "9600"},
                  "--baud goes with a run, --plan or --bootloader CHIP, not --bootloader list"},
             Case{with(bootloader, {"--output", "f", "--eeprom", "--port", "COM1", "--json"}),
                  "--eeprom goes with a run or --plan, not --bootloader"},
             Case{with(bootloader, {"--output", "f", "--json"}), "--json goes with a run, not --bootloader"},
             Case{with(bootloader, {"--output", "f", "--search-timeout", "2"}),
                  "--search-timeout goes with a run, not --bootloader"},
             Case{{"--list-ports", "--port", "COM1"}, "--port goes with a run, not --list-ports"},
             Case{{"--list-ports", "a.hex"}, "--list-ports takes no HEX file"},
             Case{{"--plan", "--port", "COM1", "a.hex"}, "--port goes with a run, not --plan"},
             Case{{"--plan", "--search-timeout", "2", "a.hex"}, "--search-timeout goes with a run, not --plan"},
             Case{{"--plan", "--list-ports"}, "--plan and --list-ports: one command at a time"},
             Case{{"--plan", "--bootloader", "list"}, "--plan and --bootloader: one command at a time"},
         }) {
        const auto result = cli::ParseOptions(c.args);
        EXPECT_EQ(result.options.has_value(), std::string(c.error).empty())
            << ::testing::PrintToString(c.args) << result.error;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

// The rates come from the window's list; the texts name them as they always did.
TEST(CliOptions, HelpAndRefusalNameTheOfferedRates) {
    EXPECT_NE(cli::UsageText().find("\n  --baud RATE          2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200,\n"
                                    "                       230400, 460800 or 921600\n"),
              std::string::npos)
        << cli::UsageText();
    EXPECT_EQ(cli::ParseOptions({"--baud", "128000", "a.hex"}).error,
              "unsupported baud rate '128000': use 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200, 230400, "
              "460800 or 921600");
    for (const char* rate : SpeedNames) EXPECT_TRUE(cli::ParseOptions({"--baud", rate, "a.hex"}).options) << rate;
}

// The limit must fit the run's clock and allow a search at all: from a tenth
// of a second to a day, finite, in plain seconds.
TEST(CliOptions, SearchTimeoutIsATenthOfASecondToADay) {
    struct Case {
        const char* text;
        std::optional<std::chrono::milliseconds> limit;
    };
    for (const Case& c : {
             Case{"2.5", 2500ms},
             Case{"0.1", 100ms},
             Case{"1e-1", 100ms},
             Case{"86400", 86400000ms},
             Case{"0", std::nullopt},
             Case{"0.0001", std::nullopt},
             Case{"0.09", std::nullopt},
             Case{"-5", std::nullopt},
             Case{"86400.5", std::nullopt},
             Case{"1e16", std::nullopt},
             Case{"1e300", std::nullopt},
             Case{"inf", std::nullopt},
             Case{"-inf", std::nullopt},
             Case{"nan", std::nullopt},
             Case{"2s", std::nullopt},
             Case{"", std::nullopt},
         }) {
        const auto result = cli::ParseOptions({"--search-timeout", c.text, "a.hex"});
        if (c.limit) {
            ASSERT_TRUE(result.options) << c.text << ": " << result.error;
            EXPECT_EQ(result.options->searchTimeout, c.limit) << c.text;
        } else {
            EXPECT_FALSE(result.options) << c.text;
            EXPECT_NE(result.error.find("from 0.1 to 86400"), std::string::npos) << c.text << ": " << result.error;
        }
    }
}

// Notes when each modem-line change happens.
class TimedPort : public test::FakeBootloaderPort {
public:
    using FakeBootloaderPort::FakeBootloaderPort;
    std::vector<std::pair<std::string, Clock::time_point>> changes;  // "RTS+", "DTR-" ...
    bool SetRts(bool on) override {
        changes.emplace_back(on ? "RTS+" : "RTS-", Clock::now());
        return FakeBootloaderPort::SetRts(on);
    }
    bool SetDtr(bool on) override {
        changes.emplace_back(on ? "DTR+" : "DTR-", Clock::now());
        return FakeBootloaderPort::SetDtr(on);
    }
};

TEST(TerminalHost, PulsesLastOneTimerDelayInTheRightOrder) {
    test::TempDir dir;
    const std::string hex = dir.Write("p.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    std::vector<std::string> log;
    TimedPort port(&log);
    PortChoice setup;
    std::FILE* sink = std::tmpfile();
    cli::TerminalHost host(sink, sink, false);
    Programmer programmer(host, port);
    host.Attach(programmer);
    programmer.Run(hex, setup);
    std::fclose(sink);
    ASSERT_EQ(programmer.LastOutcome(), RunOutcome::Success);

    std::vector<std::string> order;
    for (const auto& c : port.changes) order.push_back(c.first);
    EXPECT_EQ(order, (std::vector<std::string>{"DTR+", "RTS+", "RTS-", "DTR-", "RTS+", "RTS-", "DTR-"}));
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

TEST_P(PlanAndRun, PlanTellsWhatTheRunDoes) {
    test::TempDir dir;
    const std::string hex = dir.Write("p.hex", GetParam().text);

    std::vector<std::string> log;
    test::RecordingHost host(log);
    host.eeprom = GetParam().eeprom;
    test::FakeBootloaderPort port(&log);
    PortChoice setup;
    Programmer programmer(host, port);
    programmer.Run(hex, setup);

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const auto totals = cli::PrintPlan(hex, GetParam().eeprom, 19200, out, err);
    const std::string planOut = test::StreamBytes(out);
    const std::string planErr = test::StreamBytes(err);
    std::fclose(out);
    std::fclose(err);

    EXPECT_EQ(totals.frames, static_cast<long>(port.frames.size())) << planOut;
    EXPECT_EQ(totals.malformed, programmer.LastOutcome() == RunOutcome::Failed) << planOut;
    if (totals.malformed) {
        // The run's HEX-error box, word for word.
        ASSERT_FALSE(host.boxes.empty());
        EXPECT_EQ(planErr, ForTerminal(host.boxes.front()) + "\n");
    } else {
        EXPECT_EQ(programmer.LastOutcome(), RunOutcome::Success);
        EXPECT_EQ(planErr, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlanAndRun,
    testing::Values(PlanCase{"program_config_eeprom",
                             ":04001000831603133D\r\n:02400E00F23F7F\r\n:0442000001000200B7\r\n:00000001FF\r\n", false},
                    PlanCase{"with_eeprom", ":04001000831603133D\r\n:0442000001000200B7\r\n:00000001FF\r\n", true},
                    PlanCase{"damaged_third_line",
                             ":04001000831603133D\r\n:020000040000FA\r\n:04001000831603133E\r\n:00000001FF\r\n", false},
                    PlanCase{"cut_eeprom_record_without_eeprom", ":0442000001000200\r\n:00000001FF\r\n", false},
                    PlanCase{"cut_config_word", ":04001000831603133D\r\n:02400E00F23F\r\n:00000001FF\r\n", false},
                    PlanCase{"empty_line", ":04001000831603133D\r\n\r\n:00000001FF\r\n", false},
                    PlanCase{"no_colon", "04001000831603133D\r\n:00000001FF\r\n", false},
                    PlanCase{"no_end_record", ":04001000831603133D\r\n", false},
                    PlanCase{"garbage_behind_the_end", ":04001000831603133D\r\n:00000001FF\r\nzz\r\n\r\n", false},
                    PlanCase{"odd_count_eeprom", ":04001000831603133D\r\n:03420000AA00BB56\r\n:00000001FF\r\n", true},
                    PlanCase{"odd_address", ":020011000102EA\r\n:00000001FF\r\n", false},
                    PlanCase{"above_64k",
                             ":04001000831603133D\r\n:020000040001F9\r\n:02000E00E43FCD\r\n:00000001FF\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalHost, MessageLineEndsBecomeOneNewline) {
    EXPECT_EQ(ForTerminal("a\n\rb"), "a\nb");
    EXPECT_EQ(ForTerminal("a, \r\nb"), "a, \nb");
    EXPECT_EQ(ForTerminal("a\r\rb"), "a\n\nb");
}

}  // namespace
