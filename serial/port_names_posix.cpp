#include <cstddef>
#include <set>

#include "serial/device_node_posix.h"
#include "serial/port_names.h"

namespace korvane {

namespace {

// The devices present that no map entry names, in their order: these are
// what the names outside the map take.
std::vector<std::string> Unclaimed(const PortLookup& lookup) {
    std::set<std::string> claimed;
    for (const auto& [name, device] : lookup.map) claimed.insert(DeviceNode(device));
    std::vector<std::string> free;
    for (auto& device : PresentSerialDevices(lookup.devices)) {
        if (!claimed.count(DeviceNode(device))) free.push_back(std::move(device));
    }
    return free;
}

// COMn outside the map takes the device whose place among the unclaimed
// ones equals the count of the lower names outside the map.
std::string Assigned(unsigned n, const PortMap& map, const std::vector<std::string>& unclaimed) {
    std::size_t lowerMapped = 0;
    for (const auto& [name, device] : map) {
        const unsigned k = ComNumber(name);
        if (k != 0 && k < n) ++lowerMapped;
    }
    const std::size_t place = n - 1 - lowerMapped;
    return place < unclaimed.size() ? unclaimed[place] : std::string();
}

}  // namespace

std::vector<PortDevice> ComPorts(const PortLookup& lookup, unsigned count) {
    const std::vector<std::string> unclaimed = Unclaimed(lookup);
    std::vector<PortDevice> ports;
    for (unsigned n = 1; n <= count; ++n) {
        PortDevice port{ComName(n), {}, false};
        if (const auto it = lookup.map.find(port.name); it != lookup.map.end()) {
            port.device = it->second;
            port.fromMap = true;
        } else {
            port.device = Assigned(n, lookup.map, unclaimed);
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

std::string DeviceNode(const std::string& devicePath) {
    const std::string node = ResolvedNode(devicePath);
    return node.empty() ? devicePath : node;
}

std::string DevicePathFor(const std::string& portName, const PortLookup& lookup) {
    if (const auto it = lookup.map.find(portName); it != lookup.map.end()) return it->second;
    if (const unsigned n = ComNumber(portName); n != 0) return Assigned(n, lookup.map, Unclaimed(lookup));
    return portName;
}

}  // namespace korvane
