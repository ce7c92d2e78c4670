// A window program that takes the signals that end it as korvane does, and
// then stops pumping: once the window is shown it prints "stuck" and runs a
// step of STEP_SECONDS (first argument) that never returns to the loop, as a
// run's long synchronous step would. It ends with 0 once the loop has taken
// a close request after the step, with 3 when none came.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ui/main_window.h"
#include "ui/outside_close_requests.h"

int main(int argc, char* argv[]) {
    const int stepSeconds = argc > 1 ? std::atoi(argv[1]) : 30;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    korvane::MainWindow window(std::filesystem::current_path().string(), std::nullopt);
    korvane::OutsideCloseRequests outside(window);
    bool finished = false;
    QObject::connect(&window, &korvane::MainWindow::finished, &application, [&] {
        finished = true;
        QCoreApplication::quit();
    });
    window.show();
    QTimer::singleShot(0, &window, [&] {
        std::puts("stuck");
        std::fflush(stdout);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(stepSeconds);
        while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Whatever the loop holds now is taken before the program ends.
        QTimer::singleShot(200, &application, [&] {
            if (!finished) QCoreApplication::exit(3);
        });
    });
    return QApplication::exec();
}
