// The CPU time the window spends while it waits out a pulse: the pulse
// timer running, the event loop blocked until its tick.
#include <sys/resource.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "loader/pulse.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window.h"

namespace {

double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    korvane::test::TempDir dir;  // the window reads and never writes korvane.ini here
    korvane::MainWindow window(dir.Path().string(), std::nullopt);
    window.show();
    QApplication::processEvents();

    const int pulses = 8;
    const double cpuBefore = ThreadCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (int i = 0; i < pulses; ++i) window.WaitPulse();
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    std::printf("4. waiting out a %lld ms pulse (window): %.3f%% of a core over %d pulses of %.0f ms (goal <= 5%%)\n",
                static_cast<long long>(korvane::PulseDelay.count()), 100.0 * cpu / wall, pulses,
                1000.0 * wall / pulses);
    return 0;
}
