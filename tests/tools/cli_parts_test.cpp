// The pieces of korvane-cli: options, the terminal host's pulse, the plan's
// record check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "../support/fake_bootloader_port.h"
#include "../boot/recording_host.h"
#include "../support/temp_dir.h"
#include "../support/fake_device_tree.h"
#include "cli_options.h"
#include "list_ports.h"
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

TEST(Plan, RecordChecksumIsChecked) {
    EXPECT_TRUE(cli::RecordChecksumOk(":04001000831603133D"));
    EXPECT_TRUE(cli::RecordChecksumOk(":00000001FF"));
    EXPECT_FALSE(cli::RecordChecksumOk(":04001000831603133E"));
    EXPECT_FALSE(cli::RecordChecksumOk(":04001000831603"));   // shorter than its count
    EXPECT_FALSE(cli::RecordChecksumOk(":0400100083160313003D"));  // longer
}

TEST(TerminalHost, MessageLineEndsBecomeOneNewline) {
    EXPECT_EQ(cli::ForTerminal("a\n\rb"), "a\nb");
    EXPECT_EQ(cli::ForTerminal("a, \r\nb"), "a, \nb");
    EXPECT_EQ(cli::ForTerminal("a\r\rb"), "a\n\nb");
}

// --list-ports shows the map the run opens its port by: [Ports] entries
// marked, the other names taking the devices present in order.
TEST(ListPorts, ShowsWhatEachNameStandsFor) {
    test_support::FakeDeviceTree fake;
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
