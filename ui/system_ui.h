// What the window asks of the desktop: modal boxes, the file-open dialog and
// the beep. The window owns one; tests put in a recording fake.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace korvane {

// What the file-open dialog shows; the Choose file command sets all three
// each time.
struct OpenFileOptions {
    QString nameFilter;  // one entry, "description (pattern)"
    QString directory;   // empty: the dialog's own default
    QString fileName;    // the file selected when the dialog opens
};

class SystemUi {
public:
    virtual ~SystemUi() = default;

    // Modal for the whole application, an OK button, no icon.
    virtual void showMessage(QWidget* owner, const QString& text, const QString& caption) = 0;
    // The same box with the detail as its informative text, below the text.
    virtual void showDetailedMessage(QWidget* owner, const QString& text, const QString& detail,
                                     const QString& caption) = 0;
    // The application's error report: caption "Korvane", error icon, OK.
    virtual void showErrorReport(QWidget* owner, const QString& text) = 0;
    // Shows the file-open dialog; the full path of the confirmed file, or
    // nothing when the operator cancelled.
    virtual std::optional<QString> chooseFile(QWidget* owner, const OpenFileOptions& options) = 0;
    virtual void beep() = 0;
};

// The real thing: QMessageBox, QFileDialog, QApplication::beep.
std::unique_ptr<SystemUi> MakeDesktopUi();

}  // namespace korvane
