// Windows lists its serial ports itself (serial/system_ports.h).
#include "serial/serial_devices.h"
#include "serial/system_ports.h"

namespace korvane {

// Windows has no nodes for ports that aren't there.
bool HasRealUart(const std::string&) { return false; }

// The COM names present, COM2 before COM10; the tree is a POSIX matter.
std::vector<std::string> PresentSerialDevices(const DeviceTree&) {
    std::vector<std::string> names;
    for (const PortDevice& port : SystemListedPorts()) names.push_back(port.name);
    return names;
}

}  // namespace korvane
