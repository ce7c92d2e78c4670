// Which serial devices are present on a POSIX host, in the order the port
// names take them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvane {

// Whether an on-board port (ttyS*) has a real UART behind it; the kernel
// makes ttyS nodes for every possible port, most of them empty.
bool HasRealUart(const std::string& device);

// Where serial devices are looked for. Tests point it at a tree of their own.
struct DeviceTree {
    std::string dev = "/dev";
    std::string byId = "/dev/serial/by-id";
    std::function<bool(const std::string& device)> hasUart = HasRealUart;
    std::string sysfs = "/sys";  // where the USB adapters behind the devices are described
};

// The serial devices present, best first: USB adapters by their by-id name
// (sorted, so an adapter keeps its place however they were plugged in), then
// ttyUSB* and ttyACM* that have no by-id name, then ttyS* with a UART.
// Numbered names sort by number (ttyUSB2 before ttyUSB10).
std::vector<std::string> PresentSerialDevices(const DeviceTree& tree);

}  // namespace korvane
