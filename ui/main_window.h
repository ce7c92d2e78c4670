// Unit Main: the program's one window, TMainForm. It shows the HEX file, the
// port, the baud rate and the EEPROM choice, carries the status line, the
// progress bar and Timer1 that a run uses, and turns its buttons, keys, lists
// and check box into the program's commands. A run is called synchronously
// from its handlers and reaches back through the Host interface.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "boot/host.h"
#include "boot/port_names.h"
#include "boot/programmer.h"
#include "boot/serial_devices.h"
#include "boot/serial_port.h"
#include "ui/port_list.h"
#include "settings/settings_file.h"
#include "ui/system_ui.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace korvane {
class Bevel;
class HelpWindow;
class KeyPreview;

// Makes the serial port once the [Ports] map of the settings file is known.
using PortFactory = std::function<std::unique_ptr<SerialPort>(const PortLookup&)>;

// What the window takes from outside; empty members give the real ones.
struct FormServices {
    std::unique_ptr<SystemUi> Ui;  // message boxes, file dialog, beep
    PortFactory MakePort;          // the platform's serial port
    DeviceTree Devices;            // where serial devices are looked for
};
}  // namespace korvane

class TMainForm final : public QWidget, public korvane::Host {
    Q_OBJECT

public:
    // Creating the window runs FormCreate with the process's current
    // directory and the first command-line parameter.
    TMainForm(const std::string& currentDir, const std::optional<std::string>& firstParameter,
              korvane::FormServices services = {});
    ~TMainForm() override;

    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // The components, owned by the window.
    QPushButton* Button1;
    QLineEdit* Edit1;
    QLabel* Label3;
    QLabel* Label4;
    korvane::PortList* ComboBox2;
    korvane::OpenDialogOptions OpenDialog1;
    QPushButton* Button2;
    QLineEdit* Edit2;
    korvane::Bevel* Bevel1;
    QProgressBar* ProgressBar1;
    korvane::Bevel* Bevel2;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label5;
    QCheckBox* CheckBox1;
    QTimer* Timer1;
    QLabel* Label6;
    QPushButton* Button3;
    QPushButton* Button4;

    // The handlers. Each runs wrapped: an error that leaves it reaches the
    // error report and the window goes on.
    void Button1Click();
    void Programing(const std::string& fileName);
    void Button2Click();
    void ComboBox2Change();
    bool FormCloseQuery();
    void ComboBox1Change();
    void CheckBox1Click();
    void Timer1Timer();
    void Button3Click();
    void FormKeyDown(int key);
    void FileSearch();
    void Button4Click();

    // The close request as F10 gives it, asked for from outside the window
    // (a signal, the session's end). A box or the file dialog that holds a
    // run is closed with the window, as nobody is left to answer it. False,
    // doing nothing, when the window has closed already or its close request
    // is still under way.
    bool CloseFromOutside();

    const korvane::SettingsFile& Settings() const { return settings_; }
    // The run; absent only if the window's creation failed.
    korvane::Programmer* Runner() const { return programmer_.get(); }

    // Where the Help command looks for the help document, in this order.
    QStringList HelpDirectories;
    korvane::HelpWindow* Help() const { return help_.get(); }

    // Host: what a run uses of the window.
    void SetStatus(const std::string& text) override;
    void SetProgress(int position) override;
    void PumpEvents() override;
    void WaitPulse() override;
    bool EepromTicked() override;
    void ShowMessage(const std::string& text) override;
    void ShowDetailedMessage(const std::string& text, const std::string& detail) override;
    void ShowError(const std::string& text) override;
    void Beep() override;

signals:
    // The window has closed and no run is left on the stack: the program
    // may end.
    void Finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void FormCreate(const std::string& currentDir, const std::optional<std::string>& firstParameter);
    void SetCancelled();
    void Finish();

    // Runs a handler; an error that leaves it goes to the error report.
    void Guarded(const std::function<void()>& handler);

    korvane::SettingsFile settings_;
    std::unique_ptr<korvane::SystemUi> ui_;
    korvane::PortFactory makePort_;
    korvane::PortLookup ports_;  // the [Ports] map and where devices are found
    std::unique_ptr<korvane::SerialPort> port_;
    std::unique_ptr<korvane::Programmer> programmer_;
    std::unique_ptr<korvane::HelpWindow> help_;
    std::unique_ptr<korvane::KeyPreview> keyPreview_;
    bool saveFailed_ = false;  // the last close request's save failed
    bool closed_ = false;      // a close request was allowed
    bool closing_ = false;     // a close request is on the stack
};
