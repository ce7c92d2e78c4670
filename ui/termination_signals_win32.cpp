// Windows asks a window program to end through its close message (the task
// bar, taskkill), which the window's close request already answers; there
// are no termination signals to take.
#include <csignal>
#include <memory>

#include "ui/termination_signals.h"

namespace korvane {

struct TerminationSignals::Platform {};

TerminationSignals::TerminationSignals(Handler, LaterSignals) : platform_(std::make_unique<Platform>()) {}

TerminationSignals::~TerminationSignals() = default;

void EndByDefaultAction(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace korvane
