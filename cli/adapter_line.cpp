#include <string>

#include "cli/list_ports.h"

namespace korvane::cli {

// "USB 0403:6001 FT232R USB UART, serial A50285BI, latency timer 16 ms".
std::string AdapterLine(const UsbAdapter& adapter) {
    std::string line = "USB " + AdapterName(adapter);
    if (!adapter.serial.empty()) line += ", serial " + adapter.serial;
    if (adapter.latencyMs) line += ", latency timer " + std::to_string(*adapter.latencyMs) + " ms";
    return line;
}

}  // namespace korvane::cli
