#include "serial/usb_adapter.h"

namespace korvane {

std::optional<UsbAdapter> AdapterOf(const std::string&, const DeviceTree&) { return std::nullopt; }

std::optional<UsbAdapter> AdapterOfPort(const PortDevice& port, const DeviceTree& tree) {
    return AdapterOf(port.name, tree);
}

std::string LatencyTimerFix(const UsbAdapter&) { return {}; }

}  // namespace korvane
