// The port list keeps its names COM1..COM6 and tells, as each item's tool
// tip, which device the name stands for; opening it looks again.
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "tests/support/fake_device_tree.h"
#include "boot/run_texts.h"
#include "boot/serial_backend.h"
#include "tests/ui/form_fixture.h"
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

FormServices WithDevices(const test::FakeDeviceTree& fake) {
    FormServices services;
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
        FormFixture fixture;
        fixture.Write("korvane.ini",
                          "[Setup]\r\nPort=COM2\r\n[Ports]\r\nCOM3=/nonexistent/ttyUSB9\r\n");

        TMainForm& form = fixture.Open(std::nullopt, WithDevices(fake));

        const QString none = Text(form_texts::NoDevice);
        QCOMPARE(ItemTexts(*form.ComboBox2), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
        QCOMPARE(ToolTips(*form.ComboBox2),
                 QStringList({Q(adapter), Q(fake.Node("ttyS0")), "/nonexistent/ttyUSB9 " + none, none, none, none}));
        // The saved name keeps its meaning as a name; the closed list tells its device.
        QCOMPARE(form.ComboBox2->currentText(), QStringLiteral("COM2"));
        QCOMPARE(form.Settings().Setup.Port, std::string("COM2"));
        QCOMPARE(form.ComboBox2->toolTip(), Q(fake.Node("ttyS0")));
    }

    void openingTheListFindsAnAdapterPluggedInLater() {
        test::FakeDeviceTree fake;
        FormFixture fixture;
        TMainForm& form = fixture.Open(std::nullopt, WithDevices(fake));
        const QString none = Text(form_texts::NoDevice);
        QCOMPARE(ToolTips(*form.ComboBox2), QStringList(6, none));
        QCOMPARE(form.ComboBox2->toolTip(), none);

        fake.Add("ttyACM0");
        const std::string adapter = fake.AddById("usb-Microchip_PICkit-if00", "ttyACM0");
        QCOMPARE(form.ComboBox2->itemData(0, Qt::ToolTipRole).toString(), none);  // not looked at yet

        form.ComboBox2->showPopup();
        QCOMPARE(ToolTips(*form.ComboBox2), QStringList({Q(adapter), none, none, none, none, none}));
        QCOMPARE(form.ComboBox2->toolTip(), Q(adapter));
        form.ComboBox2->hidePopup();
        // Looking is no choice: no handler ran.
        QVERIFY(!fixture.Cancelled());
        QCOMPARE(form.Settings().Setup.Port, std::string("COM1"));
    }

    // A run on a name that has no device says so; nothing is sent.
    void runOnANameWithoutDeviceSaysWhy() {
        test::FakeDeviceTree fake;
        FormFixture fixture;
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(2));
        fixture.Write("korvane.ini", "[Setup]\r\nFile=" + hex.toUtf8() + "\r\nPort=COM1\r\n");
        FormServices services = WithDevices(fake);
        services.MakePort = [](const PortLookup& ports) { return CreateSystemSerialPort(ports); };
        TMainForm& form = fixture.Open(std::nullopt, std::move(services));

        fixture.Click(form.Button2);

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
