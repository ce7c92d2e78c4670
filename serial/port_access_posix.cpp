#include <filesystem>

#include "serial/port_access.h"
#include "serial/port_problem_posix.h"

namespace korvane {

// Judged without opening the device: an open raises DTR and RTS on a real
// port and resets a board wired to them. Only a run opens a port.
std::string AccessNote(const std::string& path) {
    int error = 0;
    const PortProblem problem = ProblemBeforeOpening(path, error);
    if (problem == PortProblem::None) return "ok";
    return PortProblemWords(path, problem, error);
}

// A [Ports] entry may name any path, present or not.
bool DeviceThere(const std::string& device, const std::vector<std::string>&) {
    std::error_code ec;
    return std::filesystem::exists(device, ec);
}

}  // namespace korvane
