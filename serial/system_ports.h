// The serial ports the system itself lists as present.
#pragma once

#include <vector>

#include "serial/port_names.h"

namespace korvane {

// Each port the system lists, as its name and the system's device name for
// it: on Windows the entries of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, e.g.
// "COM12" for "\Device\VCP0", in the order of their numbers (COM2 before
// COM10). POSIX hosts keep no such list: empty there.
std::vector<PortDevice> SystemListedPorts();

}  // namespace korvane
