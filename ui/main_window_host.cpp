// MainWindow as the host of a run: the status line, the progress bar, the
// event pump, the pulse timer, the EEPROM box, the boxes and the beep.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include "loader/identity.h"
#include "ui/form_texts.h"
#include "ui/main_window.h"

namespace korvane {

void MainWindow::SetStatus(const std::string& text) { statusLine_->setText(QString::fromStdString(text)); }

void MainWindow::SetProgress(int position) { progressBar_->setValue(position); }

void MainWindow::PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Sleeps between events; onPulseTimer switches the timer off at its first
// tick, also when the tick is taken by a modal box's loop meanwhile.
void MainWindow::WaitPulse() {
    pulseTimer_->start();
    while (pulseTimer_->isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool MainWindow::EepromTicked() { return eepromBox_->isChecked(); }

// Once the window has closed, a run still under it ends in silence: a box
// with no window behind it would keep the program alive until dismissed.
void MainWindow::ShowMessage(const std::string& text) {
    if (closed_) return;
    ui_->showMessage(this, QString::fromStdString(text), QString::fromUtf8(form_texts::Caption));
}

void MainWindow::ShowDetailedMessage(const std::string& text, const std::string& detail) {
    if (closed_) return;
    ui_->showDetailedMessage(this, QString::fromStdString(text), QString::fromStdString(detail),
                             QString::fromUtf8(form_texts::Caption));
}

void MainWindow::ShowError(const std::string& text) {
    if (closed_) return;
    ui_->showErrorReport(this, QString::fromStdString(ErrorReportText(text)));
}

void MainWindow::Beep() { ui_->beep(); }

// Where the operator already sees the chip named: the title.
void MainWindow::Identified(const BootloaderIdentity& identity) {
    setWindowTitle(QString::fromUtf8(form_texts::Caption) + " - " + QString::fromStdString(IdentityLine(identity)));
}

}  // namespace korvane
