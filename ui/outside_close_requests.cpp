#include "ui/outside_close_requests.h"

#include <QGuiApplication>

#include "ui/main_window.h"
#include "ui/termination_signals.h"

namespace korvane {

OutsideCloseRequests::OutsideCloseRequests(MainWindow& window, EndNow endNow)
    : window_(window), endNow_(std::move(endNow)) {
    // Ending the program for real, the handler itself ends it at a second
    // signal, so that it never waits for the event loop to take the first.
    const bool endsTheProgram = !endNow_;
    if (endsTheProgram) endNow_ = EndByDefaultAction;
    signals_ = std::make_unique<TerminationSignals>(
        [this](int sig) { takeSignal(sig); },
        endsTheProgram ? TerminationSignals::LaterSignals::EndProgram : TerminationSignals::LaterSignals::ToEventLoop);
    // The session's question before a log-off, and a quit asked of the
    // application by anyone else: the same close request, never an end at
    // once.
#ifndef QT_NO_SESSIONMANAGER
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { window_.closeFromOutside(); });
#endif
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { window_.closeFromOutside(); });
}

OutsideCloseRequests::~OutsideCloseRequests() = default;

void OutsideCloseRequests::takeSignal(int sig) {
    if (!window_.closeFromOutside()) endNow_(sig);
}

}  // namespace korvane
