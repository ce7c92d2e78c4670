#include "boot/serial_devices.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace korvane {

namespace {

namespace fs = std::filesystem;

// "ttyUSB12" after "ttyUSB" gives 12; any other name nothing.
std::optional<unsigned long> NumberAfter(const std::string& name, std::string_view prefix) {
    constexpr std::size_t MaxDigits = 9;
    if (name.size() <= prefix.size() || name.size() > prefix.size() + MaxDigits || name.rfind(prefix, 0) != 0)
        return std::nullopt;
    unsigned long n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return n;
}

// The entries of dir named prefix<number>, by number.
std::vector<std::string> Numbered(const fs::path& dir, std::string_view prefix) {
    std::vector<std::pair<unsigned long, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (const auto n = NumberAfter(entry.path().filename().string(), prefix))
            found.emplace_back(*n, entry.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [n, path] : found) paths.push_back(std::move(path));
    return paths;
}

// The node a path finally names; empty when it leads nowhere.
std::string Target(const std::string& path) {
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    return ec ? std::string() : target.string();
}

}  // namespace

// The kernel tells the UART type in sysfs, found by the node's device
// number, without opening the port: opening it would raise DTR and RTS and
// could reset a board on it. Without sysfs the driver is asked, as
// TIOCGSERIAL gives the same type.
bool HasRealUart(const std::string& device) {
    struct stat node {};
    if (::stat(device.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return false;
    std::ifstream typeFile("/sys/dev/char/" + std::to_string(major(node.st_rdev)) + ":" +
                           std::to_string(minor(node.st_rdev)) + "/type");
    int type = PORT_UNKNOWN;
    if (typeFile >> type) return type != PORT_UNKNOWN;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct info{};
    const bool real = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return real;
}

std::vector<std::string> PresentSerialDevices(const DeviceTree& tree) {
    std::vector<std::string> devices;
    std::set<std::string> taken;  // the nodes listed so far
    const auto add = [&](const std::string& path) {
        const std::string target = Target(path);
        if (target.empty() || !taken.insert(target).second) return;
        devices.push_back(path);
    };

    std::vector<std::string> byId;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tree.byId, ec)) byId.push_back(entry.path().string());
    std::sort(byId.begin(), byId.end());
    for (const auto& path : byId) add(path);

    for (const char* prefix : {"ttyUSB", "ttyACM"}) {
        for (const auto& path : Numbered(tree.dev, prefix)) add(path);
    }
    for (const auto& path : Numbered(tree.dev, "ttyS")) {
        if (tree.hasUart && tree.hasUart(path)) add(path);
    }
    return devices;
}

}  // namespace korvane
