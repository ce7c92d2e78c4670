// MainWindow: creation and the commands.
#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "chips/chips.h"
#include "common/line_ends.h"
#include "hexfile/file_error.h"
#include "hexfile/hex_file.h"
#include "loader/pulse.h"
#include "serial/serial_backend.h"
#include "serial/system_ports.h"
#include "serial/usb_adapter.h"
#include "ui/file_drop.h"
#include "ui/file_name_parts.h"
#include "ui/form_texts.h"
#include "ui/help_window.h"
#include "ui/key_preview.h"
#include "ui/port_list.h"

namespace korvane {

namespace {

// Setup.File holds the path as the program holds paths, with the system's
// separators: Qt's file dialog gives "/" on Windows too, where the file's
// name and folder are split at "\". On Windows that is UTF-8 text
// (common/windows_paths.h), which holds every name the dialog can give;
// elsewhere the file system's bytes.
QString FromSystemPath(const std::string& path) {
#ifdef Q_OS_WIN
    return QString::fromStdString(path);
#else
    return QFile::decodeName(path.c_str());
#endif
}
std::string ToSystemPath(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toStdString();
#else
    return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
#endif
}

// The system's own list of serial ports where the window offers the ports
// beyond COM6 from it; none elsewhere.
std::function<std::vector<PortDevice>()> SystemPortList() {
    if constexpr (PortsBeyondListOffered) return SystemListedPorts;
    return nullptr;
}

}  // namespace

MainWindow::MainWindow(const std::string& currentDir, const std::optional<std::string>& firstParameter,
                       WindowServices services)
    : ui_(services.ui ? std::move(services.ui) : MakeDesktopUi()),
      makePort_(services.makePort ? std::move(services.makePort)
                                  : [](const PortLookup& ports) { return CreateSystemSerialPort(ports); }),
      ports_({}, std::move(services.devices)),
      helpDirectories_(DefaultHelpDirectories()) {
    createControls();
    portList_->listedPorts = services.listedPorts ? std::move(services.listedPorts) : SystemPortList();
    pulseTimer_->setInterval(services.pulse.value_or(PulseDelay));
    connectControls();
    guarded([&] { loadSettings(currentDir, firstParameter); });
    keyPreview_ = std::make_unique<KeyPreview>(
        *this, [this](const QKeyEvent& key) { guarded([&] { onKeyPressed(key.key()); }); });
    new FileDrop(*this, [this](const QString& path) { guarded([&] { dropFile(path); }); });
}

MainWindow::~MainWindow() = default;

void MainWindow::connectControls() {
    const auto guard = [this](void (MainWindow::*handler)()) {
        return [this, handler] { guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(chooseFileButton_, &QPushButton::clicked, this, guard(&MainWindow::chooseFile));
    connect(programButton_, &QPushButton::clicked, this, guard(&MainWindow::program));
    connect(cancelButton_, &QPushButton::clicked, this, guard(&MainWindow::cancel));
    connect(helpButton_, &QPushButton::clicked, this, guard(&MainWindow::showHelp));
    // activated: the operator chose an item; a choice made by the program
    // calls no handler.
    connect(portList_, &QComboBox::activated, this, guard(&MainWindow::onPortChosen));
    connect(rateList_, &QComboBox::activated, this, guard(&MainWindow::onRateChosen));
    // toggled: every change of the tick, also one made by the program.
    connect(eepromBox_, &QCheckBox::toggled, this, guard(&MainWindow::onEepromToggled));
    connect(pulseTimer_, &QTimer::timeout, this, guard(&MainWindow::onPulseTimer));
}

void MainWindow::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowError(error.what());
    } catch (...) {
        ShowError(form_texts::UnknownError);
    }
}

void MainWindow::loadSettings(const std::string& currentDir, const std::optional<std::string>& firstParameter) {
    setWindowTitle(QString::fromUtf8(form_texts::Caption));
    // The settings, the command-line file and whether that file exists. A
    // file name that korvane.ini could not keep is not taken: given on the
    // command line, or put into the file by hand (a lone CR stays inside its
    // line there); the close then saves an empty name.
    bool refused = firstParameter && HoldsLineEnd(*firstParameter);
    // A port beyond COM6 is kept where the list offers those.
    settings_.keepPortBeyondList = static_cast<bool>(portList_->listedPorts);
    settings_.Load(currentDir, refused ? std::nullopt : firstParameter);
    if (HoldsLineEnd(settings_.setup.file)) {
        refused = true;
        settings_.setup.file.clear();
        settings_.fileOk = false;
    }
    ports_.map = LoadPortMap(settings_.settingsPath);
    // The chip Chip= in [Target] names: the title shows it, and every run
    // checks the file against it.
    chipName_ = LoadTargetChip(settings_.settingsPath);
    chip_ = chips::FindChip(chipName_);
    showChipInTitle();
    port_ = makePort_(ports_);
    checkedPort_ = std::make_unique<BindingCheckedPort>(*port_, ports_, portBindings_);
    // A fresh run object: neither busy nor cancelled.
    RunOptions options;
    options.chip = chip_;
    programmer_ = std::make_unique<Programmer>(*this, *checkedPort_, options);

    fileNameEdit_->setText(FromSystemPath(NamePart(settings_.setup.file)));
    // The same lookup the run's port opens its device with. What the list
    // shows for a name is the device a run may open it on: a name that
    // leads elsewhere by the time of the run is refused until the list
    // has been opened again.
    portList_->devices = [this] {
        std::vector<PortDevice> ports = ComPorts(ports_);
        portBindings_.Remember(ports);
        return ports;
    };
    portList_->adapterOf = [this](const PortDevice& port) { return AdapterOfPort(port, ports_.devices); };
    portList_->choose(QString::fromStdString(settings_.setup.port));
    portList_->showDevices();
    rateList_->setCurrentIndex(settings_.speedIndex);
    // Ticking the box runs onEepromToggled, which stores 1 again.
    if (settings_.setup.eeprom == 1) eepromBox_->setChecked(true);
    if (refused) ShowMessage(form_texts::FileNameWithLineEnd);
}

void MainWindow::setCancelled() {
    if (programmer_) programmer_->Cancel();
}

void MainWindow::chooseFile() {
    setCancelled();
    const std::string& file = settings_.setup.file;
    OpenFileOptions options;
    options.nameFilter = QString::fromUtf8(form_texts::HexFilter);
    options.directory = FromSystemPath(InitialDirectory(file));
    options.fileName = FromSystemPath(NamePart(file));
    const std::optional<QString> chosen = ui_->chooseFile(this, options);
    if (chosen) takeChosenFile(*chosen);
}

// A file dropped on the window is chosen as the dialog chooses one, and
// sets Cancelled as the dialog does.
void MainWindow::dropFile(const QString& path) {
    setCancelled();
    takeChosenFile(path);
}

void MainWindow::takeChosenFile(const QString& chosen) {
    if (HoldsLineEnd(chosen.toStdString())) {
        ShowMessage(form_texts::FileNameWithLineEnd);
        return;
    }
    try {
        settings_.fileOk = true;
        settings_.setup.file = ToSystemPath(chosen);
        fileNameEdit_->setText(FromSystemPath(NamePart(settings_.setup.file)));
    } catch (const std::exception&) {
        ShowMessage(form_texts::FileReadError);
    }
}

void MainWindow::program() {
    if (!settings_.fileOk) {
        ShowMessage(form_texts::NoHexFile);
        return;
    }
    // A start during a run returns at once, as the run itself would.
    if (!programmer_ || programmer_->IsBusy()) return;
    // A chip the catalogue does not know: no run until korvane.ini names one it knows.
    if (!chipName_.empty() && chip_ == nullptr) {
        ShowMessage("unknown chip '" + chipName_ + "' in Chip= of [Target] in " + settings_.settingsPath +
                    ": the catalogue has " + chips::ChipChoices());
        return;
    }
    if (!hexFileOpens(settings_.setup.file)) return;
    runProgrammer(settings_.setup.file);
}

// Before the target is reset: a file that can't be opened (gone, held by a
// writer, its path too long) would leave the target waiting in its
// bootloader for nothing. The run's own opener judges it, so the error
// report is the one the run would give.
bool MainWindow::hexFileOpens(const std::string& fileName) {
    try {
        HexFile probe(fileName);
        probe.Reset();
        probe.Close();
    } catch (const FileError& error) {
        ShowError(error.what());
        return false;
    }
    return true;
}

// The chip named, and once a run's bootloader has said who it is, what it
// said (Identified); each run starts from the name alone.
void MainWindow::showChipInTitle() {
    if (chip_ != nullptr)
        setWindowTitle(QString::fromUtf8(form_texts::Caption) + " - " +
                       QString::fromUtf8(chip_->name.data(), static_cast<qsizetype>(chip_->name.size())));
}

void MainWindow::runProgrammer(const std::string& fileName) {
    if (!programmer_) return;
    showChipInTitle();
    programmer_->Run(fileName, {settings_.setup.port, settings_.setup.speed});
    // A window closed during the run has waited for the run to come back.
    if (closed_ && !programmer_->IsBusy()) finish();
}

void MainWindow::cancel() { setCancelled(); }

// The help document at its contents, then at the window's topic. A missing
// document shows nothing.
void MainWindow::showHelp() {
    const QString path = FindHelpFile(helpDirectories_);
    if (path.isEmpty()) return;
    if (!help_) help_ = std::make_unique<HelpWindow>();
    help_->showTopic(path, QString::fromUtf8(form_texts::HelpTopic));
}

void MainWindow::onPortChosen() {
    setCancelled();
    settings_.setup.port = portList_->currentText().toStdString();
}

void MainWindow::onRateChosen() {
    setCancelled();
    settings_.setup.speed = rateList_->currentText().toStdString();
}

// The box itself decides what a run sends; Setup.Eeprom is the copy that is
// saved.
void MainWindow::onEepromToggled() {
    setCancelled();
    settings_.setup.eeprom = eepromBox_->isChecked() ? 1 : 0;
}

void MainWindow::onPulseTimer() { pulseTimer_->stop(); }

// Any modifier gives the same command; the key goes on to the focused
// control afterwards.
void MainWindow::onKeyPressed(int key) {
    switch (key) {
        case Qt::Key_Escape: cancel(); break;
        case Qt::Key_F1: showHelp(); break;
        case Qt::Key_F2: chooseFile(); break;
        case Qt::Key_F4: program(); break;
        case Qt::Key_F10: close(); break;
        default: break;
    }
}

}  // namespace korvane
