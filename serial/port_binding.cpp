#include "serial/port_binding.h"

namespace korvane {

namespace {

// "/dev/serial/by-id/usb-X (/dev/ttyUSB0)", or the node alone.
std::string Described(const DeviceIdentity& device) {
    if (device.node == device.path) return device.path;
    return device.path + " (" + device.node + ")";
}

}  // namespace

DeviceIdentity IdentityOf(const std::string& path) {
    if (path.empty()) return {};
    return {path, DeviceNode(path)};
}

void PortBindings::Remember(const std::vector<PortDevice>& ports) {
    for (const PortDevice& port : ports) {
        if (port.fromMap)
            shown_.erase(port.name);
        else
            shown_[port.name] = IdentityOf(port.device);
    }
}

std::string PortBindings::Check(const std::string& name, const std::string& devicePath) {
    const auto shown = shown_.find(name);
    if (shown == shown_.end() || devicePath.empty()) return {};
    const DeviceIdentity now = IdentityOf(devicePath);
    if (shown->second.path.empty()) {
        shown->second = now;
        return {};
    }
    if (shown->second == now) return {};
    return name + ": was " + Described(shown->second) + " when it was chosen and is now " + Described(now) +
           "; choose the port again";
}

bool BindingCheckedPort::Open(const std::string& portName) {
    moved_ = bindings_.Check(portName, DevicePathFor(portName, lookup_));
    if (!moved_.empty()) return false;
    return port_.Open(portName);
}

}  // namespace korvane
