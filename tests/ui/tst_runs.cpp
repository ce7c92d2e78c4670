// Runs started from the window, against a fake bootloader: what the operator
// sees, and every command given while a run is under way.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "loader/run_texts.h"
#include "tests/ui/window_fixture.h"
#include "ui/form_texts.h"
#include "ui/help_window.h"

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr int DataRecords = 8;

// Gives a command while the run pumps messages.
void GiveCommand(WindowFixture& fixture, const QString& command) {
    if (command == "Esc") {
        fixture.Key(Qt::Key_Escape);
    } else if (command == "Button3") {
        fixture.Click(fixture.CancelButton());
    } else if (command == "port") {
        fixture.PortList()->setFocus();
        fixture.Key(Qt::Key_Down);
    } else if (command == "rate") {
        fixture.RateList()->setFocus();
        fixture.Key(Qt::Key_Down);
    } else if (command == "EEPROM") {
        fixture.Click(fixture.EepromBox());
    } else if (command.startsWith("choose file")) {
        fixture.Key(Qt::Key_F2);
    } else {
        qFatal("no command %s", qPrintable(command));
    }
}

}  // namespace

class Runs : public QObject {
    Q_OBJECT

private slots:
    void successfulRun_data() {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("eeprom");
        QTest::newRow("Button2, EEPROM clear") << false << false;
        QTest::newRow("F4, EEPROM ticked") << true << true;
    }
    void successfulRun() {
        QFETCH(bool, byKey);
        QFETCH(bool, eeprom);
        WindowFixture fixture;
        // Two program records, one EEPROM record, the end record.
        const QByteArray hex = HexRecord(0, QByteArray::fromHex("3F01")) + HexRecord(2, QByteArray::fromHex("3F02")) +
                               HexRecord(0x4200, QByteArray::fromHex("5500")) + HexRecord(0, {}, 1);
        fixture.Open(fixture.Write("prog.hex", hex).toStdString());
        fixture.Port().answerSearchAfter = 2;
        if (eeprom) fixture.Click(fixture.EepromBox());

        if (byKey)
            fixture.Key(Qt::Key_F4);
        else
            fixture.Click(fixture.ProgramButton());

        QCOMPARE(fixture.statuses,
                 QStringList({Text(texts::Reset), Text(texts::Searching), Text(texts::Writing), Text(texts::Done)}));
        QCOMPARE(fixture.progress, QList<int>({25, 50, 75, 100}));
        QCOMPARE(fixture.Port().opened, std::vector<std::string>{"COM1"});
        QCOMPARE(fixture.Port().bauds, std::vector<std::uint32_t>{19200});
        QCOMPARE(fixture.Port().searches, 3);
        QCOMPARE(fixture.Port().frames.size(), size_t{eeprom ? 3u : 2u});
        QCOMPARE(fixture.Port().ends, 1);
        QCOMPARE(fixture.Port().IsOpen(), false);
        QCOMPARE(fixture.Ui().beeps, 1);
        QVERIFY(fixture.Ui().messages.empty());
        QVERIFY(!fixture.Busy());
    }

    // The run's boxes and error report reach the operator through the window.
    void failedRunReachesTheOperator_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty line") << "empty line"
                                    << QStringList{Text("Hex dosya hatası !\n\rBoş satır numarası 2 !"),
                                                   Text(texts::WritingError)}
                                    << QStringList{} << Text(texts::WrongWriting);
    }
    void failedRunReachesTheOperator() {
        QFETCH(QString, failure);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, errors);
        QFETCH(QString, status);
        WindowFixture fixture;
        const QByteArray hex = failure == "empty line"
                                   ? HexRecord(0, QByteArray::fromHex("3F01")) + "\r\n" + HexRecord(0, {}, 1)
                                   : HexWithDataRecords(2);
        fixture.Open(fixture.Write("prog.hex", hex).toStdString());

        fixture.Click(fixture.ProgramButton());

        QStringList shown;
        for (const auto& box : fixture.Ui().messages) {
            shown << box.text;
            QCOMPARE(box.caption, Text(form_texts::Caption));
        }
        QCOMPARE(shown, messages);
        QCOMPARE(QStringList(fixture.Ui().errors.begin(), fixture.Ui().errors.end()), errors);
        QCOMPARE(fixture.StatusLine()->text(), status);
        QCOMPARE(fixture.Port().ends, 0);
        QVERIFY(!fixture.Busy());
    }

    // "I/O error 32." alone does not say that another program holds the file.
    void errorReportSaysThatAnotherProgramHoldsTheFile() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        window.ShowError("I/O error 32");
        QCOMPARE(QStringList(fixture.Ui().errors.begin(), fixture.Ui().errors.end()),
                 QStringList{"I/O error 32.\nAnother program holds the file open: close it there, then try again."});
    }

    // A file that can't be opened any more when the run is started gives the
    // run's error report at once: the target is not reset and waits in its
    // bootloader for nothing, and the status line says nothing of a writing.
    void unreadableFileLeavesTheTargetAlone_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        QTest::newRow("deleted after it was chosen") << "deleted"
                                                     << "File not found.";
        QTest::newRow("replaced by a folder") << "folder"
                                              << "File access denied.";
    }
    void unreadableFileLeavesTheTargetAlone() {
        QFETCH(QString, change);
        QFETCH(QString, error);
        WindowFixture fixture;
        const QString path = fixture.Write("prog.hex", HexWithDataRecords(2));
        fixture.Open(path.toStdString());
        QVERIFY(QFile::remove(path));
        if (change == "folder") QVERIFY(QDir().mkdir(path));

        for (int start = 0; start < 2; ++start) {
            fixture.Key(Qt::Key_F4);
            QCOMPARE(QStringList(fixture.Ui().errors.begin(), fixture.Ui().errors.end()),
                     QStringList(start + 1, error));
        }
        QVERIFY(fixture.Ui().messages.empty());
        QVERIFY(fixture.Port().opened.empty());
        QVERIFY(fixture.statuses.empty());
        QVERIFY(fixture.progress.empty());
        QVERIFY(!fixture.Busy());
    }

    // The window's own pulse, not the fixture's short one.
    void resetPulseLasts250Ms() {
        WindowFixture fixture;
        fixture.shortPulses = false;
        fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(1)).toStdString());
        QElapsedTimer pulse;
        qint64 pulseMs = -1;
        QObject::connect(fixture.StatusLine(), &QLineEdit::textChanged, [&](const QString& text) {
            if (text == Text(texts::Reset)) pulse.start();
            if (text == Text(texts::Searching)) pulseMs = pulse.elapsed();
        });
        fixture.Click(fixture.ProgramButton());
        QVERIFY2(pulseMs >= 249, qPrintable(QString::number(pulseMs)));
        QVERIFY(!fixture.PulseTimer()->isActive());
    }

    // A command that sets Cancelled, given after the search has begun, ends
    // the run: during the search at once, during the writing after one more
    // record.
    void commandDuringRunEndsIt_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("command");
        for (const char* phase : {"search", "writing"}) {
            for (const char* command :
                 {"Esc", "Button3", "port", "rate", "EEPROM", "choose file", "choose file, cancelled"}) {
                QTest::addRow("%s: %s", phase, command) << QString(phase) << QString(command);
            }
        }
    }
    void commandDuringRunEndsIt() {
        QFETCH(QString, phase);
        QFETCH(QString, command);
        WindowFixture fixture;
        const QString other = fixture.Write("other.hex", HexWithDataRecords(1));
        MainWindow& window = fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(DataRecords)).toStdString());
        if (command == "choose file") fixture.Ui().dialogAnswer = other;
        FakeBootloaderPort& port = fixture.Port();
        const auto give = [&] { WindowFixture::AtNextPump([&] { GiveCommand(fixture, command); }); };
        if (phase == "search") {
            port.answerSearchAfter = FakeBootloaderPort::NeverAnswer;
            port.onSearch = [&](int attempt) {
                if (attempt == 3) give();
            };
        } else {
            port.onFrame = [&](int frame) {
                if (frame == 2) give();
            };
        }

        fixture.Click(fixture.ProgramButton());

        QVERIFY(!fixture.Busy());
        QCOMPARE(port.ends, 0);
        if (phase == "search") {
            QCOMPARE(fixture.StatusLine()->text(), Text(texts::SearchCancelled));
            QVERIFY(port.frames.empty());
        } else {
            QCOMPARE(fixture.StatusLine()->text(), Text(texts::WritingCancelled));
            // Given before the third exchange: the third is made, the fourth
            // record is still read and sent, then the writing stops.
            QCOMPARE(port.frames.size(), size_t{4});
        }
        QVERIFY(fixture.Ui().messages.empty());
        QCOMPARE(fixture.Ui().dialogs.size(), size_t{command.startsWith("choose file") ? 1u : 0u});
        if (command == "choose file") {
            QCOMPARE(QString::fromStdString(window.settings().setup.file), other);
            QCOMPARE(fixture.FileNameEdit()->text(), QString("other.hex"));
        }
    }

    // New port, rate and file are the next run's; the running one keeps its own.
    void changesTakeEffectNextRun() {
        WindowFixture fixture;
        const QString other = fixture.Write("other.hex", HexWithDataRecords(1));
        fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(DataRecords)).toStdString());
        fixture.Ui().dialogAnswer = other;
        FakeBootloaderPort& port = fixture.Port();
        port.onFrame = [&](int frame) {
            if (frame == 1)
                WindowFixture::AtNextPump([&] {
                    GiveCommand(fixture, "port");
                    GiveCommand(fixture, "rate");
                    GiveCommand(fixture, "choose file");
                });
        };

        fixture.Click(fixture.ProgramButton());
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::WritingCancelled));
        QCOMPARE(port.frames.size(), size_t{3});

        port.onFrame = nullptr;
        fixture.Click(fixture.ProgramButton());
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::Done));
        QCOMPARE(port.opened, (std::vector<std::string>{"COM1", "COM2"}));
        QCOMPARE(port.bauds, (std::vector<std::uint32_t>{19200, 38400}));
        QCOMPARE(port.frames.size(), size_t{3 + 1});
    }

    void escapeDuringResetPulseIsLost() {
        WindowFixture fixture;
        fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(2)).toStdString());
        QString statusWhenGiven;
        bool cancelledByIt = false;
        QObject::connect(fixture.StatusLine(), &QLineEdit::textChanged, [&](const QString& text) {
            if (text != Text(texts::Reset)) return;
            WindowFixture::AtNextPump([&] {
                fixture.Key(Qt::Key_Escape);
                statusWhenGiven = fixture.StatusLine()->text();
                cancelledByIt = fixture.Cancelled();
            });
        });

        fixture.Click(fixture.ProgramButton());

        QCOMPARE(statusWhenGiven, Text(texts::Reset));
        QVERIFY(cancelledByIt);
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::Done));
        QCOMPARE(fixture.Port().frames.size(), size_t{2});
    }

    void programDuringRunDoesNothing() {
        WindowFixture fixture;
        fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(2)).toStdString());
        FakeBootloaderPort& port = fixture.Port();
        port.answerSearchAfter = FakeBootloaderPort::NeverAnswer;
        port.onSearch = [&](int attempt) {
            if (attempt == 2) WindowFixture::AtNextPump([&] { fixture.Key(Qt::Key_F4); });
            if (attempt == 4) WindowFixture::AtNextPump([&] { fixture.Click(fixture.ProgramButton()); });
            if (attempt == 6) WindowFixture::AtNextPump([&] { fixture.Key(Qt::Key_Escape); });
        };

        fixture.Click(fixture.ProgramButton());

        QCOMPARE(port.opened.size(), size_t{1});
        QCOMPARE(fixture.statuses.count(Text(texts::Reset)), 1);
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::SearchCancelled));
        QVERIFY(port.searches >= 6);
        QVERIFY(fixture.Ui().messages.empty());
    }

    // After its command the key goes to the control that had the focus when
    // it was pressed; if that control is gone or disabled, to none. F4 opens
    // a drop-down list, so a stale F4 shows up as an open list.
    void keyGoesWhereItWasPressed_data() {
        QTest::addColumn<QString>("pressedOn");
        QTest::addColumn<QString>("duringRun");
        QTest::addColumn<bool>("portListOpens");
        QTest::newRow("on Button2, focus then on the port list") << "Button2"
                                                                 << "focus port list" << false;
        QTest::newRow("on the port list, focus then on the rate list") << "port list"
                                                                       << "focus rate list" << true;
        QTest::newRow("on the port list, then disabled") << "port list"
                                                         << "disable port list, focus rate list" << false;
        QTest::newRow("on a control deleted meanwhile") << "extra list"
                                                        << "delete extra list, focus port list" << false;
    }
    void keyGoesWhereItWasPressed() {
        QFETCH(QString, pressedOn);
        QFETCH(QString, duringRun);
        QFETCH(bool, portListOpens);
        WindowFixture fixture;
        MainWindow& window = fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(2)).toStdString());
        QPointer<QComboBox> extra = new QComboBox(&window);
        extra->addItems({"a", "b"});
        extra->show();
        if (pressedOn == "Button2") fixture.ProgramButton()->setFocus();
        if (pressedOn == "port list") fixture.PortList()->setFocus();
        if (pressedOn == "extra list") extra->setFocus();
        FakeBootloaderPort& port = fixture.Port();
        port.answerSearchAfter = FakeBootloaderPort::NeverAnswer;
        port.onSearch = [&](int attempt) {
            if (attempt != 2) return;
            WindowFixture::AtNextPump([&] {
                if (duringRun.startsWith("disable port list")) fixture.PortList()->setEnabled(false);
                if (duringRun.startsWith("delete extra list")) delete extra;
                (duringRun.endsWith("port list") ? fixture.PortList() : fixture.RateList())->setFocus();
                window.cancel();
            });
        };

        fixture.Key(Qt::Key_F4);

        QCOMPARE(fixture.StatusLine()->text(), Text(texts::SearchCancelled));
        QVERIFY(extra.isNull() == duringRun.startsWith("delete"));
        if (portListOpens) QTRY_VERIFY(fixture.PortList()->view()->isVisible());
        QTest::qWait(100);
        QCOMPARE(fixture.PortList()->view()->isVisible(), portListOpens);
        QVERIFY(!fixture.RateList()->view()->isVisible());
    }

    void helpDuringRunLetsItGoOn() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(2)).toStdString());
        window.setHelpDirectories({QStringLiteral(KORVANE_DOCS_DIR)});
        FakeBootloaderPort& port = fixture.Port();
        port.answerSearchAfter = 5;
        port.onSearch = [&](int attempt) {
            if (attempt == 2) WindowFixture::AtNextPump([&] { fixture.Key(Qt::Key_F1); });
        };

        fixture.Click(fixture.ProgramButton());

        QVERIFY(window.helpWindow() != nullptr && window.helpWindow()->isVisible());
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::Done));
        QCOMPARE(port.frames.size(), size_t{2});
    }
};

QTEST_MAIN(Runs)
#include "tst_runs.moc"
