// TMainForm as the host of a run: the status line, the progress bar, the
// message pump, Timer1, the EEPROM box, the boxes and the beep.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include "ui/form_texts.h"
#include "ui/main_form.h"

void TMainForm::SetStatus(const std::string& text) { Edit2->setText(QString::fromStdString(text)); }

void TMainForm::SetProgress(int position) { ProgressBar1->setValue(position); }

void TMainForm::PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Sleeps between events; Timer1Timer switches the timer off at its first
// tick, also when the tick is taken by a modal box's loop meanwhile.
void TMainForm::WaitPulse() {
    Timer1->start();
    while (Timer1->isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool TMainForm::EepromTicked() { return CheckBox1->isChecked(); }

// Once the window has closed, a run still under it ends in silence: a box
// with no window behind it would keep the program alive until dismissed.
void TMainForm::ShowMessage(const std::string& text) {
    if (closed_) return;
    ui_->ShowMessage(this, QString::fromStdString(text), QString::fromUtf8(korvane::form_texts::Caption));
}

void TMainForm::ShowDetailedMessage(const std::string& text, const std::string& detail) {
    if (closed_) return;
    ui_->ShowDetailedMessage(this, QString::fromStdString(text), QString::fromStdString(detail),
                            QString::fromUtf8(korvane::form_texts::Caption));
}

void TMainForm::ShowError(const std::string& text) {
    if (closed_) return;
    ui_->ErrorReport(this, QString::fromStdString(korvane::WithFullStop(text)));
}

void TMainForm::Beep() { ui_->Beep(); }
