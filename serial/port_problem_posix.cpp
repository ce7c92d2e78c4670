#include "serial/port_problem_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "serial/sysfs_char_device.h"

namespace korvane {

namespace {

std::string GroupName(gid_t gid) {
    if (const group* g = ::getgrgid(gid)) return g->gr_name;
    return std::to_string(gid);
}

std::string UserName(uid_t uid) {
    if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
    return std::to_string(uid);
}

// Serial devices are usually shared with a group (dialout, uucp); joining it
// is the lasting fix. A node that its group may not use has only its owner,
// and when we are that owner only the mode itself can be blamed.
std::string PermissionAdvice(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    constexpr mode_t GroupReadWrite = S_IRGRP | S_IWGRP;
    constexpr mode_t OwnerReadWrite = S_IRUSR | S_IWUSR;
    if (st.st_uid != ::geteuid()) {
        if ((st.st_mode & GroupReadWrite) == GroupReadWrite) {
            const std::string group = GroupName(st.st_gid);
            return "; join the group " + group + ": sudo usermod -aG " + group + " $USER, then log in again";
        }
        if ((st.st_mode & OwnerReadWrite) == OwnerReadWrite)
            return "; only its owner " + UserName(st.st_uid) + " may open it (mode " + mode + ")";
    }
    return std::string(" (mode ") + mode + ")";
}

// The class sysfs files a character device under ("tty", "mem", "misc");
// empty where sysfs has no entry for it, as for the pseudo-terminals.
std::string DeviceClass(dev_t device) {
    std::error_code ec;
    const auto subsystem = std::filesystem::read_symlink(SysfsCharDevice(device) + "/subsystem", ec);
    return ec ? std::string() : subsystem.filename().string();
}

}  // namespace

PortProblem ProblemBeforeOpening(const std::string& device, int& error) {
    error = 0;
    struct stat node {};
    if (::stat(device.c_str(), &node) != 0) {
        error = errno;
        return ProblemOfOpenError(error);
    }
    if (!S_ISCHR(node.st_mode)) return PortProblem::NotASerialDevice;
    if (const std::string deviceClass = DeviceClass(node.st_rdev); !deviceClass.empty() && deviceClass != "tty")
        return PortProblem::NotASerialDevice;
    // The modes as they apply to us, by our effective ids and groups.
    if (::faccessat(AT_FDCWD, device.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        error = errno;
        return ProblemOfOpenError(error);
    }
    return PortProblem::None;
}

PortProblem ProblemOfOpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV: return PortProblem::NoSuchDevice;
        case EACCES:
        case EPERM: return PortProblem::PermissionDenied;
        case EBUSY:
        case EWOULDBLOCK: return PortProblem::Busy;
        case ENOTTY:
        case EISDIR: return PortProblem::NotASerialDevice;
        default: return PortProblem::Other;
    }
}

std::string PortProblemWords(const std::string& device, PortProblem problem, int error) {
    switch (problem) {
        case PortProblem::Other: return std::strerror(error);
        case PortProblem::PermissionDenied: return PortProblemPhrase(problem) + PermissionAdvice(device);
        default: return PortProblemPhrase(problem);
    }
}

std::string DescribePortProblem(const std::string& device, PortProblem problem, int error) {
    if (problem == PortProblem::None) return {};
    return device + ": " + PortProblemWords(device, problem, error);
}

}  // namespace korvane
