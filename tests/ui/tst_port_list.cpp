// The port list keeps its names COM1..COM6 and tells, as each item's tool
// tip, which device the name stands for; opening it looks again.
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "boot/run_texts.h"
#include "boot/serial_backend.h"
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
    services.Devices = fake.Tree();
    return services;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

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
        QCOMPARE(window.settings().Setup.Port, std::string("COM2"));
        QCOMPARE(fixture.PortList()->toolTip(), Q(fake.Node("ttyS0")));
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
        QCOMPARE(window.settings().Setup.Port, std::string("COM1"));
    }

    // A run on a name that has no device says so; nothing is sent.
    void runOnANameWithoutDeviceSaysWhy() {
        test::FakeDeviceTree fake;
        WindowFixture fixture;
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(2));
        fixture.Write("korvane.ini", "[Setup]\r\nFile=" + hex.toUtf8() + "\r\nPort=COM1\r\n");
        WindowServices services = WithDevices(fake);
        services.MakePort = [](const PortLookup& ports) { return CreateSystemSerialPort(ports); };
        fixture.Open(std::nullopt, std::move(services));

        fixture.Click(fixture.ProgramButton());

        QCOMPARE(fixture.Ui().Messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().Messages[0].Text, Text(texts::PortOpenFailed));
        QCOMPARE(fixture.Ui().Messages[0].Detail,
                 QStringLiteral("COM1: no serial device present for it; plug in the adapter or name a device "
                                "under [Ports] in korvane.ini"));
        QVERIFY(fixture.Statuses.isEmpty());
    }
};

QTEST_MAIN(PortListTips)
#include "tst_port_list.moc"
