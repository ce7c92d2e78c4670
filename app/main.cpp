// The program's entry: the application, its one window, the message loop.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/help_path_check.h"
#include "app/version_output_win32.h"
#include "common/process_start.h"
#include "common/standard_streams.h"
#include "ui/form_icons.h"
#include "ui/form_texts.h"
#include "ui/main_window.h"
#include "ui/outside_close_requests.h"
#include "version/korvane_version.h"

int main(int argc, char* argv[]) {
    // Before anything is opened: a closed 0, 1 or 2 would be taken by the
    // next file or port, and get what is printed.
    korvane::OpenMissingStandardStreams();
    // Answered before the application object exists: it needs no display.
    const std::vector<std::string> arguments = korvane::CommandLineArguments(argc, argv);
    if (!arguments.empty() && arguments[0] == "--version") {
#ifdef _WIN32
        korvane::SystemVersionCalls calls;
        korvane::ShowVersion(calls, std::string("korvane ") + KORVANE_VERSION);
#else
        std::printf("korvane %s\n", KORVANE_VERSION);
#endif
        return 0;
    }

    // The HEX file, whatever it looks like: taken before the application
    // object removes its own options (-reverse, -style ...) from the line.
    std::optional<std::string> firstParameter;
    if (!arguments.empty()) firstParameter = arguments[0];

    QApplication application(argc, argv);
    // The application's title, "Korvane". Set as the name, not as the display
    // name: on X11 Qt appends a display name to every window's caption, and
    // the window's caption is "Korvane" and the version alone.
    QApplication::setApplicationName(QString::fromUtf8(korvane::form_texts::Title));
    QApplication::setWindowIcon(korvane::ApplicationIcon());
    // Lets the desktop match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVANE_APP_ID));
    // The program ends when the window says so: after its close, once a run
    // that was under way has returned to the loop, not while the run is
    // still on the stack.
    QApplication::setQuitOnLastWindowClosed(false);

    korvane::MainWindow window(korvane::WorkingDirectory(), firstParameter);
    // SIGTERM, SIGHUP, Ctrl-C in the terminal and the session's end close the
    // window as F10 does, so the operator's choices are not lost.
    // The help-path check leaves without closing the window, so it writes
    // no korvane.ini; it takes no close requests from outside either.
    std::optional<korvane::OutsideCloseRequests> outside;
    if (!korvane::HelpPathCheckRequested()) outside.emplace(window);
    QObject::connect(&window, &korvane::MainWindow::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    if (korvane::HelpPathCheckRequested()) korvane::ScheduleHelpPathCheck(window);
    return QApplication::exec();
}
