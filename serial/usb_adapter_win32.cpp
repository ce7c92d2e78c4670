#include "serial/usb_adapter.h"

namespace korvane {

std::optional<UsbAdapter> AdapterOf(const std::string&, const DeviceTree&) { return std::nullopt; }

std::string LatencyTimerFix(const UsbAdapter&) { return {}; }

}  // namespace korvane
