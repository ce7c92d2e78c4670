#include "settings/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace korvane {

namespace {

bool ReadLink(const std::string& path, std::string& target) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return !target.empty();
        }
        if (buffer.size() >= (std::size_t{1} << 16)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

LocatedFile LocateRegularFile(const std::string& path) {
    LocatedFile found;
    std::string current = path;
    const uid_t user = ::geteuid();
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            // A link that leads nowhere is refused: creating its target would
            // write wherever the link's author chose.
            if (errno == ENOENT && hops == 0) {
                found.state = FileState::Missing;
                found.path = path;
            }
            return found;
        }
        if (S_ISREG(st.st_mode)) {
            if (hops > 0 && st.st_uid != user) return found;
            found.state = FileState::Regular;
            found.path = current;
            found.info = st;
            return found;
        }
        if (!S_ISLNK(st.st_mode) || st.st_uid != user || hops == MaxLinkHops) return found;
        std::string target;
        if (!ReadLink(current, target)) return found;
        current = target.front() == '/' ? target : DirectoryOf(current) + '/' + target;
    }
}

UniqueFd OpenLocatedFile(const LocatedFile& file, int flags) {
    if (file.state != FileState::Regular) return {};
    UniqueFd fd(::open(file.path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) return {};
    // Whatever was swapped in since it was located is refused too.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != file.info.st_dev ||
        st.st_ino != file.info.st_ino) {
        return {};
    }
    return fd;
}

bool ReadWholeFile(int fd, std::string& content) {
    content.clear();
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        content.append(buffer, static_cast<std::size_t>(n));
        offset += n;
        if (content.size() > MaxSettingsFileSize) return false;
    }
}

}  // namespace korvane
