// --list-ports: the serial devices present, the USB adapter behind each
// where the system describes one, and what COM1..COM6 map to.
#pragma once

#include <cstdio>
#include <string>

#include "serial/port_names.h"
#include "serial/usb_adapter.h"

namespace korvane::cli {

void ListPorts(const PortLookup& lookup, std::FILE* out);

// What the listing says of an adapter: its USB identity and name, its
// serial number and its latency timer where known.
std::string AdapterLine(const UsbAdapter& adapter);

}  // namespace korvane::cli
