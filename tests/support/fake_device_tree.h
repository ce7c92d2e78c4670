// A /dev of a test's own: device nodes are plain files, /dev/serial/by-id
// holds relative links as udev makes them, and the UART probe answers from a
// list, so the order of the serial devices can be tried without hardware.
// Beside it a /sys that describes the USB adapters behind the nodes.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "serial/serial_devices.h"
#include "tests/support/temp_dir.h"

namespace korvane::test {

class FakeDeviceTree {
public:
    FakeDeviceTree() { std::filesystem::create_directories(ById()); }

    std::string Dev() const { return (dir_.Path() / "dev").string(); }
    std::string ById() const { return (dir_.Path() / "dev" / "serial" / "by-id").string(); }
    std::string Node(const std::string& name) const { return Dev() + "/" + name; }
    std::string Link(const std::string& idName) const { return ById() + "/" + idName; }

    // A node in dev; returns its path.
    std::string Add(const std::string& name) {
        std::ofstream(Node(name), std::ios::binary);
        return Node(name);
    }
    // An on-board port whose driver reports a real UART.
    std::string AddUart(const std::string& name) {
        uarts_->insert(Node(name));
        return Add(name);
    }
    // by-id/<idName> -> ../../<node>, as udev links an adapter; returns the link.
    std::string AddById(const std::string& idName, const std::string& node) {
        std::filesystem::create_symlink("../../" + node, Link(idName));
        return Link(idName);
    }
    // A link to a node anywhere, such as a pseudo-terminal standing in for an adapter.
    std::string AddByIdTo(const std::string& idName, const std::string& target) {
        std::filesystem::create_symlink(target, Link(idName));
        return Link(idName);
    }

    // A USB adapter in the fake sysfs for the node `name`, laid out as the
    // kernel lays out a usb-serial port: the USB device (idVendor,
    // idProduct, product, serial) above the interface above the port, which
    // holds the latency timer when `latency` is not empty, and
    // class/tty/<name>/device leading to the port.
    void AddUsbAdapter(const std::string& name, const std::string& vendor, const std::string& product,
                       const std::string& productName, const std::string& serial, const std::string& latency) {
        namespace fs = std::filesystem;
        const std::string bus = "1-" + std::to_string(++usbPorts_);
        const fs::path usb = fs::path(Sysfs()) / "devices/pci0000:00/0000:00:14.0/usb1" / bus;
        const fs::path port = usb / (bus + ":1.0") / name;
        fs::create_directories(port);
        WriteAttribute(usb / "idVendor", vendor);
        WriteAttribute(usb / "idProduct", product);
        if (!productName.empty()) WriteAttribute(usb / "product", productName);
        if (!serial.empty()) WriteAttribute(usb / "serial", serial);
        if (!latency.empty()) WriteAttribute(port / "latency_timer", latency);
        const fs::path tty = fs::path(Sysfs()) / "class/tty" / name;
        fs::create_directories(tty);
        fs::create_symlink(fs::relative(port, tty), tty / "device");
    }
    // A tty that is no USB adapter (an on-board UART).
    void AddPlatformTty(const std::string& name) {
        namespace fs = std::filesystem;
        const fs::path port = fs::path(Sysfs()) / "devices/platform/serial8250" / name;
        fs::create_directories(port);
        const fs::path tty = fs::path(Sysfs()) / "class/tty" / name;
        fs::create_directories(tty);
        fs::create_symlink(fs::relative(port, tty), tty / "device");
    }
    std::string Sysfs() const { return (dir_.Path() / "sys").string(); }

    DeviceTree Tree() const {
        return {Dev(), ById(), [uarts = uarts_](const std::string& device) { return uarts->count(device) != 0; },
                Sysfs()};
    }

private:
    // A sysfs attribute as the kernel shows it, with its line end.
    static void WriteAttribute(const std::filesystem::path& file, const std::string& value) {
        std::ofstream(file, std::ios::binary) << value << '\n';
    }

    TempDir dir_;
    int usbPorts_ = 0;
    std::shared_ptr<std::set<std::string>> uarts_ = std::make_shared<std::set<std::string>>();
};

}  // namespace korvane::test
