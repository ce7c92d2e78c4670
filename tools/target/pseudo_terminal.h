// A pseudo-terminal pair whose master side the target keeps. The slave is
// put in raw mode once (its settings outlive the opener), then left for the
// host to open and close as often as it likes.
#pragma once

#include <string>

namespace korvane::target {

class PseudoTerminal {
public:
    PseudoTerminal();  // throws std::system_error
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    void Close();

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace korvane::target
