// Closing the window: the save of the settings, a close during a run, a
// save that fails.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "loader/run_texts.h"
#include "tests/ui/window_fixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// The close request as each way gives it; Alt+F4 is F4 for the window and
// then the window manager's close.
void RequestClose(WindowFixture& fixture, const QString& way) {
    if (way == "F10") {
        fixture.Key(Qt::Key_F10);
    } else if (way == "Alt+F4") {
        fixture.Key(Qt::Key_F4, Qt::AltModifier);
        fixture.Window().close();
    } else {
        fixture.Window().close();
    }
}

QByteArray SetupSection(const QString& file, const char* port, const char* speed, int eeprom) {
    return "[Setup]\r\nFile=" + file.toUtf8() + "\r\nPort=" + port + "\r\nSpeed=" + speed +
           "\r\nEeprom=" + QByteArray::number(eeprom) + "\r\n";
}

}  // namespace

class Close : public QObject {
    Q_OBJECT

private slots:
    void saveAtClose_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("changed");
        for (const char* way : {"F10", "Close box", "Alt+F4"}) {
            QTest::addRow("%s, nothing changed", way) << QString(way) << false;
            QTest::addRow("%s, all changed", way) << QString(way) << true;
        }
    }
    void saveAtClose() {
        QFETCH(QString, way);
        QFETCH(bool, changed);
        WindowFixture fixture;
        const QString other = fixture.Write("other.hex", HexWithDataRecords(1));
        MainWindow& window = fixture.Open();
        QSignalSpy finished(&window, &MainWindow::finished);
        if (changed) {
            fixture.PortList()->setFocus();
            fixture.Key(Qt::Key_Down);
            fixture.RateList()->setFocus();
            fixture.Key(Qt::Key_Up);
            fixture.Click(fixture.EepromBox());
            fixture.Ui().dialogAnswer = other;
            fixture.Key(Qt::Key_F2);
        }

        RequestClose(fixture, way);

        QVERIFY(!window.isVisible());
        QCOMPARE(finished.count(), 1);
        QVERIFY(fixture.Ui().errors.empty());
        QCOMPARE(fixture.ReadSettings(), changed ? SetupSection(other, "COM2", "9600", 1)
                                                 : SetupSection(fixture.Dir() + "/", "COM1", "19200", 0));
    }

    // The window goes at once; the run ends at its next cancel test, also
    // when the close came while the first reset pulse lasted; the program
    // ends only once the run has returned.
    void closeDuringRun_data() {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QString>("status");
        for (const char* way : {"F10", "Close box"}) {
            QTest::addRow("first reset pulse, %s", way)
                << "pulse" << QString(way) << false << Text(texts::SearchCancelled);
            QTest::addRow("search, %s", way) << "search" << QString(way) << false << Text(texts::SearchCancelled);
            QTest::addRow("writing, %s", way) << "writing" << QString(way) << false << Text(texts::WritingCancelled);
        }
        QTest::newRow("search, closed twice") << "search"
                                              << "Close box" << true << Text(texts::SearchCancelled);
    }
    void closeDuringRun() {
        QFETCH(QString, moment);
        QFETCH(QString, way);
        QFETCH(bool, twice);
        QFETCH(QString, status);
        WindowFixture fixture;
        MainWindow& window = fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(6)).toStdString());
        FakeBootloaderPort& port = fixture.Port();
        port.answerSearchAfter = moment == "writing" ? 0 : FakeBootloaderPort::NeverAnswer;

        bool closedUnderRun = false, hiddenAtOnce = false, portClosedAtOnce = false;
        bool savedAgain = false;
        int finishedAtClose = -1;
        QList<bool> busyWhenFinished;
        QObject::connect(&window, &MainWindow::finished, [&] { busyWhenFinished << fixture.Busy(); });
        const auto close = [&] {
            closedUnderRun = fixture.Busy();
            RequestClose(fixture, way);
            hiddenAtOnce = !window.isVisible();
            portClosedAtOnce = !port.IsOpen();
            finishedAtClose = static_cast<int>(busyWhenFinished.size());
            if (twice) {
                // A hidden window gets no close event from the system any
                // more; the handler is what a second request would run.
                QFile::remove(QDir(fixture.Dir()).filePath("korvane.ini"));
                savedAgain = window.prepareToClose() && !fixture.ReadSettings().isEmpty();
            }
        };
        if (moment == "pulse") {
            QObject::connect(fixture.StatusLine(), &QLineEdit::textChanged, [&](const QString& text) {
                if (text == Text(texts::Reset)) WindowFixture::AtNextPump(close);
            });
        } else if (moment == "search") {
            port.onSearch = [&](int attempt) {
                if (attempt == 3) WindowFixture::AtNextPump(close);
            };
        } else {
            port.onFrame = [&](int frame) {
                if (frame == 2) WindowFixture::AtNextPump(close);
            };
        }

        fixture.Click(fixture.ProgramButton());

        QVERIFY(closedUnderRun);
        QVERIFY(hiddenAtOnce);
        QVERIFY(portClosedAtOnce);
        QCOMPARE(finishedAtClose, 0);
        QCOMPARE(busyWhenFinished, QList<bool>{false});
        QCOMPARE(fixture.StatusLine()->text(), status);
        QCOMPARE(port.ends, 0);
        QCOMPARE(fixture.ReadSettings(), SetupSection(fixture.Dir() + "/prog.hex", "COM1", "19200", 0));
        QCOMPARE(savedAgain, twice);
        // The exchange on the closed port times out, but with the window gone
        // its box would stand alone and hold the program.
        QCOMPARE(fixture.Ui().messages.size(), size_t{0});
        QVERIFY(fixture.Ui().errors.empty());
    }

    // What a run shows through the window after the close goes nowhere;
    // before it, and after a refused close, it is shown.
    void closedWindowShowsNoMoreBoxes() {
        WindowFixture fixture;
        const QString settingsPath = QDir(fixture.Dir()).filePath("korvane.ini");
        QVERIFY(QDir().mkdir(settingsPath));  // the first close is refused
        MainWindow& window = fixture.Open();
        const auto showBoth = [&] {
            window.ShowMessage("iletişimde zaman aşımı !");
            window.ShowError("File not found");
        };
        showBoth();
        fixture.Key(Qt::Key_F10);
        QVERIFY(window.isVisible());
        showBoth();
        QCOMPARE(fixture.Ui().messages.size(), size_t{2});
        QCOMPARE(fixture.Ui().errors.size(), size_t{3});  // two reports and the failed save

        QVERIFY(QDir().rmdir(settingsPath));
        fixture.Key(Qt::Key_F10);
        QVERIFY(!window.isVisible());
        showBoth();
        QCOMPARE(fixture.Ui().messages.size(), size_t{2});
        QCOMPARE(fixture.Ui().errors.size(), size_t{3});
    }

    // A save that fails keeps the window open; the next request tries again
    // and closes the window even if that save fails too.
    void failedSave_data() {
        QTest::addColumn<bool>("fixedBeforeSecondRequest");
        QTest::newRow("still unwritable: closes without saving") << false;
        QTest::newRow("writable again: saves and closes") << true;
    }
    void failedSave() {
        QFETCH(bool, fixedBeforeSecondRequest);
        WindowFixture fixture;
        // A directory where the settings file should be: no write can replace
        // it, whoever runs the test.
        const QString settingsPath = QDir(fixture.Dir()).filePath("korvane.ini");
        QVERIFY(QDir().mkdir(settingsPath));
        MainWindow& window = fixture.Open();
        QSignalSpy finished(&window, &MainWindow::finished);
        const QString report = "Unable to write to " + settingsPath + ".";

        fixture.Key(Qt::Key_F10);
        QCOMPARE(fixture.Ui().errors, std::vector<QString>{report});
        QVERIFY(window.isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(fixture.Cancelled());

        if (fixedBeforeSecondRequest) QVERIFY(QDir().rmdir(settingsPath));
        window.close();

        QVERIFY(!window.isVisible());
        QCOMPARE(finished.count(), 1);
        if (fixedBeforeSecondRequest) {
            QCOMPARE(fixture.Ui().errors.size(), size_t{1});
            QCOMPARE(fixture.ReadSettings(), SetupSection(fixture.Dir() + "/", "COM1", "19200", 0));
        } else {
            QCOMPARE(fixture.Ui().errors, (std::vector<QString>{report, report}));
        }
    }

    // After a refused close the window works as before: a new run's search
    // is not ended by the close request that did not happen.
    void windowWorksAfterFailedSave() {
        WindowFixture fixture;
        QVERIFY(QDir().mkdir(QDir(fixture.Dir()).filePath("korvane.ini")));
        MainWindow& window = fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(2)).toStdString());
        fixture.Key(Qt::Key_F10);
        QVERIFY(window.isVisible());
        fixture.Port().answerSearchAfter = 3;
        fixture.Click(fixture.ProgramButton());
        QCOMPARE(fixture.StatusLine()->text(), Text(texts::Done));
    }
};

QTEST_MAIN(Close)
#include "tst_close.moc"
