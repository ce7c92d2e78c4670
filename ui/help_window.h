// The program's help viewer: the help document in a window of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

namespace korvane {

// The first directory of dirs that holds the help document, with its name;
// empty when none does.
QString FindHelpFile(const QStringList& dirs);

// Beside the executable, then the installed data directory: first as seen
// from the executable, then at the place it was installed to.
QStringList DefaultHelpDirectories();

class HelpWindow final : public QWidget {
public:
    HelpWindow();

    // Shows the document at its contents, then jumps to topic, the way a help
    // viewer is asked for the contents and then for a topic. False, showing
    // nothing, when the document can't be read.
    bool showTopic(const QString& path, const QString& topic);

    QTextBrowser& browser() const { return *browser_; }

private:
    QTextBrowser* browser_;
};

}  // namespace korvane
