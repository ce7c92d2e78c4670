// The window's port list: its items stay "COM1".."COM6"; each tells, as its
// tool tip, which device the name stands for, looked up again whenever the
// list is opened so that an adapter plugged in meanwhile shows up.
#pragma once

#include <QComboBox>
#include <functional>
#include <vector>

#include "serial/port_names.h"

namespace korvane {

class PortList final : public QComboBox {
    Q_OBJECT

public:
    explicit PortList(QWidget* parent = nullptr);

    // Gives the names and their devices now; called before the list opens.
    std::function<std::vector<PortDevice>()> Devices;

    // Puts the devices on the items, "(yok)" where a name has none present.
    void showDevices();
    void showPopup() override;

private:
    void showCurrentDevice();
};

// What an item's tool tip says for a name and its device.
QString DeviceTip(const PortDevice& port);

}  // namespace korvane
