// The program ended from outside: SIGTERM, SIGHUP or SIGINT, or the desktop
// session ending. Each runs the window's close request as F10 does, so the
// operator's choices are saved and a run under way ends.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace korvane {

class MainWindow;
class TerminationSignals;

// One at a time per process: it owns the handlers of the three signals while
// it lives and gives them back to their default action when it goes.
class OutsideCloseRequests final : public QObject {
public:
    // Ends the program at once, by the signal given. The default gives the
    // signal back its default action and raises it again; with it, a signal
    // after the first ends the program in its handler, without waiting for
    // the event loop (a long step that does not pump would hold it).
    using EndNow = std::function<void(int signal)>;

    explicit OutsideCloseRequests(MainWindow& window, EndNow endNow = {});
    ~OutsideCloseRequests() override;

    OutsideCloseRequests(const OutsideCloseRequests&) = delete;
    OutsideCloseRequests& operator=(const OutsideCloseRequests&) = delete;

private:
    // A signal that comes once the window has closed, or while its close
    // request is still under way (a run that will not end, a box nobody
    // answers), ends the program at once: the choices are saved already.
    void takeSignal(int signal);

    MainWindow& window_;
    EndNow endNow_;
    std::unique_ptr<TerminationSignals> signals_;
};

}  // namespace korvane
