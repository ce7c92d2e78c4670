#include "tools/target/symlink_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace korvane::target {

namespace {

std::string LinkTarget(const std::string& link) {
    char buffer[4096];
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

SymlinkGuard::SymlinkGuard(std::string link, std::string target) : link_(std::move(link)), target_(std::move(target)) {
    struct stat existing {};
    if (lstat(link_.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        throw std::runtime_error(link_ + " exists and is not a symlink");
    }
    // Made under a temporary name and renamed over the old link, so the name
    // never points nowhere.
    const std::string temporary = link_ + ".korvane-target-" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(target_.c_str(), temporary.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "symlink " + temporary);
    }
    if (rename(temporary.c_str(), link_.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "rename to " + link_);
    }
}

SymlinkGuard::~SymlinkGuard() {
    // Another target may have taken the name over since.
    if (LinkTarget(link_) == target_) unlink(link_.c_str());
}

}  // namespace korvane::target
