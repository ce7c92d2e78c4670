#include "settings/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <system_error>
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

// Puts the names of path (its parts between slashes) before the names still to go.
void PushNamesInFront(std::deque<std::string>& names, const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        const auto slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? folder + name : folder + '/' + name;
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
    // A name that ends in a slash names a folder, never a file: not the one
    // before the slash, nor a new one by that name.
    if (path.empty() || path.back() == '/') return found;
    std::deque<std::string> names;
    if (path.front() != '/') {
        // The current directory as the kernel names it: its real path, free of links.
        std::error_code ec;
        const std::string current = std::filesystem::current_path(ec).string();
        if (ec || current.empty() || current.front() != '/') return found;
        PushNamesInFront(names, path);
        PushNamesInFront(names, current);
    } else {
        PushNamesInFront(names, path);
    }
    const uid_t user = ::geteuid();
    std::string folder = "/";  // reached so far, through no link but the user's own
    bool behindLink = false;   // the last name was reached by following a link at the end of the path
    int hops = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            folder = DirectoryOf(folder);
            continue;
        }
        const bool last = names.empty();
        const std::string current = InFolder(folder, name);
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            // A link that leads nowhere is refused: creating its target would
            // write wherever the link's author chose.
            if (errno == ENOENT && last && !behindLink) {
                found.state = FileState::Missing;
                found.path = current;
            }
            return found;
        }
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != user || hops == MaxLinkHops) return found;
            std::string target;
            if (!ReadLink(current, target)) return found;
            ++hops;
            if (last) behindLink = true;
            if (target.front() == '/') folder = "/";
            PushNamesInFront(names, target);
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode)) return found;
            folder = current;
            continue;
        }
        if (!S_ISREG(st.st_mode) || (behindLink && st.st_uid != user)) return found;
        found.state = FileState::Regular;
        found.path = current;
        found.info = st;
    }
    return found;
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
