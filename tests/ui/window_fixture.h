// A main window under test: a temporary working directory, the window
// created in it with a recording SystemUi, a fake bootloader port and short
// pulses, keys delivered the way the platform delivers them, its widgets
// found by their object names, and a record of every status text and
// progress position the window showed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/fake_bootloader_port.h"
#include "tests/ui/fake_system_ui.h"
#include "ui/main_window.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace korvane::test {

using test::FakeBootloaderPort;

// One Intel HEX record, CR LF ended, with its checksum.
QByteArray HexRecord(int byteAddress, const QByteArray& data, int type = 0);
// count data records of two bytes at consecutive words, then the end record.
QByteArray HexWithDataRecords(int count);

// The status texts of a run, as the window shows them.
QString Text(const char* utf8);

class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    QString Dir() const;                                          // the working directory, no trailing separator
    QString Write(const QString& name, const QByteArray& bytes);  // full path
    QByteArray ReadSettings() const;                              // korvane.ini as bytes

    // Creates the window in the working directory, as started there with
    // firstParameter, and shows it. Services the test does not give are
    // the fakes below and, while ShortPulses is set, ShortPulse.
    MainWindow& Open(const std::optional<std::string>& firstParameter = std::nullopt, WindowServices services = {});

    MainWindow& Window() const { return *window_; }
    FakeSystemUi& Ui() const { return *ui_; }
    FakeBootloaderPort& Port() const { return *port_; }
    bool Cancelled() const;
    bool Busy() const;

    // The window's widget with the object name given (see widget_names);
    // the test program stops when there is none of that kind.
    template <typename Child>
    Child* Find(const char* objectName) const {
        auto* child = window_->findChild<Child*>(QString::fromUtf8(objectName));
        if (child == nullptr) qFatal("the window has no %s", objectName);
        return child;
    }
    QLineEdit* FileNameEdit() const;
    QPushButton* ChooseFileButton() const;
    QComboBox* PortList() const;
    QComboBox* RateList() const;
    QCheckBox* EepromBox() const;
    QLineEdit* StatusLine() const;
    QProgressBar* ProgressBar() const;
    QPushButton* ProgramButton() const;
    QPushButton* CancelButton() const;
    QPushButton* HelpButton() const;
    QTimer* PulseTimer() const;

    // A key press for the window, delivered like the platform's: first to
    // the window, then to the control that has the focus.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Click(QWidget* control);

    // Runs action at the next message pump: a run pumps messages, so this is
    // how a test acts while a click or key that started the run is on the stack.
    static void AtNextPump(std::function<void()> action);

    // A run that is still under way this long after the window was opened
    // fails the test and is cancelled, so that a run that would never end
    // fails instead of hanging.
    static constexpr int RunWatchdogMs = 20000;
    // The pulses' length where a test does not look at it.
    static constexpr std::chrono::milliseconds ShortPulse{20};
    bool shortPulses = true;  // false: the window's own pulse length

    QStringList statuses;  // every text the status line showed
    QList<int> progress;   // every position the progress bar took

private:
    QTemporaryDir dir_;
    FakeSystemUi* ui_ = nullptr;
    FakeBootloaderPort* port_ = nullptr;
    std::unique_ptr<MainWindow> window_;
    QTimer* watchdog_ = nullptr;
};

}  // namespace korvane::test
