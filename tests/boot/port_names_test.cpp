// Which device each port name stands for: the [Ports] map first, then the
// serial devices present, in a fake /dev.
#include "boot/port_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_device_tree.h"
#include "tests/support/open_watch.h"
#include "tests/support/pty_pair.h"

namespace korvane {
namespace {

using test::FakeDeviceTree;

// Adapters by their by-id names, whatever their ttyUSB numbers; then the
// nodes without one, by number; then the on-board ports that have a UART.
TEST(PresentSerialDevices, AdaptersByIdFirstThenUnnamedNodesThenRealUarts) {
    FakeDeviceTree fake;
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0", "ttyS2", "ttyS3",
                             "ttyUSBx", "tty0", "ttySAC", "console"})
        fake.Add(name);
    fake.AddUart("ttyS1");
    fake.AddUart("ttyS11");
    // Plugged in second, but its name sorts first.
    const std::string ftdi = fake.AddById("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB1");
    const std::string prolific = fake.AddById("usb-Prolific_PL2303-if00-port0", "ttyUSB0");
    fake.AddById("usb-Gone_Adapter-if00-port0", "ttyUSB7");  // left behind by an unplugged adapter

    EXPECT_EQ(PresentSerialDevices(fake.Tree()),
              (std::vector<std::string>{ftdi, prolific, fake.Node("ttyUSB2"), fake.Node("ttyUSB10"),
                                        fake.Node("ttyACM0"), fake.Node("ttyS1"), fake.Node("ttyS11")}));
}

TEST(PresentSerialDevices, NoneWhereNothingIsPresent) {
    FakeDeviceTree fake;
    fake.Add("ttyS0");  // no UART behind it
    EXPECT_TRUE(PresentSerialDevices(fake.Tree()).empty());
    DeviceTree missing = fake.Tree();
    missing.dev += "/nowhere";
    missing.byId += "/nowhere";
    EXPECT_TRUE(PresentSerialDevices(missing).empty());
}

// A pseudo-terminal has no UART; a path that is nothing has none either.
// The question is put to sysfs, never to the device: opening an on-board
// port raises its modem lines and resets a board wired to them.
TEST(HasRealUart, NotForAPseudoTerminalOrNothing) {
    test::PtyPair pty;
    test::OpenWatch watch(pty.SlavePath());
    ASSERT_TRUE(watch.Watching());
    EXPECT_FALSE(HasRealUart(pty.SlavePath()));
    EXPECT_FALSE(watch.SawOpen()) << "the device was opened";
    EXPECT_FALSE(HasRealUart("/nonexistent/ttyS0"));
}

struct MapCase {
    const char* name;
    PortMap map;                       // node names are made paths in the fake tree
    std::vector<std::string> devices;  // COM1..COM6: a node name, a link name, or "" for none
};

class ComPortsTest : public ::testing::TestWithParam<MapCase> {
protected:
    // Two adapters with by-id names, one without, one on-board UART.
    ComPortsTest() {
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0"}) fake_.Add(name);
        fake_.AddUart("ttyS0");
        fake_.AddById("usb-A", "ttyUSB1");
        fake_.AddById("usb-B", "ttyUSB0");
    }
    std::string Path(const std::string& name) const {
        if (name.empty() || name[0] == '/') return name;
        return name.rfind("usb-", 0) == 0 ? fake_.Link(name) : fake_.Node(name);
    }
    FakeDeviceTree fake_;
};

TEST_P(ComPortsTest, MapWinsAndTheOtherNamesTakeTheRestInOrder) {
    PortMap map;
    for (const auto& [name, device] : GetParam().map) map[name] = Path(device);
    const PortLookup lookup{map, fake_.Tree()};

    const std::vector<PortDevice> ports = ComPorts(lookup);
    ASSERT_EQ(ports.size(), 6u);
    for (unsigned n = 1; n <= 6; ++n) {
        const std::string name = "COM" + std::to_string(n);
        SCOPED_TRACE(name);
        const PortDevice& port = ports[n - 1];
        EXPECT_EQ(port.name, name);
        EXPECT_EQ(port.device, Path(GetParam().devices[n - 1]));
        EXPECT_EQ(port.fromMap, map.count(name) == 1);
        // The run opens what the list shows.
        EXPECT_EQ(DevicePathFor(name, lookup), port.device);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ComPortsTest,
    ::testing::Values(
        MapCase{"NoMap", {}, {"usb-A", "usb-B", "ttyACM0", "ttyS0", "", ""}},
        // The map's device, by whichever of its names, is not given out twice.
        MapCase{"MapNamesAnAdaptersNode", {{"COM1", "ttyUSB1"}}, {"ttyUSB1", "usb-B", "ttyACM0", "ttyS0", "", ""}},
        MapCase{"MapInTheMiddle", {{"COM3", "usb-B"}}, {"usb-A", "ttyACM0", "usb-B", "ttyS0", "", ""}},
        // A mapped device that is unplugged keeps its name; the others go on.
        MapCase{"MappedDeviceMissing",
                {{"COM2", "/dev/korvane-missing"}},
                {"usb-A", "/dev/korvane-missing", "usb-B", "ttyACM0", "ttyS0", ""}},
        MapCase{"AllMapped",
                {{"COM1", "ttyS0"}, {"COM2", "ttyACM0"}, {"COM3", "a"}, {"COM4", "b"}, {"COM5", "c"}, {"COM6", "d"}},
                {"ttyS0", "ttyACM0", "a", "b", "c", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DevicePathFor, NamesBeyondTheListAndOtherNames) {
    FakeDeviceTree fake;
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2"}) fake.Add(name);
    const PortLookup lookup{{{"COM1", "/dev/ttyS4"}, {"pic", "/dev/ttyACM9"}}, fake.Tree()};
    const struct {
        std::string name, device;
    } cases[] = {
        {"COM2", fake.Node("ttyUSB0")},
        {"COM4", fake.Node("ttyUSB2")},
        {"COM5", ""},  // nothing left for it
        {"COM99999", ""},
        {"pic", "/dev/ttyACM9"},
        // Not a COM number: used as it stands.
        {"COM0", "COM0"},
        {"COM", "COM"},
        {"COM01", "COM01"},
        {"COM1x", "COM1x"},
        {"com2", "com2"},
        {"COM99999999999", "COM99999999999"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DevicePathFor(c.name, lookup), c.device);
    }
}

// A device plugged in after the lookup was made is found at the next look.
TEST(ComPorts, LooksAgainEveryTime) {
    FakeDeviceTree fake;
    const PortLookup lookup{{}, fake.Tree()};
    EXPECT_EQ(ComPorts(lookup)[0].device, "");
    fake.Add("ttyACM0");
    const std::string adapter = fake.AddById("usb-Microchip_PICkit", "ttyACM0");
    EXPECT_EQ(ComPorts(lookup)[0].device, adapter);
    EXPECT_EQ(DevicePathFor("COM1", lookup), adapter);
}

}  // namespace
}  // namespace korvane
