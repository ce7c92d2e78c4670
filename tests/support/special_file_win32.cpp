#include "tests/support/special_file.h"

namespace korvane::test {

// A device name stands for the device in every folder.
std::string MakeSpecialFile(const std::filesystem::path& dir) { return (dir / "NUL").string(); }

}  // namespace korvane::test
