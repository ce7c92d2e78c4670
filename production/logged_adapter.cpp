#include "production/logged_adapter.h"

#include <optional>

#include "common/shown_text.h"
#include "serial/usb_adapter.h"

namespace korvane::production {

std::string LoggedAdapter(const std::string& device, const DeviceTree& tree) {
    if (device.empty()) return {};
    // Both are the adapter's own strings: escaped, so that the log shows them
    // and a terminal that shows the log obeys none of them.
    if (const std::optional<UsbAdapter> adapter = AdapterOf(device, tree); adapter && !adapter->serial.empty())
        return ShownEscaped(adapter->serial);
    return ShownEscaped(ByIdName(device, tree));
}

}  // namespace korvane::production
