// Dropping a file on the window: one local file, of any extension, is
// offered to the window as if the file dialog had returned it. Anything
// else (several files, a folder, a URL that is no local file, text) is not
// taken: the drag is refused, so the pointer shows that it can't be dropped.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace korvane {

// The file a drag carries, when it carries exactly one local file that is
// there and is no folder; its full path as Qt gives local paths.
std::optional<QString> DroppedFile(const QMimeData* data);

// Watches the form's drag-and-drop events; the form is made to accept
// drops. A drop of a file calls onFile with its path.
class FileDrop final : public QObject {
public:
    FileDrop(QWidget& form, std::function<void(const QString& path)> onFile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> onFile_;
};

}  // namespace korvane
