// A /dev of a test's own: device nodes are plain files, /dev/serial/by-id
// holds relative links as udev makes them, and the UART probe answers from a
// list, so the order of the serial devices can be tried without hardware.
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

    DeviceTree Tree() const {
        return {Dev(), ById(), [uarts = uarts_](const std::string& device) { return uarts->count(device) != 0; }};
    }

private:
    TempDir dir_;
    std::shared_ptr<std::set<std::string>> uarts_ = std::make_shared<std::set<std::string>>();
};

}  // namespace korvane::test
