#include "ui/readable_when_disabled.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>

namespace korvane {

namespace {

void UseLabelColours(QLineEdit& edit) {
    const QWidget* window = edit.parentWidget();
    const QPalette inherited = window != nullptr ? window->palette() : QApplication::palette(&edit);
    const QColor text = inherited.color(QPalette::Active, QPalette::WindowText);
    const QColor face = inherited.color(QPalette::Active, QPalette::Window);
    const QPalette& now = edit.palette();
    if (now.color(QPalette::Disabled, QPalette::Text) == text && now.color(QPalette::Disabled, QPalette::Base) == face)
        return;
    QPalette own;  // only the two roles below; the rest is inherited
    own.setColor(QPalette::Disabled, QPalette::Text, text);
    own.setColor(QPalette::Disabled, QPalette::Base, face);
    edit.setPalette(own);
}

// A new palette for the window or the application (a theme switch) brings
// new label colours.
class PaletteFollower final : public QObject {
public:
    explicit PaletteFollower(QLineEdit& edit) : QObject(&edit), edit_(edit) { edit.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &edit_ &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
            UseLabelColours(edit_);
        return false;
    }

private:
    QLineEdit& edit_;
};

}  // namespace

void KeepReadableWhenDisabled(QLineEdit& edit) {
    UseLabelColours(edit);
    new PaletteFollower(edit);
}

}  // namespace korvane
