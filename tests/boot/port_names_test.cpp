#include <gtest/gtest.h>

#include <string>

#include "port_names.h"

namespace korvane {
namespace {

struct PathCase {
    std::string name;
    PortMap map;
    std::string device;
};

TEST(DevicePathFor, MapWinsElseComNumbersCountFromTtyS0) {
    const PortMap usb{{"COM1", "/dev/ttyUSB0"}, {"pic", "/dev/ttyACM0"}};
    const PathCase cases[] = {
        {"COM1", {}, "/dev/ttyS0"},
        {"COM6", {}, "/dev/ttyS5"},
        {"COM10", {}, "/dev/ttyS9"},
        {"COM1", usb, "/dev/ttyUSB0"},
        {"COM2", usb, "/dev/ttyS1"},
        {"pic", usb, "/dev/ttyACM0"},
        // Not a COM number: used as it stands.
        {"COM0", {}, "COM0"},
        {"COM", {}, "COM"},
        {"COM01", {}, "COM01"},
        {"COM1x", {}, "COM1x"},
        {"com1", {}, "com1"},
        {"COM99999999999", {}, "COM99999999999"},
        {"/dev/ttyUSB0", {}, "/dev/ttyUSB0"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DevicePathFor(c.name, c.map), c.device);
    }
}

}  // namespace
}  // namespace korvane
