#include <filesystem>
#include <system_error>

#include "production/logged_adapter.h"
#include "serial/port_names.h"

namespace korvane::production {

std::string ByIdName(const std::string& device, const DeviceTree& tree) {
    const std::string node = DeviceNode(device);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tree.byId, ec)) {
        if (DeviceNode(entry.path().string()) == node) return entry.path().filename().string();
    }
    return {};
}

}  // namespace korvane::production
