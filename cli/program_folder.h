// Where korvane-cli's own program file is, to find what is installed beside it.
#pragma once

#include <string>

namespace korvane::cli {

// The folder of the running program; empty when the system does not say.
std::string ProgramFolder();

}  // namespace korvane::cli
