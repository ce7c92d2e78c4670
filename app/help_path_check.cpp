#include "app/help_path_check.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "ui/help_window.h"
#include "ui/main_window.h"

namespace korvane {

bool HelpPathCheckRequested() { return std::getenv("KORVANE_PRINT_HELP_PATH") != nullptr; }

void ScheduleHelpPathCheck(MainWindow& window) {
    QTimer::singleShot(0, &window, [&window] {
        // The key goes where the platform would deliver it, so the window's
        // own key handling opens the help.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &press);
        QCoreApplication::sendEvent(window.windowHandle(), &release);

        const HelpWindow* help = window.helpWindow();
        if (help == nullptr || !help->isVisible()) {
            std::fprintf(stderr, "korvane: no help document found\n");
            QCoreApplication::exit(1);
            return;
        }
        std::printf("%s\n", qPrintable(help->browser().source().toLocalFile()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

}  // namespace korvane
