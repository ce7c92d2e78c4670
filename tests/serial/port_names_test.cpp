// Which device each port name stands for: the [Ports] map first, then the
// serial devices present, in a fake /dev; and a name that moved to another
// device since the operator was shown it is not opened.
#include "serial/port_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "serial/port_binding.h"
#include "tests/support/fake_bootloader_port.h"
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

// Numbered names: the devices' (ttyUSB12) and the COM names, which are
// stricter: no leading zero, no COM0, at most six digits.
TEST(NumberedNames, TheNumberAfterThePrefix) {
    const struct {
        const char* name;
        const char* prefix;
        std::optional<unsigned long> number;
    } devices[] = {
        {"ttyUSB12", "ttyUSB", 12},
        {"ttyUSB0", "ttyUSB", 0},
        {"ttyS007", "ttyS", 7},
        {"ttyS999999999", "ttyS", 999999999},
        {"ttyS1000000000", "ttyS", std::nullopt},  // ten digits
        {"ttyUSB", "ttyUSB", std::nullopt},
        {"ttyUSB1x", "ttyUSB", std::nullopt},
        {"ttyUSB-1", "ttyUSB", std::nullopt},
        {"xttyUSB1", "ttyUSB", std::nullopt},
        {"ttyACM1", "ttyUSB", std::nullopt},
    };
    for (const auto& c : devices) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NumberAfter(c.name, c.prefix), c.number);
    }
    const struct {
        const char* name;
        unsigned number;
    } coms[] = {
        {"COM1", 1},  {"COM10", 10}, {"COM999999", 999999}, {"COM1000000", 0}, {"COM0", 0},
        {"COM01", 0}, {"COM", 0},    {"com1", 0},           {"COM1 ", 0},      {"\\\\.\\COM12", 0},
    };
    for (const auto& c : coms) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComNumber(c.name), c.number);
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

// A device as a refusal names it: its path, and its node where that differs.
std::string Named(const std::string& path, const std::string& node) {
    return node == path ? path : path + " (" + node + ")";
}

// Two adapters with by-id names: COM1 is the first, COM2 the second, as the
// port list showed them.
struct TwoAdapters {
    TwoAdapters() {
        fake.Add("ttyUSB0");
        fake.Add("ttyUSB1");
        first = fake.AddById(FirstId, "ttyUSB0");
        second = fake.AddById("usb-FTDI_FT232R_USB_UART_B2-if00-port0", "ttyUSB1");
        firstNode = std::filesystem::canonical(first).string();
        secondNode = std::filesystem::canonical(second).string();
        bindings.Remember(ComPorts(lookup));
    }
    void Unplug(const std::string& link, const std::string& node) {
        std::filesystem::remove(link);
        std::filesystem::remove(fake.Node(node));
    }
    // What a run on the name is told, resolving it as the port does.
    std::string Check(const std::string& name) { return bindings.Check(name, DevicePathFor(name, lookup)); }

    static constexpr const char* FirstId = "usb-FTDI_FT232R_USB_UART_A1-if00-port0";
    FakeDeviceTree fake;
    PortLookup lookup{{}, fake.Tree()};
    PortBindings bindings;
    std::string first, second, firstNode, secondNode;
};

std::string Refusal(const std::string& name, const std::string& was, const std::string& now) {
    return name + ": was " + was + " when it was chosen and is now " + now + "; choose the port again";
}

struct MoveCase {
    const char* name;
    std::function<void(TwoAdapters&)> change;                // between the list and the run
    std::function<std::string(const TwoAdapters&)> refusal;  // COM1's refusal; empty: the run goes on
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class PortMovesTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PortMovesTest, ANameOnAnotherDeviceIsRefusedNamingBoth) {
    TwoAdapters adapters;
    const MoveCase& c = GetParam();
    if (c.change) c.change(adapters);
    EXPECT_EQ(adapters.Check("COM1"), c.refusal ? c.refusal(adapters) : "");
}

INSTANTIATE_TEST_SUITE_P(
    , PortMovesTest,
    ::testing::Values(MoveCase{"Unchanged", {}, {}},
                      // COM1 now leads to the second adapter.
                      MoveCase{"FirstUnplugged", [](TwoAdapters& a) { a.Unplug(a.first, "ttyUSB0"); },
                               [](const TwoAdapters& a) {
                                   return Refusal("COM1", Named(a.first, a.firstNode), Named(a.second, a.secondNode));
                               }},
                      // Two adapters of one make share a by-id name: unplugging the one
                      // it named moves the link to the other.
                      MoveCase{"SameByIdNameNowOnTheOtherNode",
                               [](TwoAdapters& a) {
                                   a.Unplug(a.second, "ttyUSB0");
                                   std::filesystem::remove(a.first);
                                   a.fake.AddById(TwoAdapters::FirstId, "ttyUSB1");
                               },
                               [](const TwoAdapters& a) {
                                   return Refusal("COM1", Named(a.first, a.firstNode), Named(a.first, a.secondNode));
                               }},
                      // Nothing left for the name: the port itself says so.
                      MoveCase{"BothUnplugged",
                               [](TwoAdapters& a) {
                                   a.Unplug(a.first, "ttyUSB0");
                                   a.Unplug(a.second, "ttyUSB1");
                               },
                               {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortBindings, ShowingTheListAgainTakesTheNewDevices) {
    TwoAdapters a;
    a.Unplug(a.first, "ttyUSB0");
    ASSERT_NE(a.Check("COM1"), "");
    a.bindings.Remember(ComPorts(a.lookup));
    EXPECT_EQ(a.Check("COM1"), "");
}

// A name the list showed without a device takes the first one it is opened
// on, and holds it from then on.
TEST(PortBindings, ANameShownWithoutDeviceTakesTheOneItIsOpenedOn) {
    TwoAdapters a;
    ASSERT_EQ(ComPorts(a.lookup)[2].device, "");
    const std::string third = a.fake.Add("ttyUSB2");
    const std::string thirdNode = std::filesystem::canonical(third).string();
    EXPECT_EQ(a.Check("COM3"), "");
    std::filesystem::remove(third);
    const std::string fourth = a.fake.Add("ttyUSB3");
    EXPECT_EQ(a.Check("COM3"),
              Refusal("COM3", Named(third, thirdNode), Named(fourth, std::filesystem::canonical(fourth).string())));
}

// A [Ports] entry names its device itself; names the list never showed are
// not watched either.
TEST(PortBindings, NamesTheListDidNotChooseAreNotWatched) {
    TwoAdapters a;
    const PortLookup mapped{{{"COM1", a.first}}, a.fake.Tree()};
    PortBindings bindings;
    bindings.Remember(ComPorts(mapped));
    // The pinned adapter plugged in again with another node number.
    a.Unplug(a.first, "ttyUSB0");
    a.fake.Add("ttyUSB5");
    a.fake.AddById(TwoAdapters::FirstId, "ttyUSB5");
    EXPECT_EQ(bindings.Check("COM1", DevicePathFor("COM1", mapped)), "");
    EXPECT_EQ(bindings.Check("COM9", a.fake.Node("ttyUSB5")), "");
    EXPECT_EQ(bindings.Check("/dev/ttyUSB1", "/dev/ttyUSB1"), "");
}

// A moved name never reaches the port: the run's box tells why instead of
// the port's own words, and the problem is the move, not the port's.
TEST(PortBindings, TheCheckedPortOpensOnlyNamesThatStayed) {
    TwoAdapters a;
    test::FakeBootloaderPort device;
    device.detail = "the port's own words";
    BindingCheckedPort port(device, a.lookup, a.bindings);

    ASSERT_TRUE(port.Open("COM2"));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Problem(), PortProblem::None);
    port.Close();
    EXPECT_EQ(device.closes, 1);

    a.Unplug(a.first, "ttyUSB0");
    EXPECT_FALSE(port.Open("COM1"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(device.opened, std::vector<std::string>{"COM2"});
    EXPECT_EQ(port.FailureDetail(), a.Check("COM1"));
    EXPECT_EQ(port.Problem(), PortProblem::Moved);

    device.failAtOpenStep = 1;
    EXPECT_FALSE(port.Open("COM2"));
    EXPECT_EQ(port.FailureDetail(), "the port's own words");
    EXPECT_EQ(port.Problem(), device.Problem());
    EXPECT_NE(port.Problem(), PortProblem::None);
}

}  // namespace
}  // namespace korvane
