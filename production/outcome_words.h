// A fixed English word for each way a run ends, for the log, the table and
// the JSON events: what scripts match on, so never translated nor changed.
#pragma once

#include "loader/programmer.h"

namespace korvane::production {

inline const char* OutcomeWord(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Success: return "programmed";
        case RunOutcome::Failed: return "failed";
        case RunOutcome::PortNotOpened: return "port-not-opened";
        case RunOutcome::PortLost: return "port-lost";
        case RunOutcome::SearchTimedOut: return "search-timed-out";
        case RunOutcome::SearchCancelled: return "search-cancelled";
        case RunOutcome::WritingCancelled: return "writing-cancelled";
        case RunOutcome::FileError: return "file-error";
        case RunOutcome::Unexpected: return "unexpected-error";
        case RunOutcome::None: break;
    }
    return "not-run";
}

}  // namespace korvane::production
