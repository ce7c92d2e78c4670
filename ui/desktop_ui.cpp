#include "ui/desktop_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include "ui/form_texts.h"
#include "ui/system_ui.h"

namespace korvane {

namespace {

std::unique_ptr<QMessageBox> MakeBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                                     const QString& caption) {
    auto box = std::make_unique<QMessageBox>(icon, caption, text, QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    // Every window of the program waits for the box, as for a system box.
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

// Centred across the owner's screen, a third of the free height above.
void PlaceDialog(QWidget& dialog, QWidget* owner) {
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect free = screen->availableGeometry();
    const QSize size = dialog.sizeHint();
    dialog.move(free.left() + (free.width() - size.width()) / 2, free.top() + (free.height() - size.height()) / 3);
}

class DesktopUi final : public SystemUi {
public:
    void showMessage(QWidget* owner, const QString& text, const QString& caption) override {
        MakeMessageBox(owner, text, caption)->exec();
    }

    void showDetailedMessage(QWidget* owner, const QString& text, const QString& detail,
                             const QString& caption) override {
        MakeMessageBox(owner, text, caption, detail)->exec();
    }

    void showErrorReport(QWidget* owner, const QString& text) override { MakeErrorReport(owner, text)->exec(); }

    std::optional<QString> chooseFile(QWidget* owner, const OpenFileOptions& options) override {
        QFileDialog dialog(owner);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);  // the path and the file must exist
        dialog.setNameFilter(options.nameFilter);
        if (!options.directory.isEmpty()) dialog.setDirectory(options.directory);
        dialog.selectFile(options.fileName);
        dialog.setWindowModality(Qt::ApplicationModal);
        PlaceDialog(dialog, owner);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.first();
    }

    void beep() override { QApplication::beep(); }
};

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                            const QString& detail) {
    auto box = MakeBox(owner, QMessageBox::NoIcon, text, caption);
    if (detail.isEmpty()) return box;
    box->setInformativeText(detail);
    // The box's text format leaves its informative label to guess; a device
    // path is shown as it stands, never read as markup.
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == detail) label->setTextFormat(Qt::PlainText);
    return box;
}

std::unique_ptr<QMessageBox> MakeErrorReport(QWidget* owner, const QString& text) {
    return MakeBox(owner, QMessageBox::Critical, text, QString::fromUtf8(form_texts::Title));
}

std::unique_ptr<SystemUi> MakeDesktopUi() { return std::make_unique<DesktopUi>(); }

}  // namespace korvane
