#include "serial/system_ports.h"

namespace korvane {

// The devices present are found under /dev instead (serial_devices.h).
std::vector<PortDevice> SystemListedPorts() { return {}; }

}  // namespace korvane
