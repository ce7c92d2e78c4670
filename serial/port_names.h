// Which device a port name stands for.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/com_number.h"
#include "serial/serial_devices.h"

namespace korvane {

// Port name -> device, e.g. "COM1" -> "/dev/ttyUSB0" (the [Ports] section of
// korvane.ini on POSIX hosts).
using PortMap = std::map<std::string, std::string>;

// How port names find their devices: the map first, then, on POSIX hosts,
// the serial devices present in `devices`.
struct PortLookup {
    PortLookup(PortMap portMap = {}, DeviceTree deviceTree = {})
        : map(std::move(portMap)), devices(std::move(deviceTree)) {}
    PortMap map;
    DeviceTree devices;
};

// A port name and the device it stands for now.
struct PortDevice {
    std::string name;      // "COM1"
    std::string device;    // empty when nothing present is left for the name
    bool fromMap = false;  // the map names the device
};

// NumberAfter and ComNumber: common/com_number.h.
std::string ComName(unsigned n);

// The names the window offers.
inline constexpr unsigned ComPortCount = 6;

// COM1..COM<count> and their devices. A name in the map keeps its device;
// the others take, in order, the devices present that the map does not
// already name. On Windows every name is its own device and the map is
// not used.
std::vector<PortDevice> ComPorts(const PortLookup& lookup, unsigned count = ComPortCount);

// The device for any port name: COMn as ComPorts gives it (empty when none
// is present for it), any other name as it stands. On Windows the name
// itself, under \\.\ where Windows needs that (above COM9, other devices).
std::string DevicePathFor(const std::string& portName, const PortLookup& lookup);

// The node a device path finally names, so that a by-id link and its ttyUSB
// node count as one device; the path itself when it leads nowhere, and on
// Windows, where a device name is no link.
std::string DeviceNode(const std::string& devicePath);

}  // namespace korvane
