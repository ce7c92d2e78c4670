#include "list_ports.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "port_problem_posix.h"

namespace korvane::cli {

namespace {

bool IsSerialName(const std::string& name) {
    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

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

void ListPorts(const PortMap& map, std::FILE* out) {
    std::vector<std::string> devices;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec))
        if (IsSerialName(entry.path().filename().string())) devices.push_back(entry.path().string());
    std::sort(devices.begin(), devices.end());

    std::fprintf(out, "Serial devices:\n");
    if (devices.empty()) std::fprintf(out, "  (none)\n");
    for (const auto& d : devices) std::fprintf(out, "  %-16s %s\n", d.c_str(), AccessNote(d).c_str());

    std::fprintf(out, "Ports:\n");
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "COM" + std::to_string(n);
        const std::string device = DevicePathFor(name, map);
        const bool exists = std::filesystem::exists(device, ec);
        std::fprintf(out, "  %s -> %s%s%s\n", name.c_str(), device.c_str(), map.count(name) ? " [Ports]" : "",
                     exists ? "" : " (missing)");
    }
}

}  // namespace korvane::cli
