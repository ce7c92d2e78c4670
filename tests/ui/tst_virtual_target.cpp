// Runs from the window through the system's serial port to the virtual
// bootloader korvane-target on a pseudo-terminal, COM1 mapped to it by the
// [Ports] section of korvane.ini.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "loader/run_texts.h"
#include "serial/serial_backend.h"
#include "tests/support/fake_device_tree.h"
#include "tests/ui/window_fixture.h"
#include "tools/intel_hex/intel_hex_reader.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// The target, running for the life of the test.
class VirtualTarget {
public:
    explicit VirtualTarget(const QStringList& options) {
        process_.start(QStringLiteral(KORVANE_TARGET), options);
        if (process_.waitForStarted(10000) && process_.waitForReadyRead(10000))
            terminal = QString::fromUtf8(process_.readLine().trimmed());
    }
    ~VirtualTarget() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    QString terminal;

private:
    QProcess process_;
};

// The bytes of an Intel HEX text's data records by address; empty, with a
// failed check, when the text is not well formed.
QMap<int, quint8> Image(const QByteArray& hex) {
    const intel_hex::HexContents contents = intel_hex::ParseIntelHex(hex.toStdString());
    if (!contents.error.empty()) {
        QTest::qFail(contents.error.c_str(), __FILE__, __LINE__);
        return {};
    }
    QMap<int, quint8> image;
    for (const auto& [address, value] : contents.bytes) image[static_cast<int>(address)] = value;
    return image;
}

WindowServices SystemPort() {
    WindowServices services;
    services.makePort = [](const PortLookup& ports) { return CreateSystemSerialPort(ports); };
    return services;
}

QByteArray Settings(const QString& hex, const QString& terminal) {
    return "[Setup]\r\nFile=" + hex.toUtf8() + "\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=1\r\n" +
           "[Ports]\r\nCOM1=" + terminal.toUtf8() + "\r\n";
}

}  // namespace

class VirtualTargetRuns : public QObject {
    Q_OBJECT

private slots:
    void programsTheTarget() {
        WindowFixture fixture;
        const QString dump = fixture.Dir() + "/dump.hex";
        VirtualTarget target({"--dump", dump, "--baud", "19200"});
        QVERIFY(!target.terminal.isEmpty());
        QByteArray program;
        for (int word = 0; word < 16; word += 4)
            program += HexRecord(2 * word, QByteArray::fromHex("8A01A0308C00FF3F"));
        const QByteArray config = HexRecord(0x400E, QByteArray::fromHex("723F"));
        const QByteArray eeprom = HexRecord(0x4200, QByteArray::fromHex("5A00A500"));
        const QString hex = fixture.Write("prog.hex", program + config + eeprom + HexRecord(0, {}, 1));
        fixture.Write("korvane.ini", Settings(hex, target.terminal));
        fixture.Open(std::nullopt, SystemPort());
        QVERIFY(fixture.EepromBox()->isChecked());

        fixture.Click(fixture.ProgramButton());

        QCOMPARE(fixture.statuses,
                 QStringList({Text(texts::Reset), Text(texts::Searching), Text(texts::Writing), Text(texts::Done)}));
        QCOMPARE(fixture.progress.last(), 100);
        QCOMPARE(fixture.Ui().beeps, 1);
        QVERIFY(fixture.Ui().messages.empty());
        QFile dumped(dump);
        QVERIFY(dumped.open(QIODevice::ReadOnly));
        const QMap<int, quint8> written = Image(dumped.readAll());
        const QMap<int, quint8> sent = Image(program + HexRecord(0, {}, 1));
        for (auto cell = sent.begin(); cell != sent.end(); ++cell) QCOMPARE(written.value(cell.key(), 0), cell.value());
        QCOMPARE(written.value(0x4200), quint8{0x5A});
        QCOMPARE(written.value(0x4202), quint8{0xA5});
        QVERIFY(!written.contains(0x400E));  // the configuration word is never sent
    }

    // Without [Ports], COM1 is the adapter present (here the target's
    // terminal, linked as udev links one), and the run opens the device that
    // the list shows.
    void runsOnTheAdapterTheListShowsWithoutPortsSection() {
        WindowFixture fixture;
        VirtualTarget target({"--baud", "19200"});
        QVERIFY(!target.terminal.isEmpty());
        test::FakeDeviceTree fake;
        fake.AddUart("ttyS0");
        const std::string adapter =
            fake.AddByIdTo("usb-FTDI_FT232R_USB_UART_A1-if00-port0", target.terminal.toStdString());
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(4));
        fixture.Write("korvane.ini", "[Setup]\r\nFile=" + hex.toUtf8() + "\r\nPort=COM1\r\n");
        WindowServices services = SystemPort();
        services.devices = fake.Tree();
        fixture.Open(std::nullopt, std::move(services));
        QCOMPARE(fixture.PortList()->toolTip(), QString::fromStdString(adapter));

        fixture.Click(fixture.ProgramButton());

        QVERIFY2(fixture.Ui().messages.empty(),
                 fixture.Ui().messages.empty() ? "" : qPrintable(fixture.Ui().messages[0].detail));
        QCOMPARE(fixture.statuses,
                 QStringList({Text(texts::Reset), Text(texts::Searching), Text(texts::Writing), Text(texts::Done)}));
    }

    // The port's box keeps its text; the device and the cause come below it.
    void portThatDoesNotOpenNamesTheDeviceAndTheCause() {
        WindowFixture fixture;
        const QString missing = fixture.Dir() + "/ttyUSB9";
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(2));
        fixture.Write("korvane.ini", Settings(hex, missing));
        fixture.Open(std::nullopt, SystemPort());

        fixture.Click(fixture.ProgramButton());

        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, Text(texts::PortOpenFailed));
        QCOMPARE(fixture.Ui().messages[0].detail, missing + ": no such device");
        QVERIFY(fixture.statuses.isEmpty());
        QVERIFY(!fixture.Busy());
    }

    // The target's terminal goes away while the bootloader is searched for,
    // as an unplugged adapter would: the run ends and says why.
    void deviceVanishingDuringTheSearchEndsTheRun() {
        WindowFixture fixture;
        auto target = std::make_unique<VirtualTarget>(QStringList{"--silent"});
        const QString terminal = target->terminal;
        QVERIFY(!terminal.isEmpty());
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(2));
        fixture.Write("korvane.ini", Settings(hex, terminal));
        fixture.Open(std::nullopt, SystemPort());
        QObject::connect(fixture.StatusLine(), &QLineEdit::textChanged, [&](const QString& status) {
            if (status == Text(texts::Searching)) WindowFixture::AtNextPump([&] { target.reset(); });
        });

        fixture.Click(fixture.ProgramButton());

        QVERIFY(!target);
        QCOMPARE(fixture.statuses, QStringList({Text(texts::Reset), Text(texts::Searching), Text(texts::PortLost)}));
        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, Text(texts::PortOpenFailed));
        QCOMPARE(fixture.Ui().messages[0].detail, terminal + ": the device is gone (unplugged or hung up)");
        QVERIFY(!fixture.Busy());
    }

    void escapeDuringWriting() {
        WindowFixture fixture;
        VirtualTarget target({"--baud", "19200", "--write-ms", "20"});
        QVERIFY(!target.terminal.isEmpty());
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(40));
        fixture.Write("korvane.ini", Settings(hex, target.terminal));
        fixture.Open(std::nullopt, SystemPort());
        bool given = false;
        QObject::connect(fixture.ProgressBar(), &QProgressBar::valueChanged, [&](int position) {
            if (position < 25 || given) return;
            given = true;
            WindowFixture::AtNextPump([&] { fixture.Key(Qt::Key_Escape); });
        });

        fixture.Click(fixture.ProgramButton());

        QVERIFY(given);
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::WritingCancelled));
        QVERIFY(fixture.progress.last() < 100);
        QVERIFY(fixture.Ui().messages.empty());
    }
};

QTEST_MAIN(VirtualTargetRuns)
#include "tst_virtual_target.moc"
