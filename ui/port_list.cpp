#include "ui/port_list.h"

#include <QFile>
#include <QSignalBlocker>
#include <algorithm>
#include <filesystem>
#include <string>

#include "ui/form_texts.h"

namespace korvane {

namespace {

// The list's first items are COM1..COM<ComPortCount>; the rest are listed
// ports beyond them.
constexpr int FixedItems = static_cast<int>(ComPortCount);

bool BeyondFixedItems(const std::string& name) { return ComNumber(name) > ComPortCount; }

}  // namespace

QString DeviceTip(const PortDevice& port, const std::optional<UsbAdapter>& adapter) {
    const QString none = QString::fromUtf8(form_texts::NoDevice);
    if (port.device.empty()) return none;
    const QString device = QFile::decodeName(port.device.c_str());
    // A [Ports] entry keeps its name even while its device is unplugged.
    std::error_code ec;
    if (port.fromMap && !std::filesystem::exists(port.device, ec)) return device + ' ' + none;
    if (!adapter) return device;
    QString tip = device + '\n' + QString::fromStdString(AdapterName(*adapter));
    if (adapter->latencyMs) tip += ", " + QString::fromUtf8(form_texts::LatencyTimer).arg(*adapter->latencyMs);
    return tip;
}

PortList::PortList(QWidget* parent) : QComboBox(parent) {
    // The closed list tells the chosen name's device too.
    connect(this, &QComboBox::currentIndexChanged, this, &PortList::showCurrentDevice);
}

void PortList::showDevices() {
    if (devices) {
        for (const PortDevice& port : devices()) {
            const int item = findText(QString::fromStdString(port.name), Qt::MatchExactly);
            if (item >= 0 && item < FixedItems) setItemData(item, DeviceTip(port, adapterFor(port)), Qt::ToolTipRole);
        }
    }
    showListedPorts();
    showCurrentDevice();
}

void PortList::showPopup() {
    showDevices();
    QComboBox::showPopup();
}

void PortList::choose(const QString& port) {
    int item = findText(port, Qt::MatchExactly);
    if (item < 0 && BeyondFixedItems(port.toStdString())) {
        const QSignalBlocker quiet(this);
        addItem(port);
        item = count() - 1;
        setItemData(item, QString::fromUtf8(form_texts::NoDevice), Qt::ToolTipRole);
    }
    setCurrentIndex(item);
    // In its place among the listed ports.
    if (item >= FixedItems) showListedPorts();
    showCurrentDevice();
}

// Rebuilds the items after COM1..COM6 from the system's list, by number and
// each once; the chosen item stays, unlisted or not, and stays chosen.
void PortList::showListedPorts() {
    if (!listedPorts) return;
    const QString chosen = currentText();
    std::vector<PortDevice> beyond;
    const auto listed = [&beyond](const std::string& name) {
        return std::any_of(beyond.begin(), beyond.end(), [&](const PortDevice& p) { return p.name == name; });
    };
    for (PortDevice& port : listedPorts()) {
        if (BeyondFixedItems(port.name) && !listed(port.name)) beyond.push_back(std::move(port));
    }
    if (currentIndex() >= FixedItems && !listed(chosen.toStdString())) {
        beyond.push_back(PortDevice{chosen.toStdString(), {}, false});
    }
    std::stable_sort(beyond.begin(), beyond.end(),
                     [](const PortDevice& a, const PortDevice& b) { return ComNumber(a.name) < ComNumber(b.name); });

    // Rebuilding is no choice: the chosen name is selected again.
    const QSignalBlocker quiet(this);
    while (count() > FixedItems) removeItem(count() - 1);
    for (const PortDevice& port : beyond) {
        addItem(QString::fromStdString(port.name));
        setItemData(count() - 1, DeviceTip(port, adapterFor(port)), Qt::ToolTipRole);
    }
    setCurrentIndex(findText(chosen, Qt::MatchExactly));
}

std::optional<UsbAdapter> PortList::adapterFor(const PortDevice& port) const {
    if (!adapterOf || port.device.empty()) return std::nullopt;
    return adapterOf(port);
}

void PortList::showCurrentDevice() {
    setToolTip(currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString() : QString());
}

}  // namespace korvane
