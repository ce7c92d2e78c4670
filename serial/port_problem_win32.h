// The operator's line for a serial port that failed, on Windows: the port,
// what went wrong and the system's own words for the error.
#pragma once

#include <string>

#include "serial/port_problem.h"

namespace korvane {

// The problem an error of CreateFileA on a COM port stands for: a port that
// another program has open is refused with "access denied".
PortProblem ProblemOfOpenError(unsigned long code);

// What went wrong, then the system's words for `code`, the error behind it:
// "busy, held by another program; Access is denied. (error 5)", for Gone
// "the device is gone (unplugged or hung up) (<the system's words>)", for
// Other the system's words alone.
std::string PortProblemWords(PortProblem problem, unsigned long code);

// "<device>: <what went wrong>"; empty for None.
std::string DescribePortProblem(const std::string& device, PortProblem problem, unsigned long code);

}  // namespace korvane
