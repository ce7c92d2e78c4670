#include <linux/serial.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "serial/device_node_posix.h"
#include "serial/port_names.h"
#include "serial/serial_devices.h"
#include "serial/sysfs_char_device.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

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

}  // namespace

// The kernel tells the UART type in sysfs, found by the node's device
// number, without opening the port: opening it would raise DTR and RTS and
// could reset a board on it. So the driver is never asked (TIOCGSERIAL would
// need the port open): where sysfs tells nothing, the port counts as having
// no UART and can still be named under [Ports].
bool HasRealUart(const std::string& device) {
    struct stat node {};
    if (::stat(device.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return false;
    std::ifstream typeFile(SysfsCharDevice(node.st_rdev) + "/type");
    int type = PORT_UNKNOWN;
    return typeFile >> type && type != PORT_UNKNOWN;
}

std::vector<std::string> PresentSerialDevices(const DeviceTree& tree) {
    std::vector<std::string> devices;
    std::set<std::string> taken;  // the nodes listed so far
    const auto add = [&](const std::string& path) {
        const std::string node = ResolvedNode(path);
        if (node.empty() || !taken.insert(node).second) return;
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
