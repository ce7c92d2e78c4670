// What the window shows right after it was created: from the settings file,
// the command line, or the defaults.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "loader/run_texts.h"
#include "tests/ui/window_fixture.h"
#include "ui/form_texts.h"

using namespace korvane;
using namespace korvane::test;

class StartUp : public QObject {
    Q_OBJECT

private slots:
    void startState_data() {
        QTest::addColumn<QByteArray>("settings");  // empty: no korvane.ini
        QTest::addColumn<QString>("parameter");    // empty: none; {dir} is the working directory
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("eeprom");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("fileOk");

        QTest::newRow("no settings, no parameter") << QByteArray() << ""
                                                   << "" << 0 << 3 << false << 0 << false << false;
        QTest::newRow("parameter names a file") << QByteArray() << "{dir}/prog.hex"
                                                << "prog.hex" << 0 << 3 << false << 0 << false << true;
        QTest::newRow("parameter names a missing file") << QByteArray() << "{dir}/missing.hex"
                                                        << "missing.hex" << 0 << 3 << false << 0 << false << false;
        QTest::newRow("settings name a file, port, rate, EEPROM")
            << QByteArray("[Setup]\r\nFile={dir}/prog.hex\r\nPort=COM3\r\nSpeed=9600\r\nEeprom=1\r\n") << ""
            << "prog.hex" << 2 << 2 << true << 1 << true << true;
        QTest::newRow("parameter wins over the settings")
            << QByteArray("[Setup]\r\nFile={dir}/missing.hex\r\nPort=COM6\r\nSpeed=56000\r\n") << "{dir}/prog.hex"
            << "prog.hex" << 5 << 5 << false << 0 << false << true;
        QTest::newRow("port in small letters, rate not in the list")
            << QByteArray("[Setup]\r\nPort=com3\r\nSpeed=128000\r\nEeprom=0\r\n") << ""
            << "" << 0 << 3 << false << 0 << false << false;
        QTest::newRow("the fast rates after 56000") << QByteArray("[Setup]\r\nPort=COM2\r\nSpeed=115200\r\n") << ""
                                                    << "" << 1 << 7 << false << 0 << false << false;
        QTest::newRow("the fastest rate") << QByteArray("[Setup]\r\nSpeed=921600\r\n") << ""
                                          << "" << 0 << 10 << false << 0 << false << false;
        QTest::newRow("port outside the list") << QByteArray("[Setup]\r\nPort=COM7\r\nSpeed=2400\r\n") << ""
                                               << "" << 0 << 0 << false << 0 << false << false;
        QTest::newRow("EEPROM 2 leaves the box clear") << QByteArray("[Setup]\r\nEeprom=2\r\n") << ""
                                                       << "" << 0 << 3 << false << 2 << false << false;
        QTest::newRow("EEPROM -1 leaves the box clear") << QByteArray("[Setup]\r\nEeprom=-1\r\n") << ""
                                                        << "" << 0 << 3 << false << -1 << false << false;
    }

    void startState() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, parameter);
        QFETCH(QString, edit1);
        QFETCH(int, port);
        QFETCH(int, speed);
        QFETCH(bool, ticked);
        QFETCH(int, eeprom);
        QFETCH(bool, cancelled);
        QFETCH(bool, fileOk);

        WindowFixture fixture;
        fixture.Write("prog.hex", HexWithDataRecords(2));
        if (!settings.isEmpty()) fixture.Write("korvane.ini", settings.replace("{dir}", fixture.Dir().toUtf8()));
        std::optional<std::string> firstParameter;
        if (!parameter.isEmpty()) firstParameter = parameter.replace("{dir}", fixture.Dir()).toStdString();
        MainWindow& window = fixture.Open(firstParameter);

        QCOMPARE(window.windowTitle(), Text(form_texts::Caption));
        QCOMPARE(fixture.FileNameEdit()->text(), edit1);
        QCOMPARE(fixture.PortList()->currentIndex(), port);
        QCOMPARE(fixture.RateList()->currentIndex(), speed);
        QCOMPARE(fixture.EepromBox()->isChecked(), ticked);
        QCOMPARE(window.settings().setup.eeprom, eeprom);
        QCOMPARE(window.settings().setup.port, fixture.PortList()->currentText().toStdString());
        QCOMPARE(window.settings().setup.speed, fixture.RateList()->currentText().toStdString());
        // Ticking the box at start runs its click handler like a click.
        QCOMPARE(fixture.Cancelled(), cancelled);
        QCOMPARE(fixture.Busy(), false);
        QCOMPARE(fixture.StatusLine()->text(), QString());
        QCOMPARE(fixture.ProgressBar()->value(), 0);
        QCOMPARE(window.focusWidget(), fixture.ChooseFileButton());
        QVERIFY(fixture.Ui().messages.empty());
        QVERIFY(fixture.Ui().errors.empty());

        // F4 tells whether a file was found: a run starts (here it can't
        // open its port), or the window says there is no file.
        fixture.Port().failAtOpenStep = 1;
        fixture.Key(Qt::Key_F4);
        QCOMPARE(fixture.Ui().messages.size(), size_t{1});
        QCOMPARE(fixture.Ui().messages[0].text, Text(fileOk ? texts::PortOpenFailed : form_texts::NoHexFile));
        QCOMPARE(fixture.Ui().messages[0].caption, Text(form_texts::Caption));
        QCOMPARE(fixture.Port().opened.size(), size_t{fileOk ? 1u : 0u});
    }

    // The file that was found at start is the one a run reads.
    void parameterFileIsRunAtOnce() {
        WindowFixture fixture;
        const QString hex = fixture.Write("prog.hex", HexWithDataRecords(3));
        fixture.Open(hex.toStdString());
        fixture.Key(Qt::Key_F4);
        QCOMPARE(fixture.Port().frames.size(), size_t{3});
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::Done));
    }
};

QTEST_MAIN(StartUp)
#include "tst_start_up.moc"
