// Whether this process still has a file open, asked of the system.
#pragma once

#include <string>

namespace korvane::test {

bool FileOpenHere(const std::string& path);

}  // namespace korvane::test
