// Key preview: the window sees every key press meant for it or one of its
// controls before the control that has the focus, and never swallows it.
#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace korvane {

// Watches the application while it lives. Keys reach a window first as an
// event for its platform window and only then for the focus widget, so the
// filter looks at that first delivery: each key press is seen exactly once,
// whichever control has the focus, also while a drop-down list of the window
// is open, and never while a modal box blocks the window. After the handler
// the key goes to the control that had the focus when it was pressed, not
// to the one that has it now.
class KeyPreview final : public QObject {
public:
    KeyPreview(QWidget& form, std::function<void(const QKeyEvent&)> onKeyDown);
    ~KeyPreview() override;

    KeyPreview(const KeyPreview&) = delete;
    KeyPreview& operator=(const KeyPreview&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isForForm(QObject* watched) const;
    static bool canTakeKey(const QObject* control);

    QWidget& form_;
    std::function<void(const QKeyEvent&)> onKeyDown_;
};

}  // namespace korvane
