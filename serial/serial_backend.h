// The serial port of the platform the program was built for.
#pragma once

#include <memory>

#include "serial/port_names.h"
#include "serial/serial_port.h"

namespace korvane {

std::unique_ptr<SerialPort> CreateSystemSerialPort(PortLookup lookup = {});

}  // namespace korvane
