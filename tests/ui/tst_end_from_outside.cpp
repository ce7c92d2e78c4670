// The program ended from outside the window: SIGTERM, SIGHUP or Ctrl-C, the
// session's end. The close request runs as for F10, the choices are saved
// and a run ends; a signal the close cannot answer ends the program at once.
#include <signal.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "loader/run_texts.h"
#include "tests/support/child_process.h"
#include "tests/ui/window_fixture.h"
#include "ui/outside_close_requests.h"

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Whether the process has a handler for sig, from /proc: the program is
// ready for the signal only once it has.
bool Catches(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        unsigned long long mask = 0;
        std::istringstream(line.substr(7)) >> std::hex >> mask;
        return (mask >> (sig - 1)) & 1;
    }
    return false;
}

// Whether the process has left the test's fork for program: until then it
// has the test's own handlers, which would answer the signal instead.
bool Runs(pid_t pid, const char* program) {
    std::error_code error;
    return std::filesystem::equivalent("/proc/" + std::to_string(pid) + "/exe", program, error);
}

bool WaitUntilCatching(pid_t pid, int sig, const char* program = KORVANE_PROGRAM) {
    for (int i = 0; i < 1000; ++i) {
        if (Runs(pid, program) && Catches(pid, sig)) return true;
        QTest::qWait(10);
    }
    return false;
}

const char* NameOf(int sig) { return sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "SIGINT"; }

}  // namespace

class EndFromOutside : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    // Any of the three, idle or at any moment of a run: the window closes as
    // for F10, with the choices saved, and the run ends.
    void signalClosesAsF10_data() {
        QTest::addColumn<int>("sig");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("status");
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) QTest::addRow("%s, idle", NameOf(sig)) << sig << "idle" << QString();
        QTest::newRow("SIGTERM, reset pulse") << SIGTERM << "pulse" << Text(texts::SearchCancelled);
        QTest::newRow("SIGHUP, search") << SIGHUP << "search" << Text(texts::SearchCancelled);
        QTest::newRow("SIGTERM, writing") << SIGTERM << "writing" << Text(texts::WritingCancelled);
    }
    void signalClosesAsF10() {
        QFETCH(int, sig);
        QFETCH(QString, moment);
        QFETCH(QString, status);
        WindowFixture fixture;
        MainWindow& window = fixture.Open(fixture.Write("prog.hex", HexWithDataRecords(6)).toStdString());
        QList<int> endedBy;
        OutsideCloseRequests outside(window, [&](int s) { endedBy << s; });
        QSignalSpy finished(&window, &MainWindow::finished);
        fixture.PortList()->setFocus();
        fixture.Key(Qt::Key_Down);  // COM2, which the close must save

        FakeBootloaderPort& port = fixture.Port();
        port.answerSearchAfter = moment == "writing" ? 0 : FakeBootloaderPort::NeverAnswer;
        if (moment == "idle") {
            raise(sig);
            QTRY_COMPARE(finished.count(), 1);
        } else {
            if (moment == "pulse") {
                QObject::connect(fixture.StatusLine(), &QLineEdit::textChanged, [&](const QString& text) {
                    if (text == Text(texts::Reset)) raise(sig);
                });
            }
            if (moment == "search")
                port.onSearch = [&](int attempt) {
                    if (attempt == 2) raise(sig);
                };
            if (moment == "writing")
                port.onFrame = [&](int frame) {
                    if (frame == 2) raise(sig);
                };
            fixture.Click(fixture.ProgramButton());
            QCOMPARE(fixture.StatusLine()->text(), status);
            QCOMPARE(port.ends, 0);
            QCOMPARE(finished.count(), 1);
        }
        QVERIFY(!window.isVisible());
        QVERIFY(endedBy.isEmpty());
        QVERIFY(fixture.Ui().messages.empty());
        QVERIFY(fixture.ReadSettings().contains("\r\nPort=COM2\r\n"));
    }

    // A run held by a box or the file dialog when the signal comes: nobody
    // is left to answer them, so they close with the window and the run ends.
    void signalClosesTheBoxThatHoldsTheRun_data() {
        QTest::addColumn<QString>("holder");
        QTest::newRow("HEX error box") << "QMessageBox";
        QTest::newRow("file dialog") << "QFileDialog";
    }
    void signalClosesTheBoxThatHoldsTheRun() {
        QFETCH(QString, holder);
        WindowFixture fixture;
        const QByteArray hex = holder == "QMessageBox"
                                   ? HexRecord(0, QByteArray::fromHex("3F01")) + "\r\n" + HexRecord(0, {}, 1)
                                   : HexWithDataRecords(2);
        WindowServices services;
        services.ui = MakeDesktopUi();  // real modal boxes and dialog
        MainWindow& window = fixture.Open(fixture.Write("prog.hex", hex).toStdString(), std::move(services));
        QList<int> endedBy;
        OutsideCloseRequests outside(window, [&](int s) { endedBy << s; });
        QSignalSpy finished(&window, &MainWindow::finished);
        if (holder == "QFileDialog") {
            fixture.Port().answerSearchAfter = FakeBootloaderPort::NeverAnswer;
            fixture.Port().onSearch = [&](int attempt) {
                if (attempt == 2) WindowFixture::AtNextPump([&] { fixture.Key(Qt::Key_F2); });
            };
        }
        QString heldBy;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !heldBy.isEmpty()) return;
            heldBy = modal->metaObject()->className();
            raise(SIGTERM);
        });
        watch.start(20);

        fixture.Click(fixture.ProgramButton());

        QCOMPARE(heldBy, holder);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!window.isVisible());
        QVERIFY(endedBy.isEmpty());
        QVERIFY(fixture.ReadSettings().startsWith("[Setup]\r\n"));
    }

    // A run the close cannot end (held where nobody answers): the window
    // closes and saves at the first signal, and the second ends the program
    // while the run is still under way.
    void secondSignalDuringAHeldRunEndsAtOnce() {
        WindowFixture fixture;
        const QByteArray hex = HexRecord(0, QByteArray::fromHex("3F01")) + "\r\n" + HexRecord(0, {}, 1);
        MainWindow& window = fixture.Open(fixture.Write("prog.hex", hex).toStdString());
        std::function<void(int)> onEnd;
        QList<int> endedBy;
        OutsideCloseRequests outside(window, [&](int s) {
            endedBy << s;
            if (onEnd) onEnd(s);
        });
        QSignalSpy finished(&window, &MainWindow::finished);
        bool busyAtEnd = false, savedBeforeSecond = false;
        fixture.Ui().onMessage = [&](const QString&) {
            if (!endedBy.isEmpty()) return;
            raise(SIGTERM);
            QEventLoop hold;
            QTimer poll;
            bool second = false;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (window.isVisible() || second) return;
                second = true;
                savedBeforeSecond = fixture.ReadSettings().startsWith("[Setup]\r\n");
                raise(SIGTERM);
            });
            poll.start(10);
            onEnd = [&](int) {
                busyAtEnd = fixture.Busy();
                hold.quit();
            };
            QTimer::singleShot(WindowFixture::RunWatchdogMs / 2, &hold, &QEventLoop::quit);
            hold.exec();
            onEnd = nullptr;
        };

        fixture.Click(fixture.ProgramButton());

        QCOMPARE(endedBy, QList<int>{SIGTERM});
        QVERIFY(savedBeforeSecond);
        QVERIFY(busyAtEnd);
        QCOMPARE(finished.count(), 1);  // once the held run had returned
    }

    // The application asked to quit by someone else (the session manager's
    // end of the session does so): the same close request, never an end at
    // once.
    void applicationQuitClosesAsF10() {
        WindowFixture fixture;
        MainWindow& window = fixture.Open();
        QList<int> endedBy;
        OutsideCloseRequests outside(window, [&](int s) { endedBy << s; });
        QSignalSpy finished(&window, &MainWindow::finished);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!window.isVisible());
        QCOMPARE(finished.count(), 1);
        QVERIFY(endedBy.isEmpty());
        QVERIFY(fixture.ReadSettings().startsWith("[Setup]\r\n"));
    }

    // The real program, offscreen in a directory of its own: the signal
    // saves korvane.ini and the program ends normally.
    void programSavesAndEndsOnSignal_data() {
        QTest::addColumn<int>("sig");
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) QTest::newRow(NameOf(sig)) << sig;
    }
    void programSavesAndEndsOnSignal() {
        QFETCH(int, sig);
        QTemporaryDir dir;
        test::ChildProcess korvane(KORVANE_PROGRAM, {}, dir.path().toStdString());
        QVERIFY(korvane.Started());
        QVERIFY(WaitUntilCatching(korvane.Pid(), sig));
        korvane.Signal(sig);
        QCOMPARE(korvane.Wait(30s), std::optional<int>(0));
        QFile settings(QDir(dir.path()).filePath("korvane.ini"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(), "[Setup]\r\nFile=" + QDir(dir.path()).canonicalPath().toUtf8() +
                                         "/\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n");
    }

    // A program in a step that does not return to the event loop (a long
    // look through a huge file, say) takes the first signal only when the
    // loop runs again; a second one ends it there and then, from its handler.
    void secondSignalEndsAProgramThatDoesNotPump_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");  // 0: none
        QTest::addColumn<int>("status");
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) QTest::addRow("%s twice", NameOf(sig)) << sig << sig << 128 + sig;
        QTest::newRow("SIGTERM, then SIGINT") << SIGTERM << SIGINT << 128 + SIGINT;
        // The first alone closes the window once the step is over.
        QTest::newRow("SIGTERM once") << SIGTERM << 0 << 0;
    }
    void secondSignalEndsAProgramThatDoesNotPump() {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, status);
        QTemporaryDir dir;
        test::ChildProcess stuck(KORVANE_STUCK_WINDOW, {second != 0 ? "30" : "2"}, dir.path().toStdString());
        QVERIFY(stuck.WaitForOutput("stuck\n", 30s));
        stuck.Signal(first);
        QCOMPARE(stuck.Wait(500ms), std::nullopt);
        if (second != 0) stuck.Signal(second);
        QCOMPARE(stuck.Wait(20s), std::optional<int>(status));
        QCOMPARE(QFile::exists(QDir(dir.path()).filePath("korvane.ini")), second == 0);
    }

    // Started with its standard streams closed, the program gives their
    // numbers to /dev/null, so that no file or port it opens later takes
    // them and gets what is written to stdout or stderr.
    void programOpensMissingStandardStreams() {
        QTemporaryDir dir;
        test::ChildProcess korvane("/bin/sh", {"-c", "exec \"$0\" <&- >&- 2>&-", KORVANE_PROGRAM},
                                   dir.path().toStdString());
        QVERIFY(WaitUntilCatching(korvane.Pid(), SIGTERM));
        for (int fd : {0, 1, 2}) {
            std::error_code error;
            const auto path = "/proc/" + std::to_string(korvane.Pid()) + "/fd/" + std::to_string(fd);
            QCOMPARE(QString::fromStdString(std::filesystem::read_symlink(path, error).string()), QString("/dev/null"));
        }
        korvane.Signal(SIGTERM);
        QCOMPARE(korvane.Wait(30s), std::optional<int>(0));
    }

    // The first parameter is the HEX file even where Qt would take it as one
    // of its own options.
    void programTakesTheFirstParameterBeforeQt_data() {
        QTest::addColumn<QString>("parameter");
        QTest::newRow("-reverse") << "-reverse";
        QTest::newRow("-style=fusion") << "-style=fusion";
    }
    void programTakesTheFirstParameterBeforeQt() {
        QFETCH(QString, parameter);
        QTemporaryDir dir;
        test::ChildProcess korvane(KORVANE_PROGRAM, {parameter.toStdString()}, dir.path().toStdString());
        QVERIFY(WaitUntilCatching(korvane.Pid(), SIGTERM));
        korvane.Signal(SIGTERM);
        QCOMPARE(korvane.Wait(30s), std::optional<int>(0));
        QFile settings(QDir(dir.path()).filePath("korvane.ini"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(),
                 "[Setup]\r\nFile=" + parameter.toUtf8() + "\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n");
    }

    // The real program whose save fails: the first SIGTERM shows the error
    // report and the window stays; a second one ends the program by SIGTERM.
    void programEndsOnASecondSignalWhenTheSaveFails() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(QDir(dir.path()).filePath("korvane.ini")));
        test::ChildProcess korvane(KORVANE_PROGRAM, {}, dir.path().toStdString());
        QVERIFY(WaitUntilCatching(korvane.Pid(), SIGTERM));
        korvane.Signal(SIGTERM);
        QCOMPARE(korvane.Wait(1s), std::nullopt);
        korvane.Signal(SIGTERM);
        QCOMPARE(korvane.Wait(30s), std::optional<int>(128 + SIGTERM));
    }
};

QTEST_MAIN(EndFromOutside)
#include "tst_end_from_outside.moc"
