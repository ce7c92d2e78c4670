// The USB adapter's latency warning (production/adapter_latency_warning.h)
// on a terminal: a line of its own on a stream, escaped.
#pragma once

#include <cstdio>
#include <memory>

#include "serial/port_names.h"
#include "serial/serial_port.h"

namespace korvane::cli {

// `port`, watched, with the warning printed as a line on err.
std::unique_ptr<SerialPort> WithAdapterLatencyWarning(std::unique_ptr<SerialPort> port, const PortLookup& lookup,
                                                      std::FILE* err);

}  // namespace korvane::cli
