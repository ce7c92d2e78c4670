// The operator's line for a serial device that failed, on POSIX hosts:
// the device, what went wrong and, for a refused permission, what helps.
#pragma once

#include <string>

#include "serial/port_problem.h"

namespace korvane {

// The problem an errno from opening a device stands for.
PortProblem ProblemOfOpenError(int error);

// The problem an open of the device for a run would meet first, judged
// without opening it: whether it is there, whether it is a terminal (by its
// kind and, where sysfs tells, its device class) and whether we may read and
// write it. `error` gets the errno behind Other. Whether another program
// holds the device only an open can tell.
PortProblem ProblemBeforeOpening(const std::string& device, int& error);

// What went wrong with the device, and what helps where something does.
// `error` is the errno behind Other.
std::string PortProblemWords(const std::string& device, PortProblem problem, int error);

// "<device>: <what went wrong>"; empty for None.
std::string DescribePortProblem(const std::string& device, PortProblem problem, int error);

}  // namespace korvane
