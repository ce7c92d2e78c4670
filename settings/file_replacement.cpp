#include "settings/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

#include "settings/regular_file.h"
#include "settings/unique_fd.h"

namespace korvane {

namespace {

enum class ReplaceOutcome { Done, Failed, Unsupported, InPlace };

std::atomic<unsigned> serialCounter{0};

bool WriteAll(int fd, std::string_view data) {
    off_t offset = 0;
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

bool WriteAndFlush(int fd, std::string_view data) { return WriteAll(fd, data) && ::fsync(fd) == 0; }

bool Reached(const ReplaceOptions& options, ReplaceStep step, const std::string& tempPath) {
    return !options.atStep || options.atStep(step, tempPath);
}

std::string InDirectory(const std::string& dir, const std::string& name) {
    return dir.back() == '/' ? dir + name : dir + '/' + name;
}

// Gives the new file the old one's owner, group and permission bits; false
// when it didn't get all three.
bool TakeAttributes(int fd, const struct stat& old) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    // Only root may give a file away, and a group needs membership.
    if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    // The mode after the owner, because changing the owner clears set-id bits.
    if (::fstat(fd, &st) != 0) return false;
    if ((st.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(fd, old.st_mode & 07777) != 0) return false;
    return ::fstat(fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid &&
           (st.st_mode & 07777) == (old.st_mode & 07777);
}

bool RewriteInPlace(const OldFile& old, std::string_view content) {
    const auto size = static_cast<off_t>(content.size());
    if (WriteAll(old.fd, content) && ::ftruncate(old.fd, size) == 0 && ::fsync(old.fd) == 0) return true;
    // The blocks of the old content are there already, so this can't run out of room.
    if (WriteAll(old.fd, old.content)) (void)!::ftruncate(old.fd, static_cast<off_t>(old.content.size()));
    (void)::fsync(old.fd);
    return false;
}

#ifdef O_TMPFILE
// Gives the unnamed file fd the name name in dirFd; 0 or the error number.
int LinkUnnamed(int fd, int dirFd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int error = errno;
    // Without /proc only a privileged process may link by descriptor.
    if (error == ENOENT) error = ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    return error;
}
#endif

ReplaceOutcome ReplaceThroughUnnamedFile(int dirFd, const std::string& dir, const std::string& name, const OldFile* old,
                                         std::string_view content, const ReplaceOptions& options) {
#ifdef O_TMPFILE
    UniqueFd fd(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, old ? 0600 : 0666));
    if (!fd.Valid()) return ReplaceOutcome::Unsupported;  // a failure for any other reason repeats on the named way
    if (old && !TakeAttributes(fd.Get(), old->info)) return ReplaceOutcome::InPlace;
    if (!WriteAndFlush(fd.Get(), content) || !Reached(options, ReplaceStep::Written, {})) return ReplaceOutcome::Failed;

    if (!old) {
        // Linked straight in as the file; never over one that has appeared meanwhile.
        const int error = LinkUnnamed(fd.Get(), dirFd, name);
        if (error == 0) return ReplaceOutcome::Done;
        return error == EEXIST ? ReplaceOutcome::Failed : ReplaceOutcome::Unsupported;
    }
    std::string temp;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temp = TemporaryName(name, ::getpid(), serialCounter++);
        error = LinkUnnamed(fd.Get(), dirFd, temp);
    }
    if (error != 0) return error == EEXIST ? ReplaceOutcome::Failed : ReplaceOutcome::Unsupported;
    if (!Reached(options, ReplaceStep::Renaming, InDirectory(dir, temp)) ||
        ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        return ReplaceOutcome::Failed;
    }
    return ReplaceOutcome::Done;
#else
    (void)dirFd, (void)dir, (void)name, (void)old, (void)content, (void)options;
    return ReplaceOutcome::Unsupported;
#endif
}

ReplaceOutcome ReplaceThroughNamedFile(int dirFd, const std::string& dir, const std::string& name, const OldFile* old,
                                       std::string_view content, const ReplaceOptions& options) {
    std::string temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        temp = TemporaryName(name, ::getpid(), serialCounter++);
        fd = UniqueFd(
            ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, old ? 0600 : 0666));
        if (!fd.Valid() && errno != EEXIST) break;
    }
    if (!fd.Valid()) return ReplaceOutcome::Failed;
    const auto removed = [&](ReplaceOutcome outcome) {
        fd.Reset();
        ::unlinkat(dirFd, temp.c_str(), 0);
        return outcome;
    };
    if (old && !TakeAttributes(fd.Get(), old->info)) return removed(ReplaceOutcome::InPlace);
    const std::string tempPath = InDirectory(dir, temp);
    if (!WriteAndFlush(fd.Get(), content) || !fd.Close() || !Reached(options, ReplaceStep::Written, tempPath) ||
        !Reached(options, ReplaceStep::Renaming, tempPath) ||
        ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
        return removed(ReplaceOutcome::Failed);
    }
    return ReplaceOutcome::Done;
}

// name + ".tmp" + pid + "-" + serial: the writer's pid, or 0 when entry isn't one.
pid_t WriterOfTemporary(std::string_view entry, const std::string& name) {
    const std::string prefix = name + ".tmp";
    if (entry.substr(0, prefix.size()) != prefix) return 0;
    entry.remove_prefix(prefix.size());
    const auto number = [&entry](long long& value) {
        std::size_t digits = 0;
        value = 0;
        while (digits < entry.size() && digits < 10 && entry[digits] >= '0' && entry[digits] <= '9') {
            value = value * 10 + (entry[digits++] - '0');
        }
        entry.remove_prefix(digits);
        return digits > 0;
    };
    long long pid = 0, serial = 0;
    if (!number(pid) || entry.empty() || entry.front() != '-') return 0;
    entry.remove_prefix(1);
    if (!number(serial) || !entry.empty() || pid > INT_MAX) return 0;
    return static_cast<pid_t>(pid);
}

bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::string TemporaryName(const std::string& name, pid_t pid, unsigned serial) {
    return name + ".tmp" + std::to_string(pid) + '-' + std::to_string(serial);
}

void RemoveStaleTemporaries(int dirFd, const std::string& name) {
    // The directory stream takes over its descriptor: give it one of its own.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = WriterOfTemporary(entry->d_name, name);
        if (writer <= 0 || writer == ::getpid() || ProcessExists(writer)) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        stale.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const auto& entry : stale) ::unlinkat(dirFd, entry.c_str(), 0);
}

bool ReplaceFileContent(const std::string& path, const OldFile* old, std::string_view content,
                        const ReplaceOptions& options) {
    const std::string dir = DirectoryOf(path);
    const std::string name = BaseNameOf(path);
    if (name.empty()) return false;
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.Valid()) return false;

    RemoveStaleTemporaries(dirFd.Get(), name);
    ReplaceOutcome outcome = ReplaceOutcome::Unsupported;
    if (options.unnamedTemporaries) outcome = ReplaceThroughUnnamedFile(dirFd.Get(), dir, name, old, content, options);
    if (outcome == ReplaceOutcome::Unsupported)
        outcome = ReplaceThroughNamedFile(dirFd.Get(), dir, name, old, content, options);
    if (outcome == ReplaceOutcome::InPlace) return old && RewriteInPlace(*old, content);
    if (outcome != ReplaceOutcome::Done) return false;
    (void)::fsync(dirFd.Get());  // the new directory entry, best effort
    return true;
}

}  // namespace korvane
