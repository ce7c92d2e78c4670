// The window's port list: its first items are "COM1".."COM6"; each tells, as
// its tool tip, which device the name stands for and the USB adapter behind
// it. Where the system lists its
// serial ports (Windows), the listed ports beyond COM6 follow, each with the
// system's device name as tool tip. Both are looked up again whenever the
// list is opened, so that an adapter plugged in meanwhile shows up.
#pragma once

#include <QComboBox>
#include <functional>
#include <optional>
#include <vector>

#include "serial/port_names.h"
#include "serial/usb_adapter.h"

namespace korvane {

class PortList final : public QComboBox {
    Q_OBJECT

public:
    explicit PortList(QWidget* parent = nullptr);

    // Gives the names and their devices now; called before the list opens.
    std::function<std::vector<PortDevice>()> devices;
    // Gives the ports the system lists now; empty where it keeps no list.
    std::function<std::vector<PortDevice>()> listedPorts;
    // Gives the USB adapter behind a port, for its tool tip; may be empty.
    std::function<std::optional<UsbAdapter>(const PortDevice&)> adapterOf;

    // Puts the devices on the items, "(yok)" where a name has none present,
    // and the listed ports beyond COM6 after COM1..COM6.
    void showDevices();
    void showPopup() override;

    // Selects the item named `port`, without calling a handler. A port
    // beyond COM6 that is not listed now stays the choice: it gets an item
    // of its own, shown as having no device, for as long as it is chosen.
    void choose(const QString& port);

private:
    void showListedPorts();
    void showCurrentDevice();
    std::optional<UsbAdapter> adapterFor(const PortDevice& port) const;
};

// What an item's tool tip says for a name and its device: the device, and
// on a second line the USB adapter behind it with its latency timer, where
// known.
QString DeviceTip(const PortDevice& port, const std::optional<UsbAdapter>& adapter = std::nullopt);

}  // namespace korvane
