// MainWindow: the close request and the end of the program.
#include <QApplication>
#include <QCloseEvent>
#include <QScopedValueRollback>

#include "ui/help_window.h"
#include "ui/main_window.h"

namespace korvane {

void MainWindow::closeEvent(QCloseEvent* event) {
    const QScopedValueRollback<bool> inClose(closing_, true);
    bool canClose = false;
    guarded([&] { canClose = prepareToClose(); });
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    closed_ = true;
    // A run on the stack ends at its next cancel test; the program ends
    // when it has returned (see runProgrammer).
    if (!programmer_ || !programmer_->IsBusy()) finish();
}

bool MainWindow::prepareToClose() {
    setCancelled();
    try {
        // Writes the four keys and releases the settings file; a second close
        // request saves through a fresh object and never uses the released one.
        settings_.Save();
        saveFailed_ = false;
    } catch (const std::exception& error) {
        ShowError(error.what());
        // A failed save keeps the window open. The next request tries again,
        // and if that fails as well the window closes without its settings:
        // the operator has been told twice, and an unwritable directory must
        // not keep the program from ending.
        const bool failedBefore = saveFailed_;
        saveFailed_ = true;
        if (!failedBefore) return false;
    }
    if (programmer_) {
        // Unlike other cancels, this one survives the start of the search, so
        // a run under the closing window always ends.
        programmer_->RequestClose();
        programmer_->CloseCom();
    }
    return true;
}

bool MainWindow::closeFromOutside() {
    if (closed_ || closing_) return false;
    close();
    if (!closed_) return true;  // the save failed and the operator was told
    // Closing a box lets its exec return; a box that refuses ends the loop.
    for (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr;) {
        if (!modal->close()) break;
        QWidget* next = QApplication::activeModalWidget();
        if (next == modal) break;
        modal = next;
    }
    return true;
}

void MainWindow::finish() {
    if (help_) help_->close();
    emit finished();
}

}  // namespace korvane
