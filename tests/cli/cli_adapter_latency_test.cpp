// The warning of a slow USB adapter: a whole run through the watched port,
// with the adapter described by a fake sysfs, warns once, at its end, with
// the frames it sent; a fast adapter, one without a timer and a port that is
// no adapter give no warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "cli/latency_warning_line.h"
#include "cli/list_ports.h"
#include "loader/programmer.h"
#include "production/logged_adapter.h"
#include "tests/loader/recording_host.h"
#include "tests/support/fake_bootloader_port.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;

namespace {

struct WarningCase {
    const char* name;
    const char* latency;  // the driver's latency_timer; "" none; nullptr: no USB adapter
    bool warned;
    // The adapter's product name, which anyone can reprogram.
    const char* product = "FT232R USB UART";
    const char* shownProduct = "FT232R USB UART";
};
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class AdapterLatencyRun : public ::testing::TestWithParam<WarningCase> {};

TEST_P(AdapterLatencyRun, WarnsOnceAtTheEndOfARunThroughASlowAdapter) {
    const WarningCase& c = GetParam();
    test::FakeDeviceTree fake;
    fake.Add("ttyUSB0");
    if (c.latency) fake.AddUsbAdapter("ttyUSB0", "0403", "6001", c.product, "A1", c.latency);
    const PortLookup lookup{{}, fake.Tree()};
    test::TempDir dir;
    std::string text;
    for (int i = 0; i < 6; ++i) text += intel_hex::HexRecord(static_cast<std::uint16_t>(16 * i), 0, {1, 2, 3, 4});
    const std::string hex = dir.Write("p.hex", text + ":00000001FF\r\n");

    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    auto fakePort = std::make_unique<test::FakeBootloaderPort>();
    test::FakeBootloaderPort& inner = *fakePort;
    const auto port = cli::WithAdapterLatencyWarning(std::move(fakePort), lookup, err);
    std::vector<std::string> log;
    test::RecordingHost host(log);
    Programmer programmer(host, *port);
    programmer.Run(hex, PortChoice{"COM1", "19200"});
    port->Close();  // a second close, as a close request gives it: no second warning
    const std::string warning = test::StreamBytes(err);
    std::fclose(err);

    ASSERT_EQ(programmer.LastOutcome(), RunOutcome::Success);
    EXPECT_EQ(inner.frames.size(), 6u);
    if (!c.warned) {
        EXPECT_EQ(warning, "");
        return;
    }
    EXPECT_EQ(warning.find('\n'), warning.size() - 1) << "one line: " << warning;
    EXPECT_NE(warning.find(std::string("0403:6001 ") + c.shownProduct + " holds"), std::string::npos) << warning;
    EXPECT_EQ(warning.find_first_of("\x1b\x07"), std::string::npos) << "raw control characters: " << warning;
    EXPECT_NE(warning.find("about 0.1 s (6 records x 15 ms)"), std::string::npos) << warning;
    EXPECT_NE(warning.find("echo 1 | sudo tee " + fake.Sysfs() + "/bus/usb-serial/devices/ttyUSB0/latency_timer"),
              std::string::npos)
        << warning;
    EXPECT_NE(warning.find("ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", "
                           "ATTR{latency_timer}=\"1\""),
              std::string::npos)
        << warning;
}

INSTANTIATE_TEST_SUITE_P(Cli, AdapterLatencyRun,
                         ::testing::Values(WarningCase{"DefaultTimer", "16", true},
                                           WarningCase{"LowLatency", "1", false}, WarningCase{"NoTimer", "", false},
                                           WarningCase{"NoAdapter", nullptr, false},
                                           WarningCase{"EscapesInTheProductName", "16", true,
                                                       "FT232R\x1b]0;owned\x07\x1b[2J",
                                                       "FT232R\\x1b]0;owned\\x07\\x1b[2J"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --list-ports shows the adapter behind each device under it.
TEST(ListPorts, ShowsTheAdapterBehindEachDevice) {
    test::FakeDeviceTree fake;
    fake.Add("ttyUSB0");
    fake.Add("ttyUSB1");
    fake.AddUart("ttyS0");
    fake.AddPlatformTty("ttyS0");
    fake.AddUsbAdapter("ttyUSB0", "0403", "6001", "FT232R USB UART", "A50285BI", "16");
    fake.AddUsbAdapter("ttyUSB1", "1a86", "7523", "USB Serial", "", "");
    const std::string link = fake.AddById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    cli::ListPorts(PortLookup{{}, fake.Tree()}, out);
    const std::string text = test::StreamBytes(out);
    std::fclose(out);

    const auto at = [&](const std::string& device) { return text.find("  " + device + " "); };
    ASSERT_NE(at(link), std::string::npos) << text;
    EXPECT_NE(text.find("\n    USB 0403:6001 FT232R USB UART, serial A50285BI, latency timer 16 ms\n", at(link)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n    USB 1a86:7523 USB Serial\n", at(fake.Node("ttyUSB1"))), std::string::npos) << text;
    // The on-board port has no adapter line: the next line is the ports' heading.
    const auto uart = at(fake.Node("ttyS0"));
    ASSERT_NE(uart, std::string::npos) << text;
    EXPECT_EQ(text.find("\n", uart) + 1, text.find("Ports:\n")) << text;
}

}  // namespace

namespace {

// An adapter's strings with escape sequences (they set the terminal's title
// and clear the screen) are listed and logged escaped.
TEST(ListPorts, ShowsAnAdaptersStringsEscaped) {
    test::FakeDeviceTree fake;
    fake.Add("ttyUSB0");
    fake.AddUsbAdapter("ttyUSB0", "0403", "6001", "UART\x1b]0;owned\x07", "A1\x1b[2J", "1");
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    cli::ListPorts(PortLookup{{}, fake.Tree()}, out);
    const std::string text = test::StreamBytes(out);
    std::fclose(out);
    EXPECT_NE(text.find("\n    USB 0403:6001 UART\\x1b]0;owned\\x07, serial A1\\x1b[2J, latency timer 1 ms\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;
    EXPECT_EQ(production::LoggedAdapter(fake.Node("ttyUSB0"), fake.Tree()), "A1\\x1b[2J");
}

}  // namespace
