// Ctrl-C (and on POSIX hosts SIGTERM and SIGHUP) as a run's cancel, for
// every host of korvane-cli: the one flag of the handler stops every run.
#pragma once

#include "cli/console.h"
#include "loader/programmer.h"

namespace korvane::cli {

// Unlike the window's Escape, an interrupt is never forgotten: not even one
// given during the reset pulse, which the search start would clear.
inline void CancelOnInterrupt(Programmer* programmer) {
    if (InterruptsReceived() > 0 && programmer != nullptr && !programmer->CloseRequested()) programmer->RequestClose();
}

}  // namespace korvane::cli
