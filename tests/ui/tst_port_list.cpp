// The port list keeps its names COM1..COM6 and tells, as each item's tool
// tip, which device the name stands for; opening it looks again. A run goes
// only to the device the list showed for its name.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "loader/run_texts.h"
#include "serial/serial_backend.h"
#include "tests/support/fake_device_tree.h"
#include "tests/ui/window_fixture.h"
#include "ui/form_texts.h"

using namespace korvane;
using namespace korvane::test;

namespace {

QStringList ItemTexts(const QComboBox& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.itemText(i);
    return texts;
}

QStringList ToolTips(const QComboBox& list) {
    QStringList tips;
    for (int i = 0; i < list.count(); ++i) tips << list.itemData(i, Qt::ToolTipRole).toString();
    return tips;
}

WindowServices WithDevices(const test::FakeDeviceTree& fake) {
    WindowServices services;
    services.devices = fake.Tree();
    return services;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

QStringList Qs(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts) list << Q(text);
    return list;
}

// A bootloader port that notes which device each port name led to when the
// run opened it, resolved as the system's port resolves it.
class DeviceNotingPort final : public FakeBootloaderPort {
public:
    DeviceNotingPort(PortLookup lookup, std::vector<std::string>* log)
        : FakeBootloaderPort(log), lookup_(std::move(lookup)) {}
    bool Open(const std::string& portName) override {
        openedDevices.push_back(DevicePathFor(portName, lookup_));
        return FakeBootloaderPort::Open(portName);
    }
    std::vector<std::string> openedDevices;

private:
    PortLookup lookup_;
};

// What happens to the adapters between the window's start and F4.
enum class AdapterChange { None, FirstUnplugged, FirstUnpluggedListReopened };

}  // namespace

Q_DECLARE_METATYPE(AdapterChange)

class PortListTips : public QObject {
    Q_OBJECT

private slots:
    void eachNameShowsItsDevice() {
        test::FakeDeviceTree fake;
        fake.Add("ttyUSB0");
        fake.AddUart("ttyS0");
        fake.Add("ttyS1");  // no UART behind it
        const std::string adapter = fake.AddById("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
        WindowFixture fixture;
        fixture.Write("korvane.ini", "[Setup]\r\nPort=COM2\r\n[Ports]\r\nCOM3=/nonexistent/ttyUSB9\r\n");

        MainWindow& window = fixture.Open(std::nullopt, WithDevices(fake));

        const QString none = Text(form_texts::NoDevice);
        QCOMPARE(ItemTexts(*fixture.PortList()), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
        QCOMPARE(ToolTips(*fixture.PortList()),
                 QStringList({Q(adapter), Q(fake.Node("ttyS0")), "/nonexistent/ttyUSB9 " + none, none, none, none}));
        // The saved name keeps its meaning as a name; the closed list tells its device.
        QCOMPARE(fixture.PortList()->currentText(), QStringLiteral("COM2"));
        QCOMPARE(window.settings().setup.port, std::string("COM2"));
        QCOMPARE(fixture.PortList()->toolTip(), Q(fake.Node("ttyS0")));
    }

    // The adapter's USB identity and name under the device, and its latency
    // timer where the driver has one; an on-board port tells its device only.
    void tipsNameTheAdapterAndItsLatencyTimer() {
        test::FakeDeviceTree fake;
        fake.Add("ttyUSB0");
        fake.Add("ttyUSB1");
        fake.AddUart("ttyS0");
        fake.AddPlatformTty("ttyS0");
        fake.AddUsbAdapter("ttyUSB0", "0403", "6001", "FT232R USB UART", "A50285BI", "16");
        fake.AddUsbAdapter("ttyUSB1", "1a86", "7523", "USB Serial", "", "");
        const std::string ftdi = fake.AddById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
        WindowFixture fixture;
        fixture.Open(std::nullopt, WithDevices(fake));

        const QString none = Text(form_texts::NoDevice);
        QCOMPARE(
            ToolTips(*fixture.PortList()),
            QStringList({Q(ftdi) + "\n0403:6001 FT232R USB UART, " + Text(form_texts::LatencyTimer).arg(16),
                         Q(fake.Node("ttyUSB1")) + "\n1a86:7523 USB Serial", Q(fake.Node("ttyS0")), none, none, none}));
        QCOMPARE(Text(form_texts::LatencyTimer).arg(16), QString::fromUtf8("gecikme zamanlayıcısı 16 ms"));
        QCOMPARE(fixture.PortList()->toolTip(), ToolTips(*fixture.PortList())[0]);
    }

    void openingTheListFindsAnAdapterPluggedInLater() {
        test::FakeDeviceTree fake;
        WindowFixture fixture;
        MainWindow& window = fixture.Open(std::nullopt, WithDevices(fake));
        const QString none = Text(form_texts::NoDevice);
        QCOMPARE(ToolTips(*fixture.PortList()), QStringList(6, none));
        QCOMPARE(fixture.PortList()->toolTip(), none);

        fake.Add("ttyACM0");
        const std::string adapter = fake.AddById("usb-Microchip_PICkit-if00", "ttyACM0");
        QCOMPARE(fixture.PortList()->itemData(0, Qt::ToolTipRole).toString(), none);  // not looked at yet

        fixture.PortList()->showPopup();
        QCOMPARE(ToolTips(*fixture.PortList()), QStringList({Q(adapter), none, none, none, none, none}));
        QCOMPARE(fixture.PortList()->toolTip(), Q(adapter));
        fixture.PortList()->hidePopup();
        // Looking is no choice: no handler ran.
        QVERIFY(!fixture.Cancelled());
        QCOMPARE(window.settings().setup.port, std::string("COM1"));
    }

    // A run on a name that has no device says so; nothing is sent.
    void runOnANameWithoutDeviceSaysWhy() {
        test::FakeDeviceTree fake;
        WindowFixture fixture;
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(2));
        fixture.Write("korvane.ini", "[Setup]\r\nFile=" + hex.toUtf8() + "\r\nPort=COM1\r\n");
        WindowServices services = WithDevices(fake);
        services.makePort = [](const PortLookup& ports) { return CreateSystemSerialPort(ports); };
        fixture.Open(std::nullopt, std::move(services));

        fixture.Click(fixture.ProgramButton());

        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, Text(texts::PortOpenFailed));
        QCOMPARE(fixture.Ui().messages[0].detail,
                 QStringLiteral("COM1: no serial device present for it; plug in the adapter or name a device "
                                "under [Ports] in korvane.ini"));
        QVERIFY(fixture.statuses.isEmpty());
    }

    // Two adapters: COM1 is the first, COM2 the second. Unplugging the first
    // makes COM1 lead to the second; a run must not program that board
    // unless the operator has seen the list since.
    void runGoesOnlyToTheDeviceTheListShowed_data() {
        QTest::addColumn<AdapterChange>("change");
        QTest::addColumn<bool>("refused");
        QTest::newRow("nothing changed") << AdapterChange::None << false;
        QTest::newRow("first adapter unplugged") << AdapterChange::FirstUnplugged << true;
        QTest::newRow("first adapter unplugged, list opened since")
            << AdapterChange::FirstUnpluggedListReopened << false;
    }
    void runGoesOnlyToTheDeviceTheListShowed() {
        QFETCH(AdapterChange, change);
        QFETCH(bool, refused);
        test::FakeDeviceTree fake;
        fake.Add("ttyUSB0");
        fake.Add("ttyUSB1");
        const std::string first = fake.AddById("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
        const std::string second = fake.AddById("usb-FTDI_FT232R_USB_UART_B2-if00-port0", "ttyUSB1");
        const std::string firstNode = std::filesystem::canonical(first).string();
        const std::string secondNode = std::filesystem::canonical(second).string();
        WindowFixture fixture;
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(2));
        fixture.Write("korvane.ini", "[Setup]\r\nFile=" + hex.toUtf8() + "\r\nPort=COM1\r\n");
        std::vector<std::string> log;
        DeviceNotingPort* port = nullptr;
        WindowServices services = WithDevices(fake);
        services.makePort = [&](const PortLookup& ports) {
            auto made = std::make_unique<DeviceNotingPort>(ports, &log);
            port = made.get();
            return made;
        };
        MainWindow& window = fixture.Open(std::nullopt, std::move(services));
        QCOMPARE(fixture.PortList()->toolTip(), Q(first));

        if (change != AdapterChange::None) {
            std::filesystem::remove(first);
            std::filesystem::remove(fake.Node("ttyUSB0"));
        }
        if (change == AdapterChange::FirstUnpluggedListReopened) {
            fixture.PortList()->showPopup();
            QCOMPARE(fixture.PortList()->toolTip(), Q(second));
            fixture.PortList()->hidePopup();
        }
        fixture.Key(Qt::Key_F4);

        QVERIFY(!fixture.Busy());
        const bool pulsed = std::find(log.begin(), log.end(), "RTS+") != log.end();
        if (refused) {
            QCOMPARE(Qs(port->openedDevices), QStringList());
            QCOMPARE(fixture.Ui().messages.size(), size_t{1});
            QCOMPARE(fixture.Ui().messages[0].text, Text(texts::PortOpenFailed));
            QCOMPARE(fixture.Ui().messages[0].detail,
                     Q("COM1: was " + first + " (" + firstNode + ") when it was chosen and is now " + second + " (" +
                       secondNode + "); choose the port again"));
            QVERIFY(!pulsed);
            QVERIFY(fixture.statuses.isEmpty());
            QCOMPARE(window.runner()->LastOutcome(), RunOutcome::PortNotOpened);
        } else {
            const std::string expected = change == AdapterChange::None ? first : second;
            QCOMPARE(Qs(port->openedDevices), QStringList{Q(expected)});
            QCOMPARE(fixture.Ui().messages.size(), size_t{0});
            QVERIFY(pulsed);
            QCOMPARE(window.runner()->LastOutcome(), RunOutcome::Success);
        }
    }
};

QTEST_MAIN(PortListTips)
#include "tst_port_list.moc"
