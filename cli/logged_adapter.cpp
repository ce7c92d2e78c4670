#include "cli/logged_adapter.h"

#include <optional>

#include "serial/usb_adapter.h"

namespace korvane::cli {

std::string LoggedAdapter(const std::string& device, const DeviceTree& tree) {
    if (device.empty()) return {};
    if (const std::optional<UsbAdapter> adapter = AdapterOf(device, tree); adapter && !adapter->serial.empty())
        return adapter->serial;
    return ByIdName(device, tree);
}

}  // namespace korvane::cli
