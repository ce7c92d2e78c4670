#include "ui/port_list.h"

#include <QFile>
#include <filesystem>

#include "ui/form_texts.h"

namespace korvane {

QString DeviceTip(const PortDevice& port) {
    const QString none = QString::fromUtf8(form_texts::NoDevice);
    if (port.device.empty()) return none;
    const QString device = QFile::decodeName(port.device.c_str());
    // A [Ports] entry keeps its name even while its device is unplugged.
    std::error_code ec;
    if (port.fromMap && !std::filesystem::exists(port.device, ec)) return device + ' ' + none;
    return device;
}

PortList::PortList(QWidget* parent) : QComboBox(parent) {
    // The closed list tells the chosen name's device too.
    connect(this, &QComboBox::currentIndexChanged, this, &PortList::showCurrentDevice);
}

void PortList::showDevices() {
    if (!Devices) return;
    for (const PortDevice& port : Devices()) {
        const int item = findText(QString::fromStdString(port.name), Qt::MatchExactly);
        if (item >= 0) setItemData(item, DeviceTip(port), Qt::ToolTipRole);
    }
    showCurrentDevice();
}

void PortList::showPopup() {
    showDevices();
    QComboBox::showPopup();
}

void PortList::showCurrentDevice() {
    setToolTip(currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString() : QString());
}

}  // namespace korvane
