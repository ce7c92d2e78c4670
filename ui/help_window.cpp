#include "ui/help_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/form_texts.h"

namespace korvane {

QString FindHelpFile(const QStringList& dirs) {
    for (const QString& dir : dirs) {
        const QFileInfo file(QDir(dir), QString::fromUtf8(form_texts::HelpFileName));
        if (file.isFile() && file.isReadable()) return file.absoluteFilePath();
    }
    return {};
}

QStringList DefaultHelpDirectories() {
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir, QDir::cleanPath(programDir + QStringLiteral("/" KORVANE_HELP_RELATIVE_DIR)),
            QStringLiteral(KORVANE_HELP_INSTALL_DIR)};
}

HelpWindow::HelpWindow() : browser_(new QTextBrowser(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenExternalLinks(true);
    resize(640, 560);
}

bool HelpWindow::showTopic(const QString& path, const QString& topic) {
    const QUrl contents = QUrl::fromLocalFile(path);
    browser_->clearHistory();
    browser_->setSource(contents);
    if (browser_->document()->isEmpty()) return false;

    QUrl jump = contents;
    jump.setFragment(topic);
    browser_->setSource(jump);
    setWindowTitle(browser_->documentTitle());
    show();
    raise();
    activateWindow();
    return true;
}

}  // namespace korvane
