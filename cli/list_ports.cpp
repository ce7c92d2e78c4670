#include "cli/list_ports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "boot/port_problem_posix.h"

namespace korvane::cli {

namespace {

// Whether we may open the device, and if not, why and what usually helps,
// in the words a run would use.
std::string AccessNote(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return "ok";
    }
    const int error = errno;
    return PortProblemWords(path, ProblemOfOpenError(error), error);
}

}  // namespace

void ListPorts(const PortLookup& lookup, std::FILE* out) {
    const std::vector<std::string> devices = PresentSerialDevices(lookup.devices);
    std::fprintf(out, "Serial devices, in the order COM names take them:\n");
    if (devices.empty()) std::fprintf(out, "  (none)\n");
    for (const auto& d : devices) std::fprintf(out, "  %-16s %s\n", d.c_str(), AccessNote(d).c_str());

    std::fprintf(out, "Ports:\n");
    std::error_code ec;
    for (const PortDevice& port : ComPorts(lookup)) {
        if (port.device.empty()) {
            std::fprintf(out, "  %s -> (none)\n", port.name.c_str());
            continue;
        }
        const bool exists = std::filesystem::exists(port.device, ec);
        std::fprintf(out, "  %s -> %s%s%s\n", port.name.c_str(), port.device.c_str(), port.fromMap ? " [Ports]" : "",
                     exists ? "" : " (missing)");
    }
}

}  // namespace korvane::cli
