// The USB adapter in a production run: the latency warning's estimate, and
// the name the log gives the adapter.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "production/adapter_latency_warning.h"
#include "production/logged_adapter.h"
#include "tests/support/fake_device_tree.h"

using namespace korvane;

namespace {

TEST(AdapterLatencyWarning, EstimatesRecordsTimesTheTimerBeyondOneMillisecond) {
    UsbAdapter adapter{
        "0403", "6001", "FT232R USB UART", "A1", 16u, "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", "ttyUSB0"};
    const std::optional<std::string> warning = production::AdapterLatencyWarning(adapter, 1024);
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find("about 15.4 s (1024 records x 15 ms)"), std::string::npos) << *warning;
    adapter.latencyMs = 2;
    EXPECT_TRUE(production::AdapterLatencyWarning(adapter, 1024));
    adapter.latencyMs = 0;
    EXPECT_FALSE(production::AdapterLatencyWarning(adapter, 1024));
}

// The log's adapter column: the USB serial number, else the by-id name,
// else nothing.
TEST(LoggedAdapter, SerialNumberThenByIdName) {
    test::FakeDeviceTree fake;
    fake.Add("ttyUSB0");
    fake.Add("ttyUSB1");
    fake.Add("ttyS0");
    fake.AddUsbAdapter("ttyUSB0", "0403", "6001", "FT232R USB UART", "A50285BI", "16");
    fake.AddUsbAdapter("ttyUSB1", "067b", "2303", "USB-Serial Controller", "", "");
    const std::string ftdi = fake.AddById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    fake.AddById("usb-Prolific_USB-Serial_Controller-if00-port0", "ttyUSB1");

    EXPECT_EQ(production::LoggedAdapter(ftdi, fake.Tree()), "A50285BI");
    EXPECT_EQ(production::LoggedAdapter(fake.Node("ttyUSB1"), fake.Tree()),
              "usb-Prolific_USB-Serial_Controller-if00-port0");
    EXPECT_EQ(production::LoggedAdapter(fake.Node("ttyS0"), fake.Tree()), "");
    EXPECT_EQ(production::LoggedAdapter("", fake.Tree()), "");
}

}  // namespace
