#include "cli/list_ports.h"

#include <optional>
#include <vector>

#include "cli/console.h"
#include "common/shown_text.h"
#include "serial/port_access.h"
#include "serial/usb_adapter.h"

namespace korvane::cli {

void ListPorts(const PortLookup& lookup, std::FILE* out) {
    const std::vector<std::string> devices = PresentSerialDevices(lookup.devices);
    Print(out, "Serial devices, in the order COM names take them:\n");
    if (devices.empty()) Print(out, "  (none)\n");
    for (const auto& d : devices) {
        Print(out, "  %-16s %s\n", ShownEscaped(d).c_str(), AccessNote(d).c_str());
        if (const std::optional<UsbAdapter> adapter = AdapterOf(d, lookup.devices))
            Print(out, "    %s\n", ShownEscaped(AdapterLine(*adapter)).c_str());
    }

    Print(out, "Ports:\n");
    for (const PortDevice& port : ComPorts(lookup)) {
        if (port.device.empty()) {
            Print(out, "  %s -> (none)\n", port.name.c_str());
            continue;
        }
        const bool exists = DeviceThere(port.device, devices);
        Print(out, "  %s -> %s%s%s\n", port.name.c_str(), port.device.c_str(), port.fromMap ? " [Ports]" : "",
              exists ? "" : " (missing)");
    }
}

}  // namespace korvane::cli
