// The SHA-256 of a file's bytes, for the log line of a run.
#pragma once

#include <optional>
#include <string>

namespace korvane::production {

// 64 lowercase hex digits; nothing when the file is no regular file or
// can't be read. A pipe or device is refused without opening it.
std::optional<std::string> FileSha256(const std::string& path);

}  // namespace korvane::production
