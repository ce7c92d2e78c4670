// A name in a folder that is no regular file and would block a reader
// that opened it without care.
#pragma once

#include <filesystem>
#include <string>

namespace korvane::test {

// A FIFO on POSIX hosts, the NUL device on Windows.
std::string MakeBlockingFile(const std::filesystem::path& dir);

}  // namespace korvane::test
