#include "ui/outside_close_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "ui/main_form.h"

namespace korvane {

namespace {

constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler's side of the self-pipe: it only writes the signal's number.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

void OnSignal(int sig) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    (void)!write(signalPipe.load(), &byte, 1);
    errno = savedErrno;
}

void EndByDefaultAction(int sig) {
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

OutsideCloseRequests::OutsideCloseRequests(TMainForm& form, EndNow endNow)
    : form_(form), endNow_(endNow ? std::move(endNow) : EndByDefaultAction) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for the signals");
    readEnd_ = ends[0];
    signalPipe.store(ends[1]);
    // One byte a time: a byte that comes while a box of the close request is
    // open is taken by the box's own event loop.
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { TakeSignal(); });

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : Signals) sigaction(sig, &action, nullptr);

    // The session's question before a log-off, and a quit asked of the
    // application by anyone else: the same close request, never an end at
    // once.
#ifndef QT_NO_SESSIONMANAGER
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { form_.CloseFromOutside(); });
#endif
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { form_.CloseFromOutside(); });
}

OutsideCloseRequests::~OutsideCloseRequests() {
    for (int sig : Signals) signal(sig, SIG_DFL);
    const int writeEnd = signalPipe.exchange(-1);
    if (writeEnd >= 0) close(writeEnd);
    delete notifier_;
    if (readEnd_ >= 0) close(readEnd_);
}

void OutsideCloseRequests::TakeSignal() {
    unsigned char sig = 0;
    if (read(readEnd_, &sig, 1) != 1) return;
    if (!form_.CloseFromOutside()) endNow_(sig);
}

}  // namespace korvane
