// Which device a port name stands for.
#pragma once

#include <map>
#include <string>

namespace korvane {

// Port name -> device, e.g. "COM1" -> "/dev/ttyUSB0" (the [Ports] section of
// korvane.ini on POSIX hosts).
using PortMap = std::map<std::string, std::string>;

// The map wins; otherwise on POSIX COMn is /dev/ttyS(n-1); any other name,
// and every name on Windows, is used as it stands.
std::string DevicePathFor(const std::string& portName, const PortMap& map);

}  // namespace korvane
