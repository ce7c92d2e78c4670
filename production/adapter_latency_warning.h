// The warning about a USB adapter whose latency timer slows the run down.
// Every record waits for its answer, and an FTDI adapter holds that answer
// until its timer runs out: at the default 16 ms a run takes four to five
// times as long as the bytes need. On Linux the port asks the driver for its
// low-latency mode when it opens, which brings the timer to 1 ms; the timer
// is read after that, so only an adapter still slow is warned of.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "serial/port_names.h"
#include "serial/serial_port.h"
#include "serial/usb_adapter.h"

namespace korvane::production {

// The warning line for a run that sent `records` write frames through an
// adapter whose timer is above 1 ms: the time lost, about records × (timer
// − 1) ms, and the fix. Absent when the timer is 1 ms or less or unknown.
std::optional<std::string> AdapterLatencyWarning(const UsbAdapter& adapter, long records);

using WarningSink = std::function<void(const std::string&)>;

// `port`, watched: once open it reads the adapter's timer, counts the write
// frames, and when the port closes hands the warning to warn, once a run.
std::unique_ptr<SerialPort> WithAdapterLatencyWarning(std::unique_ptr<SerialPort> port, const PortLookup& lookup,
                                                      WarningSink warn);

}  // namespace korvane::production
