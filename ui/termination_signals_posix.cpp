// The signals through a self-pipe: the handler only writes the signal's
// number, a socket notifier on the read end hands it to the event loop.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "ui/termination_signals.h"

namespace korvane {

namespace {

constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler's side of the self-pipe.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
// The signals come so far, and whether any after the first ends the program.
std::atomic<int> signalsCome{0};
std::atomic<bool> laterSignalsEnd{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

void OnSignal(int sig) {
    const int savedErrno = errno;
    if (signalsCome.fetch_add(1) > 0 && laterSignalsEnd.load()) {
        // Only calls that are safe in a handler. The signal is blocked while
        // its handler runs: raised again with its default action, it ends
        // the program as the handler returns.
        signal(sig, SIG_DFL);
        raise(sig);
        errno = savedErrno;
        return;
    }
    const unsigned char byte = static_cast<unsigned char>(sig);
    (void)!write(signalPipe.load(), &byte, 1);
    errno = savedErrno;
}

}  // namespace

struct TerminationSignals::Platform {
    int readEnd = -1;
    QSocketNotifier* notifier = nullptr;
};

TerminationSignals::TerminationSignals(Handler onSignal, LaterSignals later) : platform_(std::make_unique<Platform>()) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for the signals");
    platform_->readEnd = ends[0];
    signalPipe.store(ends[1]);
    // One byte a time: a byte that comes while a box of the close request is
    // open is taken by the box's own event loop.
    platform_->notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(platform_->notifier, &QSocketNotifier::activated, this, [this, onSignal = std::move(onSignal)] {
        unsigned char sig = 0;
        if (read(platform_->readEnd, &sig, 1) != 1) return;
        onSignal(sig);
    });

    signalsCome.store(0);
    laterSignalsEnd.store(later == LaterSignals::EndProgram);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : Signals) sigaction(sig, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    for (int sig : Signals) signal(sig, SIG_DFL);
    const int writeEnd = signalPipe.exchange(-1);
    if (writeEnd >= 0) close(writeEnd);
    delete platform_->notifier;
    if (platform_->readEnd >= 0) close(platform_->readEnd);
}

void EndByDefaultAction(int sig) {
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace korvane
