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
        QString Text;
        QString Caption;
        QString Detail;  // empty for a box without one
    };

    void showMessage(QWidget*, const QString& text, const QString& caption) override {
        Messages.push_back({text, caption, {}});
        if (OnMessage) OnMessage(text);
    }
    void showDetailedMessage(QWidget*, const QString& text, const QString& detail, const QString& caption) override {
        Messages.push_back({text, caption, detail});
        if (OnMessage) OnMessage(text);
    }
    void showErrorReport(QWidget*, const QString& text) override { Errors.push_back(text); }
    std::optional<QString> chooseFile(QWidget*, const OpenFileOptions& options) override {
        Dialogs.push_back(options);
        if (!FailDialogWith.isEmpty()) throw std::runtime_error(FailDialogWith.toStdString());
        return DialogAnswer;
    }
    void beep() override { ++Beeps; }

    std::vector<Box> Messages;
    std::vector<QString> Errors;
    std::vector<OpenFileOptions> Dialogs;  // each file dialog shown
    int Beeps = 0;

    // What the file dialog returns: a path, or nothing for a cancel.
    std::optional<QString> DialogAnswer;
    // When set, the file dialog raises an error with this text.
    QString FailDialogWith;
    // Called while a message box would be open.
    std::function<void(const QString&)> OnMessage;
};

}  // namespace korvane::test
