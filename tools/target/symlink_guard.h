// A symlink to the terminal under a stable name, for the lifetime of the
// guard. An existing symlink at that name is replaced; anything else there
// is left alone and refused.
#pragma once

#include <string>

namespace korvane::target {

class SymlinkGuard {
public:
    SymlinkGuard(std::string link, std::string target);  // throws std::system_error / std::runtime_error
    ~SymlinkGuard();
    SymlinkGuard(const SymlinkGuard&) = delete;
    SymlinkGuard& operator=(const SymlinkGuard&) = delete;

private:
    std::string link_;
    std::string target_;
};

}  // namespace korvane::target
