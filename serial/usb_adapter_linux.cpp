// sysfs describes every tty: /sys/class/tty/<name>/device is the driver's
// device for it (for ttyUSB the usb-serial port, which carries ftdi_sio's
// latency_timer; for ttyACM the USB interface), and the USB device with
// idVendor, idProduct, product and serial is one of its parents.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "serial/device_node_posix.h"
#include "serial/usb_adapter.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, without its line end; empty when
// there is none.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

std::optional<unsigned> Milliseconds(const std::string& text) {
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<unsigned>(std::stoul(text));
}

bool Within(const fs::path& path, const fs::path& root) {
    const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

}  // namespace

std::optional<UsbAdapter> AdapterOf(const std::string& device, const DeviceTree& tree) {
    const std::string node = ResolvedNode(device);
    if (node.empty()) return std::nullopt;
    const std::string name = fs::path(node).filename().string();
    std::error_code ec;
    const fs::path root = fs::canonical(tree.sysfs, ec);
    if (ec) return std::nullopt;
    const fs::path port = fs::canonical(root / "class" / "tty" / name / "device", ec);
    if (ec || !Within(port, root)) return std::nullopt;

    fs::path usb = port;
    while (!fs::exists(usb / "idVendor", ec) || !fs::exists(usb / "idProduct", ec)) {
        if (usb == root || !usb.has_relative_path()) return std::nullopt;
        usb = usb.parent_path();
    }
    if (!Within(usb, root)) return std::nullopt;

    UsbAdapter adapter;
    adapter.vendorId = Attribute(usb / "idVendor");
    adapter.productId = Attribute(usb / "idProduct");
    adapter.product = Attribute(usb / "product");
    adapter.serial = Attribute(usb / "serial");
    adapter.latencyMs = Milliseconds(Attribute(port / "latency_timer"));
    // The same file under the name the fix gives it.
    if (adapter.latencyMs)
        adapter.latencyPlace = (fs::path(tree.sysfs) / "bus/usb-serial/devices" / name / "latency_timer").string();
    adapter.node = name;
    return adapter;
}

std::optional<UsbAdapter> AdapterOfPort(const PortDevice& port, const DeviceTree& tree) {
    return AdapterOf(port.device, tree);
}

std::string LatencyTimerFix(const UsbAdapter& adapter) {
    return "echo 1 | sudo tee " + adapter.latencyPlace +
           ", or for every time it is plugged in, the udev rule ACTION==\"add\", SUBSYSTEM==\"usb-serial\", "
           "DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\" in /etc/udev/rules.d/99-ftdi-latency.rules";
}

}  // namespace korvane
