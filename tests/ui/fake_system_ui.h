// A SystemUi that records every box, dialog and beep instead of showing
// them, and answers the file dialog as the test says.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ui/system_ui.h"

namespace korvane::test {

class FakeSystemUi final : public SystemUi {
public:
    struct Box {
        QString text;
        QString caption;
        QString detail;  // empty for a box without one
    };

    void showMessage(QWidget*, const QString& text, const QString& caption) override {
        messages.push_back({text, caption, {}});
        if (onMessage) onMessage(text);
    }
    void showDetailedMessage(QWidget*, const QString& text, const QString& detail, const QString& caption) override {
        messages.push_back({text, caption, detail});
        if (onMessage) onMessage(text);
    }
    void showErrorReport(QWidget*, const QString& text) override { errors.push_back(text); }
    std::optional<QString> chooseFile(QWidget*, const OpenFileOptions& options) override {
        dialogs.push_back(options);
        if (!failDialogWith.isEmpty()) throw std::runtime_error(failDialogWith.toStdString());
        return dialogAnswer;
    }
    void beep() override { ++beeps; }

    std::vector<Box> messages;
    std::vector<QString> errors;
    std::vector<OpenFileOptions> dialogs;  // each file dialog shown
    int beeps = 0;

    // What the file dialog returns: a path, or nothing for a cancel.
    std::optional<QString> dialogAnswer;
    // When set, the file dialog raises an error with this text.
    QString failDialogWith;
    // Called while a message box would be open.
    std::function<void(const QString&)> onMessage;
};

}  // namespace korvane::test
