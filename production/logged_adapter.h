// The USB adapter behind a serial device, as the log names it: the USB
// serial number where the adapter has one, else its by-id name (which
// carries the maker, the product and often the serial number).
#pragma once

#include <string>

#include "serial/serial_devices.h"

namespace korvane::production {

// Empty when neither is known (a pseudo-terminal, an on-board port).
std::string LoggedAdapter(const std::string& device, const DeviceTree& tree = {});

// The device's by-id name; empty where there is none (always on Windows).
std::string ByIdName(const std::string& device, const DeviceTree& tree);

}  // namespace korvane::production
