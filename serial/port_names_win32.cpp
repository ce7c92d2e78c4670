#include "serial/port_names.h"

namespace korvane {

namespace {

constexpr const char* DeviceNamespace = "\\\\.\\";

}  // namespace

// Windows knows its serial ports by name: the [Ports] map has no part here.
std::vector<PortDevice> ComPorts(const PortLookup&, unsigned count) {
    std::vector<PortDevice> ports;
    for (unsigned n = 1; n <= count; ++n) ports.push_back(PortDevice{ComName(n), DevicePathFor(ComName(n), {}), false});
    return ports;
}

// COM1 to COM9 also live in the old DOS name space and open as they are;
// COM10 and above, and every other device name, open only under \\.\ .
std::string DevicePathFor(const std::string& portName, const PortLookup&) {
    const unsigned n = ComNumber(portName);
    if ((n >= 1 && n <= 9) || portName.rfind("\\\\", 0) == 0 || portName.empty()) return portName;
    return DeviceNamespace + portName;
}

std::string DeviceNode(const std::string& devicePath) { return devicePath; }

}  // namespace korvane
