#include "tests/support/blocking_file.h"

namespace korvane::test {

// A device name stands for the device in every folder.
std::string MakeBlockingFile(const std::filesystem::path& dir) { return (dir / "NUL").string(); }

}  // namespace korvane::test
