// korvane-cli's exit status, as its --help documents it: each port's run ends
// with one, and the log keeps it.
#pragma once

#include "loader/programmer.h"

namespace korvane::production {

enum ExitCode : int {
    Programmed = 0,
    ProgrammingFailed = 1,
    UsageOrPortError = 2,
    FileProblem = 3,
    SearchTimedOut = 4,
    Cancelled = 130,
};

inline int ExitCodeOf(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Success: return Programmed;
        case RunOutcome::Failed:
        case RunOutcome::Unexpected: return ProgrammingFailed;
        case RunOutcome::PortNotOpened:
        case RunOutcome::PortLost: return UsageOrPortError;
        case RunOutcome::FileError: return FileProblem;
        case RunOutcome::SearchTimedOut: return SearchTimedOut;
        case RunOutcome::SearchCancelled:
        case RunOutcome::WritingCancelled: return Cancelled;
        case RunOutcome::None: break;
    }
    return ProgrammingFailed;
}

}  // namespace korvane::production
