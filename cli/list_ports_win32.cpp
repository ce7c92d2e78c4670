// --list-ports on Windows: a COM name is the system's own port there, so
// there is no map to show, only the ports the system lists as present
// (serial/system_ports.h), each with the system's device name for it and
// whether a run could open it now, and the USB adapter behind it.
#include <optional>
#include <vector>

#include "cli/console.h"
#include "cli/list_ports.h"
#include "serial/port_access.h"
#include "serial/system_ports.h"
#include "serial/usb_adapter.h"

namespace korvane::cli {

void ListPorts(const PortLookup& lookup, std::FILE* out) {
    const std::vector<PortDevice> ports = SystemListedPorts();
    Print(out, "Serial ports Windows lists as present:\n");
    if (ports.empty()) Print(out, "  (none)\n");
    for (const PortDevice& port : ports) {
        Print(out, "  %-6s %s  %s\n", port.name.c_str(), port.device.c_str(), AccessNote(port.name).c_str());
        if (const std::optional<UsbAdapter> adapter = AdapterOfPort(port, lookup.devices))
            Print(out, "    %s\n", AdapterLine(*adapter).c_str());
    }
}

}  // namespace korvane::cli
