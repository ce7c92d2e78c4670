#include "ui/key_preview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace korvane {

KeyPreview::KeyPreview(QWidget& form, std::function<void(const QKeyEvent&)> onKeyDown)
    : form_(form), onKeyDown_(std::move(onKeyDown)) {
    QCoreApplication::instance()->installEventFilter(this);
}

KeyPreview::~KeyPreview() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isForForm(watched)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The control that has the focus now is the one the key was meant for.
    // The handler may run a whole programming run, during which the focus
    // moves on; the key must not land on whatever has it afterwards.
    QPointer<QObject> meantFor = QWidget::keyboardGrabber();
    if (meantFor == nullptr) meantFor = static_cast<QWindow*>(watched)->focusObject();
    onKeyDown_(*key);
    if (canTakeKey(meantFor)) QCoreApplication::sendEvent(meantFor, key);
    return true;
}

// Gone, disabled or hidden with its closed window: the key is dropped.
bool KeyPreview::canTakeKey(const QObject* control) {
    if (control == nullptr) return false;
    if (!control->isWidgetType()) return true;
    const auto* widget = static_cast<const QWidget*>(control);
    return widget->isEnabled() && widget->isVisible();
}

bool KeyPreview::isForForm(QObject* watched) const {
    if (!watched->isWindowType()) return false;
    const QWindow* window = static_cast<QWindow*>(watched);
    if (window == form_.windowHandle()) return true;
    // An open drop-down list is a popup window of its own; its keys belong to
    // the combo box and so to the window.
    const QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr || popup->windowHandle() != window) return false;
    for (const QWidget* w = popup->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w == &form_) return true;
        if (w->isWindow() && w->windowType() != Qt::Popup) return false;
    }
    return false;
}

}  // namespace korvane
