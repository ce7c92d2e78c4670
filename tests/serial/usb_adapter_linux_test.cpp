// The USB adapter behind a device, from a fake sysfs: found through the
// node's tty entry up to the USB device, whether the device is named by its
// node or by its by-id link; nothing for a port that is no USB adapter.
#include <gtest/gtest.h>

#include "serial/usb_adapter.h"
#include "tests/support/fake_device_tree.h"

namespace korvane {
namespace {

using test::FakeDeviceTree;

TEST(UsbAdapter, AnFtdiAdapterByItsByIdLinkWithItsLatencyTimer) {
    FakeDeviceTree fake;
    fake.Add("ttyUSB0");
    fake.Add("ttyUSB1");
    fake.AddUsbAdapter("ttyUSB0", "067b", "2303", "USB-Serial Controller", "", "");
    fake.AddUsbAdapter("ttyUSB1", "0403", "6001", "FT232R USB UART", "A50285BI", "16");
    const std::string link = fake.AddById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB1");

    const std::optional<UsbAdapter> ftdi = AdapterOf(link, fake.Tree());
    ASSERT_TRUE(ftdi);
    EXPECT_EQ(ftdi->vendorId, "0403");
    EXPECT_EQ(ftdi->productId, "6001");
    EXPECT_EQ(ftdi->product, "FT232R USB UART");
    EXPECT_EQ(ftdi->serial, "A50285BI");
    EXPECT_EQ(ftdi->latencyMs, 16u);
    EXPECT_EQ(ftdi->node, "ttyUSB1");
    EXPECT_EQ(ftdi->latencyPlace, fake.Sysfs() + "/bus/usb-serial/devices/ttyUSB1/latency_timer");
    EXPECT_EQ(AdapterName(*ftdi), "0403:6001 FT232R USB UART");
    EXPECT_NE(LatencyTimerFix(*ftdi).find("echo 1 | sudo tee " + ftdi->latencyPlace), std::string::npos);
    EXPECT_NE(LatencyTimerFix(*ftdi).find("ATTR{latency_timer}=\"1\""), std::string::npos);

    // A driver without a timer, an adapter without a serial number.
    const std::optional<UsbAdapter> prolific = AdapterOf(fake.Node("ttyUSB0"), fake.Tree());
    ASSERT_TRUE(prolific);
    EXPECT_EQ(AdapterName(*prolific), "067b:2303 USB-Serial Controller");
    EXPECT_EQ(prolific->serial, "");
    EXPECT_FALSE(prolific->latencyMs);
}

TEST(UsbAdapter, NoneForAPortThatIsNoUsbAdapterOrThatSysfsDoesNotKnow) {
    FakeDeviceTree fake;
    fake.AddUart("ttyS0");
    fake.AddPlatformTty("ttyS0");
    fake.Add("ttyUSB3");  // no sysfs entry
    fake.Add("ttyUSB4");
    fake.AddUsbAdapter("ttyUSB4", "0403", "6001", "FT232R USB UART", "A1", "garbage");
    EXPECT_FALSE(AdapterOf(fake.Node("ttyS0"), fake.Tree()));
    EXPECT_FALSE(AdapterOf(fake.Node("ttyUSB3"), fake.Tree()));
    EXPECT_FALSE(AdapterOf(fake.Node("ttyUSB9"), fake.Tree()));  // no node at all
    // A timer the driver shows as no number is no timer.
    const std::optional<UsbAdapter> odd = AdapterOf(fake.Node("ttyUSB4"), fake.Tree());
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->latencyMs);
}

}  // namespace
}  // namespace korvane
