// --json: every event of every port as one JSON object on a line of its
// own (JSON Lines), and nothing else on stdout. The schema is in README.md
// and korvane-cli --help.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "production/port_runs.h"

namespace korvane::cli {

class JsonEvents final : public production::PortEvents {
public:
    // start: the moment "time" counts from.
    JsonEvents(std::FILE* out, std::vector<production::PortTarget> targets, std::string file, std::string baud,
               std::chrono::steady_clock::time_point start);
    void Event(const production::PortEvent& event) override;

private:
    std::FILE* out_;
    const std::vector<production::PortTarget> targets_;
    const std::string file_;
    const std::string baud_;
    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
};

}  // namespace korvane::cli
