#include "serial/port_problem_win32.h"

#include <windows.h>

#include "serial/windows_error_text.h"

namespace korvane {

PortProblem ProblemOfOpenError(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return PortProblem::NoSuchDevice;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return PortProblem::Busy;
        default: return PortProblem::Other;
    }
}

std::string PortProblemWords(PortProblem problem, unsigned long code) {
    const std::string system = WindowsErrorText(code);
    switch (problem) {
        case PortProblem::Other: return system;
        case PortProblem::Gone: return std::string(PortProblemPhrase(problem)) + " (" + system + ")";
        default: return std::string(PortProblemPhrase(problem)) + "; " + system;
    }
}

std::string DescribePortProblem(const std::string& device, PortProblem problem, unsigned long code) {
    if (problem == PortProblem::None) return {};
    return device + ": " + PortProblemWords(problem, code);
}

}  // namespace korvane
