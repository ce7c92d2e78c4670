// --list-ports: the serial devices present and what COM1..COM6 map to.
#pragma once

#include <cstdio>
#include <string>

#include "serial/port_names.h"

namespace korvane::cli {

void ListPorts(const PortLookup& lookup, std::FILE* out);

}  // namespace korvane::cli
