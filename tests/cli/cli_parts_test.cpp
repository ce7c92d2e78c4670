// The pieces of korvane-cli: options, the terminal host's pulse, the plan
// against the run.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_bootloader_port.h"
#include "tools/intel_hex/intel_hex_writer.h"
#include "tests/boot/recording_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/fake_device_tree.h"
#include "cli/cli_options.h"
#include "cli/list_ports.h"
#include "cli/plan.h"
#include "boot/programmer.h"
#include "cli/terminal_host.h"
#include "settings/settings_file.h"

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

// The rates come from the window's list; the texts name them as they always did.
TEST(CliOptions, HelpAndRefusalNameTheOfferedRates) {
    EXPECT_NE(cli::UsageText().find("\n  --baud RATE          2400, 4800, 9600, 19200, 38400 or 56000\n"),
              std::string::npos)
        << cli::UsageText();
    EXPECT_EQ(cli::ParseOptions({"--baud", "115200", "a.hex"}).error,
              "unsupported baud rate '115200': use 2400, 4800, 9600, 19200, 38400 or 56000");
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

// Raises a signal in this process at a chosen moment of the run.
class SignallingPort : public test::FakeBootloaderPort {
public:
    std::function<void()> OnResetPulse;
    bool SetRts(bool on) override {
        if (on && !pulsed_ && OnResetPulse) OnResetPulse();
        if (on) pulsed_ = true;
        return FakeBootloaderPort::SetRts(on);
    }

private:
    bool pulsed_ = false;
};

struct FirstSignalCase {
    const char* name;
    int signal;
    const char* moment;  // "pulse", "search" (3rd byte) or "writing" (2nd frame)
    RunOutcome outcome;
    int searches;
    std::size_t frames;
    friend std::ostream& operator<<(std::ostream& out, const FirstSignalCase& c) { return out << c.name; }
};

class FirstSignal : public ::testing::TestWithParam<FirstSignalCase> {
protected:
    ~FirstSignal() override {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
    }
};

// The first Ctrl-C or SIGTERM cancels the run wherever it comes; one that
// comes during the reset pulse is not forgotten when the search begins.
TEST_P(FirstSignal, CancelsTheRun) {
    const FirstSignalCase& c = GetParam();
    test::TempDir dir;
    std::string text;
    for (int i = 0; i < 6; ++i) text += intel_hex::HexRecord(static_cast<std::uint16_t>(16 * i), 0, {1, 2, 3, 4});
    const std::string hex = dir.Write("p.hex", text + ":00000001FF\r\n");
    SignallingPort port;
    port.AnswerSearchAfter = std::string(c.moment) == "writing" ? 0 : test::FakeBootloaderPort::NeverAnswer;
    const auto raiseSignal = [&] { raise(c.signal); };
    if (std::string(c.moment) == "pulse") port.OnResetPulse = raiseSignal;
    if (std::string(c.moment) == "search") port.OnSearch = [&](int attempt) { if (attempt == 3) raiseSignal(); };
    if (std::string(c.moment) == "writing") port.OnFrame = [&](int frame) { if (frame == 2) raiseSignal(); };
    PortChoice setup;
    std::FILE* sink = std::tmpfile();
    cli::TerminalHost host(sink, sink, false);
    Programmer programmer(host, port);
    host.Attach(programmer);
    cli::TerminalHost::InstallInterruptHandler();

    programmer.Run(hex, setup);
    std::fclose(sink);

    EXPECT_EQ(programmer.LastOutcome(), c.outcome);
    EXPECT_EQ(port.Searches, c.searches);
    EXPECT_EQ(port.Frames.size(), c.frames);
    EXPECT_EQ(port.Ends, 0);
    EXPECT_FALSE(port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, FirstSignal,
    ::testing::Values(
        FirstSignalCase{"interrupt_in_reset_pulse", SIGINT, "pulse", RunOutcome::SearchCancelled, 0, 0},
        FirstSignalCase{"terminate_in_reset_pulse", SIGTERM, "pulse", RunOutcome::SearchCancelled, 0, 0},
        // The attempt under way ends, then the search.
        FirstSignalCase{"interrupt_in_search", SIGINT, "search", RunOutcome::SearchCancelled, 4, 0},
        // Taken before the 3rd frame; the line after it is still handled.
        FirstSignalCase{"terminate_in_writing", SIGTERM, "writing", RunOutcome::WritingCancelled, 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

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
        PlanCase{"cut_config_word", ":04001000831603133D\r\n:02400E00F23F\r\n:00000001FF\r\n", false},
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

// --list-ports shows the map the run opens its port by: [Ports] entries
// marked, the other names taking the devices present in order.
TEST(ListPorts, ShowsWhatEachNameStandsFor) {
    test::FakeDeviceTree fake;
    fake.Add("ttyUSB0");
    fake.Add("ttyACM0");
    fake.AddUart("ttyS0");
    fake.Add("ttyS1");  // no UART: not listed
    const std::string adapter = fake.AddById("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
    const PortLookup lookup{{{"COM2", fake.Node("ttyS0")}, {"COM3", "/nonexistent/ttyUSB5"}}, fake.Tree()};

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    cli::ListPorts(lookup, out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);

    const auto ports = text.find("Ports:\n");
    ASSERT_NE(ports, std::string::npos) << text;
    EXPECT_EQ(text.substr(ports), "Ports:\n"
                                  "  COM1 -> " + adapter + "\n"
                                  "  COM2 -> " + fake.Node("ttyS0") + " [Ports]\n"
                                  "  COM3 -> /nonexistent/ttyUSB5 [Ports] (missing)\n"
                                  "  COM4 -> " + fake.Node("ttyACM0") + "\n"
                                  "  COM5 -> (none)\n"
                                  "  COM6 -> (none)\n");
    // Every device present, best first, and only those.
    const std::string devices = text.substr(0, ports);
    const auto a = devices.find(adapter), b = devices.find(fake.Node("ttyACM0")), c = devices.find(fake.Node("ttyS0"));
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b && b < c)
        << devices;
    EXPECT_EQ(devices.find(fake.Node("ttyS1")), std::string::npos) << devices;
    EXPECT_EQ(devices.find(fake.Node("ttyUSB0") + " "), std::string::npos) << "listed twice: " << devices;
}

}  // namespace
