// The signals that ask a program to end (SIGTERM, SIGHUP, SIGINT), taken
// from the event loop rather than inside a signal handler, so that the
// window's close request can answer them.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace korvane {

class TerminationSignals final : public QObject {
public:
    using Handler = std::function<void(int signal)>;

    // What a signal does once one has come already.
    enum class LaterSignals {
        // Reaches onSignal like the first.
        ToEventLoop,
        // Ends the program in the handler, by the signal's default action: also
        // while the program is in a long step that does not return to the
        // event loop, which would take the first only when the step is over.
        EndProgram,
    };

    // One at a time per process: it takes the signals while it lives, calls
    // onSignal from the event loop once per signal that came (or for the
    // first only, see LaterSignals), and gives them back to their default
    // action when it goes.
    explicit TerminationSignals(Handler onSignal, LaterSignals later = LaterSignals::ToEventLoop);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

// Ends the program by the signal given: its default action, raised again.
void EndByDefaultAction(int signal);

}  // namespace korvane
