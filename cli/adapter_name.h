// The USB adapter behind a serial device, for the log: its by-id name
// (which carries the maker, the product and the serial number), where the
// system has one.
#pragma once

#include <string>

#include "serial/serial_devices.h"

namespace korvane::cli {

// Empty when the device has no by-id name (a pseudo-terminal, an on-board
// port) or on Windows.
std::string AdapterName(const std::string& device, const DeviceTree& tree = {});

}  // namespace korvane::cli
