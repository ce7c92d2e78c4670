// Where the system lists its serial ports (Windows), the port list offers,
// after COM1..COM6, the listed ports beyond COM6, each with the system's
// device name as its tool tip, looked up again whenever the list opens. A
// port beyond COM6 in korvane.ini stays the choice and is saved back, also
// while the system does not list it. The system's list is a fake here.
#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "serial/port_names.h"
#include "tests/ui/window_fixture.h"
#include "ui/form_texts.h"

using namespace korvane;
using namespace korvane::test;

namespace {

const QStringList FixedNames = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};

QStringList ItemTexts(const QComboBox& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.itemText(i);
    return texts;
}

// The tool tips of the items after COM6.
QStringList TipsBeyond(const QComboBox& list) {
    QStringList tips;
    for (int i = FixedNames.size(); i < list.count(); ++i) tips << list.itemData(i, Qt::ToolTipRole).toString();
    return tips;
}

// The system's list of ports as the test sets it; Looks counts the lookups.
struct FakeSystemList {
    std::vector<PortDevice> ports;
    int looks = 0;
    std::function<std::vector<PortDevice>()> Lookup() {
        return [this] {
            ++looks;
            return ports;
        };
    }
};

WindowServices Listing(FakeSystemList& list) {
    WindowServices services;
    services.listedPorts = list.Lookup();
    return services;
}

QString None() { return Text(form_texts::NoDevice); }

// Chooses item `index` of the open list with the mouse, as the operator does.
void ChooseFromOpenList(QComboBox& list, int index) {
    list.showPopup();
    QAbstractItemView* view = list.view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex item = view->model()->index(index, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
}

}  // namespace

class PortsBeyondList : public QObject {
    Q_OBJECT

private slots:
    // Ports COM1..COM6 keep their place whether listed or not; the rest come
    // after them by number, once each; names that are no COM port stay out.
    void listedPortsBeyondCom6FollowTheFixedOnes() {
        FakeSystemList system;
        system.ports = {{"COM12", "\\Device\\VCP1", false},      {"COM3", "\\Device\\Serial2", false},
                        {"CNCA0", "\\Device\\com0com10", false}, {"COM7", "\\Device\\VCP0", false},
                        {"COM10", "\\Device\\Silabser0", false}, {"COM12", "\\Device\\VCP1", false}};
        WindowFixture fixture;

        MainWindow& window = fixture.Open(std::nullopt, Listing(system));

        QCOMPARE(ItemTexts(*fixture.PortList()), FixedNames + QStringList({"COM7", "COM10", "COM12"}));
        QCOMPARE(TipsBeyond(*fixture.PortList()),
                 QStringList({"\\Device\\VCP0", "\\Device\\Silabser0", "\\Device\\VCP1"}));
        QCOMPARE(fixture.PortList()->currentText(), QStringLiteral("COM1"));
        QCOMPARE(window.settings().setup.port, std::string("COM1"));
    }

    // korvane.ini's port at start, with and without the system listing it.
    void rememberedPort_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("systemList");  // false: no list of the system's (POSIX)
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QByteArray>("saved");
        const QStringList listed = FixedNames + QStringList({"COM9", "COM12"});
        QTest::newRow("COM12 listed") << QByteArray("COM12") << true << listed << "COM12"
                                      << "\\Device\\VCP1" << QByteArray("COM12");
        // Still the choice, shown as having no device, and saved as it was.
        QTest::newRow("COM13 not listed")
            << QByteArray("COM13") << true << FixedNames + QStringList({"COM9", "COM12", "COM13"}) << "COM13" << None()
            << QByteArray("COM13");
        QTest::newRow("COM8 not listed, between listed ones")
            << QByteArray("COM8") << true << FixedNames + QStringList({"COM8", "COM9", "COM12"}) << "COM8" << None()
            << QByteArray("COM8");
        QTest::newRow("COM4") << QByteArray("COM4") << true << listed << "COM4" << QString() << QByteArray("COM4");
        QTest::newRow("com12 in small letters")
            << QByteArray("com12") << true << listed << "COM1" << QString() << QByteArray("COM1");
        QTest::newRow("no list of the system's")
            << QByteArray("COM12") << false << FixedNames << "COM1" << QString() << QByteArray("COM1");
    }
    void rememberedPort() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, systemList);
        QFETCH(QStringList, items);
        QFETCH(QString, chosen);
        QFETCH(QString, tip);
        QFETCH(QByteArray, saved);
        FakeSystemList system;
        system.ports = {{"COM9", "\\Device\\VCP0", false}, {"COM12", "\\Device\\VCP1", false}};
        WindowFixture fixture;
        fixture.Write("korvane.ini", "[Setup]\r\nFile=a.hex\r\nPort=" + stored + "\r\nSpeed=9600\r\nEeprom=0\r\n");

        MainWindow& window = fixture.Open(std::nullopt, systemList ? Listing(system) : WindowServices{});

        QCOMPARE(ItemTexts(*fixture.PortList()), items);
        QCOMPARE(fixture.PortList()->currentText(), chosen);
        QCOMPARE(QString::fromStdString(window.settings().setup.port), chosen);
        if (!tip.isEmpty()) QCOMPARE(fixture.PortList()->toolTip(), tip);
        QVERIFY(window.prepareToClose());
        QCOMPARE(fixture.ReadSettings(), "[Setup]\r\nFile=a.hex\r\nPort=" + saved + "\r\nSpeed=9600\r\nEeprom=0\r\n");
    }

    // An adapter plugged in or out shows when the list is opened; the port
    // chosen stays in the list while it is the choice, even when unplugged.
    void openingTheListLooksAgain() {
        FakeSystemList system;
        system.ports = {{"COM7", "\\Device\\VCP0", false}};
        WindowFixture fixture;
        MainWindow& window = fixture.Open(std::nullopt, Listing(system));
        QCOMPARE(ItemTexts(*fixture.PortList()), FixedNames + QStringList({"COM7"}));

        system.ports = {{"COM9", "\\Device\\VCP1", false}};
        QCOMPARE(ItemTexts(*fixture.PortList()), FixedNames + QStringList({"COM7"}));  // not looked at yet
        const int looks = system.looks;
        fixture.PortList()->showPopup();
        QCOMPARE(system.looks, looks + 1);
        QCOMPARE(ItemTexts(*fixture.PortList()), FixedNames + QStringList({"COM9"}));
        QCOMPARE(TipsBeyond(*fixture.PortList()), QStringList({"\\Device\\VCP1"}));
        fixture.PortList()->hidePopup();
        // Looking is no choice.
        QVERIFY(!fixture.Cancelled());
        QCOMPARE(fixture.PortList()->currentText(), QStringLiteral("COM1"));

        ChooseFromOpenList(*fixture.PortList(), 6);
        QCOMPARE(window.settings().setup.port, std::string("COM9"));
        QCOMPARE(fixture.PortList()->toolTip(), QStringLiteral("\\Device\\VCP1"));
        QVERIFY(fixture.Cancelled());

        // COM9 unplugged: still the choice, with no device.
        system.ports.clear();
        fixture.PortList()->showPopup();
        QCOMPARE(ItemTexts(*fixture.PortList()), FixedNames + QStringList({"COM9"}));
        QCOMPARE(TipsBeyond(*fixture.PortList()), QStringList({None()}));
        QCOMPARE(fixture.PortList()->currentText(), QStringLiteral("COM9"));
        fixture.PortList()->hidePopup();

        // Another port chosen: the absent COM9 is gone at the next look.
        ChooseFromOpenList(*fixture.PortList(), 1);
        QCOMPARE(window.settings().setup.port, std::string("COM2"));
        fixture.PortList()->showPopup();
        QCOMPARE(ItemTexts(*fixture.PortList()), FixedNames);
        fixture.PortList()->hidePopup();
        QCOMPARE(fixture.PortList()->currentText(), QStringLiteral("COM2"));
    }

    // A run opens the port beyond COM6 that is chosen.
    void runOpensThePortBeyondCom6() {
        FakeSystemList system;
        system.ports = {{"COM12", "\\Device\\VCP1", false}};
        WindowFixture fixture;
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(2));
        fixture.Write("korvane.ini", "[Setup]\r\nFile=" + hex.toUtf8() + "\r\nPort=COM12\r\n");
        MainWindow& window = fixture.Open(std::nullopt, Listing(system));

        fixture.Key(Qt::Key_F4);

        QVERIFY(!fixture.Busy());
        QCOMPARE(fixture.Port().opened, std::vector<std::string>{"COM12"});
        QCOMPARE(window.runner()->LastOutcome(), RunOutcome::Success);
    }
};

QTEST_MAIN(PortsBeyondList)
#include "tst_ports_beyond_list.moc"
