// The program's one window. It shows the HEX file, the port, the baud rate
// and the EEPROM choice, carries the status line, the progress bar and the
// timer a run waits its pulses on, and turns its buttons, keys, lists and
// check box into the program's commands. A run is called synchronously from
// its commands and reaches back through the Host interface.
#pragma once

#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "loader/host.h"
#include "loader/programmer.h"
#include "serial/port_binding.h"
#include "serial/port_names.h"
#include "serial/serial_devices.h"
#include "serial/serial_port.h"
#include "settings/settings_file.h"
#include "ui/system_ui.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace korvane {
class HelpWindow;
class KeyPreview;
class PortList;

// Each widget's objectName: its name in the window's design. Tests find the
// widgets by these names.
namespace widget_names {
inline constexpr const char* FileNameEdit = "Edit1";
inline constexpr const char* ChooseFileButton = "Button1";
inline constexpr const char* PortLabel = "Label3";
inline constexpr const char* PortList = "ComboBox2";
inline constexpr const char* RateList = "ComboBox1";
inline constexpr const char* RateLabel = "Label5";
inline constexpr const char* EepromBox = "CheckBox1";
inline constexpr const char* TopBevel = "Bevel1";
inline constexpr const char* StatusLine = "Edit2";
inline constexpr const char* StatusLabel = "Label4";
inline constexpr const char* ProgressBar = "ProgressBar1";
inline constexpr const char* ProgramButton = "Button2";
inline constexpr const char* CancelButton = "Button3";
inline constexpr const char* HelpButton = "Button4";
inline constexpr const char* BottomBevel = "Bevel2";
inline constexpr const char* CreditLabel = "Label1";
inline constexpr const char* WebAddressLabel = "Label6";
inline constexpr const char* PulseTimer = "Timer1";
// The file dialog ("OpenDialog1") is no child of the window: chooseFile()
// gives SystemUi::chooseFile its OpenFileOptions each time.
}  // namespace widget_names

// Makes the serial port once the [Ports] map of the settings file is known.
using PortFactory = std::function<std::unique_ptr<SerialPort>(const PortLookup&)>;

// What the window takes from outside; empty members give the real ones.
struct WindowServices {
    std::unique_ptr<SystemUi> ui;  // message boxes, file dialog, beep
    PortFactory makePort;          // the platform's serial port
    DeviceTree devices;            // where serial devices are looked for
    // The ports the system lists (serial/system_ports.h), whose ports beyond
    // COM6 the port list offers after COM1..COM6. Empty: the system's own
    // where it keeps such a list (Windows); none elsewhere.
    std::function<std::vector<PortDevice>()> listedPorts;
    // How long a reset or restart pulse lasts; empty: PulseDelay. Tests
    // shorten it where the pulse's length is not what they look at.
    std::optional<std::chrono::milliseconds> pulse;
};

class MainWindow final : public QWidget, public Host {
    Q_OBJECT

public:
    // Loads the settings of currentDir, takes the first command-line
    // parameter as the file, and sets the controls from them.
    MainWindow(const std::string& currentDir, const std::optional<std::string>& firstParameter,
               WindowServices services = {});
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The close request as F10 gives it, asked for from outside the window
    // (a signal, the session's end). A box or the file dialog that holds a
    // run is closed with the window, as nobody is left to answer it. False,
    // doing nothing, when the window has closed already or its close request
    // is still under way.
    bool closeFromOutside();

    // What a close request does before the window goes: cancel, save the
    // settings, end a run and close the port. False keeps the window open
    // (the save failed for the first time).
    bool prepareToClose();

    const SettingsFile& settings() const { return settings_; }
    // The run; absent only if the window's creation failed.
    Programmer* runner() const { return programmer_.get(); }

    // Where the Help command looks for the help document, in this order.
    void setHelpDirectories(const QStringList& directories) { helpDirectories_ = directories; }
    HelpWindow* helpWindow() const { return help_.get(); }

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
    void Identified(const BootloaderIdentity& identity) override;

public slots:
    // The commands. Given by their buttons and keys, each runs guarded: an
    // error that leaves it reaches the error report and the window goes on.
    void chooseFile();
    // A file dropped on the window: chosen as chooseFile chooses one.
    void dropFile(const QString& path);
    void program();
    void cancel();
    void showHelp();

signals:
    // The window has closed and no run is left on the stack: the program
    // may end.
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onPortChosen();
    void onRateChosen();
    void onEepromToggled();
    void onPulseTimer();

private:
    void createControls();
    void connectControls();
    void loadSettings(const std::string& currentDir, const std::optional<std::string>& firstParameter);
    void onKeyPressed(int key);
    void takeChosenFile(const QString& chosen);
    bool hexFileOpens(const std::string& fileName);
    void runProgrammer(const std::string& fileName);
    // The title: the caption, and the chip Chip= in [Target] names.
    void showChipInTitle();
    void setCancelled();
    void finish();

    // Runs a handler; an error that leaves it goes to the error report.
    void guarded(const std::function<void()>& handler);

    QLineEdit* fileNameEdit_ = nullptr;
    QPushButton* chooseFileButton_ = nullptr;
    PortList* portList_ = nullptr;
    QComboBox* rateList_ = nullptr;
    QCheckBox* eepromBox_ = nullptr;
    QLineEdit* statusLine_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* programButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QTimer* pulseTimer_ = nullptr;

    SettingsFile settings_;
    std::unique_ptr<SystemUi> ui_;
    PortFactory makePort_;
    PortLookup ports_;                   // the [Ports] map and where devices are found
    std::string chipName_;               // Chip= in [Target], as written there
    const chips::Chip* chip_ = nullptr;  // the chip it names; none when none is named or it is unknown
    PortBindings portBindings_;          // the device each name led to when the port list last showed it
    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<SerialPort> checkedPort_;  // port_, opened only on the device the list showed
    std::unique_ptr<Programmer> programmer_;
    QStringList helpDirectories_;
    std::unique_ptr<HelpWindow> help_;
    std::unique_ptr<KeyPreview> keyPreview_;
    bool saveFailed_ = false;  // the last close request's save failed
    bool closed_ = false;      // a close request was allowed
    bool closing_ = false;     // a close request is on the stack
};

}  // namespace korvane
