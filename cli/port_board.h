// What several ports' runs show without --json: on a terminal a live line
// per port (port, device, phase, percent, status text) and a table at the
// end; otherwise a line per port as it ends. Message boxes go to stderr,
// each line led by its port.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "production/port_runs.h"

namespace korvane::cli {

class PortBoard final : public production::PortEvents {
public:
    // live: redraw the lines in place (out is a terminal that takes cursor
    // movements, see EnableCursorControl), each cut to the terminal's width.
    PortBoard(std::FILE* out, std::FILE* err, std::vector<production::PortTarget> targets, bool live);

    void Event(const production::PortEvent& event) override;
    // After every run has ended: the table, on a terminal, and the messages
    // the live lines held back.
    void Finish(const std::vector<production::PortRunResult>& results);

private:
    struct Line {
        std::string phase = "waiting";
        int percent = 0;
        std::string status;
        std::vector<std::string> messages;
    };
    void Redraw();
    std::string LineText(std::size_t port) const;
    std::string EndText(std::size_t port, const production::PortRunResult& result) const;

    std::FILE* out_;
    std::FILE* err_;
    const std::vector<production::PortTarget> targets_;
    const bool live_;
    std::vector<Line> lines_;
    bool drawn_ = false;
    std::mutex mutex_;
};

// The table at the end: port, outcome, seconds, records.
std::string ResultTable(const std::vector<production::PortTarget>& targets,
                        const std::vector<production::PortRunResult>& results);

}  // namespace korvane::cli
