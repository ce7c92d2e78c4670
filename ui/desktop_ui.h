// The boxes of the desktop UI, built apart from showing them so that the
// screenshot command can render them too.
#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace korvane {

// A detail, when given, is the box's informative text.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                            const QString& detail = {});
std::unique_ptr<QMessageBox> MakeErrorReport(QWidget* owner, const QString& text);

}  // namespace korvane
