// TMainForm: creation and the commands.
#include "ui/main_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "boot/serial_backend.h"
#include "ui/file_name_parts.h"
#include "ui/form_texts.h"
#include "ui/help_window.h"
#include "ui/key_preview.h"
#include "ui/port_list.h"

using namespace korvane;

namespace {

// Setup.File holds the path as the system's bytes.
QString FromSystemPath(const std::string& path) { return QFile::decodeName(path.c_str()); }
std::string ToSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

TMainForm::TMainForm(const std::string& currentDir,
                     const std::optional<std::string>& firstParameter, FormServices services)
    : HelpDirectories(DefaultHelpDirectories()),
      ui_(services.Ui ? std::move(services.Ui) : MakeDesktopUi()),
      makePort_(services.MakePort ? std::move(services.MakePort) : [](const PortLookup& ports) {
          return CreateSystemSerialPort(ports);
      }),
      ports_({}, std::move(services.Devices)) {
    CreateControls();
    ConnectHandlers();
    Guarded([&] { FormCreate(currentDir, firstParameter); });
    keyPreview_ = std::make_unique<KeyPreview>(*this, [this](const QKeyEvent& key) {
        Guarded([&] { FormKeyDown(key.key()); });
    });
}

TMainForm::~TMainForm() = default;

void TMainForm::ConnectHandlers() {
    const auto guard = [this](void (TMainForm::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Button1, &QPushButton::clicked, this, guard(&TMainForm::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guard(&TMainForm::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guard(&TMainForm::Button3Click));
    connect(Button4, &QPushButton::clicked, this, guard(&TMainForm::Button4Click));
    // activated: the operator chose an item; a choice made by the program
    // calls no handler.
    connect(ComboBox2, &QComboBox::activated, this, guard(&TMainForm::ComboBox2Change));
    connect(ComboBox1, &QComboBox::activated, this, guard(&TMainForm::ComboBox1Change));
    // toggled: every change of the tick, also one made by the program.
    connect(CheckBox1, &QCheckBox::toggled, this, guard(&TMainForm::CheckBox1Click));
    connect(Timer1, &QTimer::timeout, this, guard(&TMainForm::Timer1Timer));
}

void TMainForm::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowError(error.what());
    } catch (...) {
        ShowError(form_texts::UnknownError);
    }
}

void TMainForm::FormCreate(const std::string& currentDir,
                           const std::optional<std::string>& firstParameter) {
    setWindowTitle(QString::fromUtf8(form_texts::Caption));
    // The settings, the command-line file and FileOk.
    settings_.Load(currentDir, firstParameter);
    ports_.map = LoadPortMap(settings_.SettingsPath);
    port_ = makePort_(ports_);
    // A fresh run object: Busy and Cancelled start cleared.
    programmer_ = std::make_unique<Programmer>(*this, *port_);

    Edit1->setText(FromSystemPath(NamePart(settings_.Setup.File)));
    // The same lookup the run's port opens its device with.
    ComboBox2->Devices = [this] { return ComPorts(ports_); };
    ComboBox2->ShowDevices();
    ComboBox2->setCurrentIndex(settings_.PortIndex);
    ComboBox1->setCurrentIndex(settings_.SpeedIndex);
    // Ticking the box runs CheckBox1Click, which stores 1 again.
    if (settings_.Setup.Eeprom == 1) CheckBox1->setChecked(true);
}

void TMainForm::SetCancelled() {
    if (programmer_) programmer_->Cancel();
}

// Choose file.
void TMainForm::Button1Click() { FileSearch(); }

void TMainForm::FileSearch() {
    SetCancelled();
    const std::string& file = settings_.Setup.File;
    OpenDialog1.Filter = QString::fromUtf8(form_texts::HexFilter);
    OpenDialog1.InitialDir = FromSystemPath(InitialDirectory(file));
    OpenDialog1.FileName = FromSystemPath(NamePart(file));
    const std::optional<QString> chosen = ui_->Execute(this, OpenDialog1);
    if (!chosen) return;
    try {
        settings_.FileOk = true;
        settings_.Setup.File = ToSystemPath(*chosen);
        Edit1->setText(FromSystemPath(NamePart(settings_.Setup.File)));
    } catch (const std::exception&) {
        ShowMessage(form_texts::FileReadError);
    }
}

// Program.
void TMainForm::Button2Click() {
    if (!settings_.FileOk) {
        ShowMessage(form_texts::NoHexFile);
        return;
    }
    Programing(settings_.Setup.File);
}

void TMainForm::Programing(const std::string& fileName) {
    if (!programmer_) return;
    programmer_->Run(fileName, {settings_.Setup.Port, settings_.Setup.Speed});
    // A window closed during the run has waited for the run to come back.
    if (closed_ && !programmer_->IsBusy()) Finish();
}

// Cancel.
void TMainForm::Button3Click() { SetCancelled(); }

// Help: the help document at its contents, then at the window's topic. A
// missing document shows nothing.
void TMainForm::Button4Click() {
    const QString path = FindHelpFile(HelpDirectories);
    if (path.isEmpty()) return;
    if (!help_) help_ = std::make_unique<HelpWindow>();
    help_->ShowTopic(path, QString::fromUtf8(form_texts::HelpTopic));
}

// Port.
void TMainForm::ComboBox2Change() {
    SetCancelled();
    settings_.Setup.Port = ComboBox2->currentText().toStdString();
}

// Baud rate.
void TMainForm::ComboBox1Change() {
    SetCancelled();
    settings_.Setup.Speed = ComboBox1->currentText().toStdString();
}

// EEPROM: the box itself decides what a run sends; Setup.Eeprom is the copy
// that is saved.
void TMainForm::CheckBox1Click() {
    SetCancelled();
    settings_.Setup.Eeprom = CheckBox1->isChecked() ? 1 : 0;
}

void TMainForm::Timer1Timer() { Timer1->stop(); }

// Any modifier gives the same command; the key goes on to the focused
// control afterwards.
void TMainForm::FormKeyDown(int key) {
    switch (key) {
        case Qt::Key_Escape: Button3Click(); break;
        case Qt::Key_F1: Button4Click(); break;
        case Qt::Key_F2: FileSearch(); break;
        case Qt::Key_F4: Button2Click(); break;
        case Qt::Key_F10: close(); break;
        default: break;
    }
}
