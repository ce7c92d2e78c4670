// Replaces the dump file in one step, so a reader never sees half of it.
#pragma once

#include <string>
#include <string_view>

namespace korvane::target {

// Only a regular file is replaced (keeping its owner, group and mode), or a
// new one made; a link or anything else at path is refused, never followed.
// Returns false (errno kept) when the file could not be written.
bool WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace korvane::target
