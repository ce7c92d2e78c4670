// Replaces a file in one step, so a reader never sees half of it.
#pragma once

#include <string>
#include <string_view>

namespace korvane::target {

// Returns false (errno kept) when the file could not be written.
bool WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace korvane::target
