// Where a device path leads on POSIX hosts: a by-id link and the ttyUSB
// node it names are one device.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace korvane {

// The node a path finally names, every link followed; empty when it leads
// nowhere.
inline std::string ResolvedNode(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path node = std::filesystem::canonical(path, ec);
    return ec ? std::string() : node.string();
}

}  // namespace korvane
