// Test-only LD_PRELOAD library: a pty has no modem lines, so the DTR/RTS
// ioctls that korvane-cli makes on the simulated PIC's port would fail with
// ENOTTY. On that one port they become commands on the simulation's control
// pipe instead ("dtr 0|1", "rts 0|1"); every other ioctl goes through.
//
//   LD_PRELOAD=libkorvane_modem_lines_shim.so KORVANE_SIM_DIR=DIR korvane-cli --port DIR/pty ...

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

using IoctlFunction = int (*)(int, unsigned long, ...);

int lines_state = 0;  // TIOCM_DTR / TIOCM_RTS as last set

const char* SimulationDir() { return std::getenv("KORVANE_SIM_DIR"); }

bool IsSimulatedPort(int fd) {
    const char* dir = SimulationDir();
    if (!dir) return false;
    struct stat port {};
    struct stat opened {};
    if (stat((std::string(dir) + "/pty").c_str(), &port) != 0 || fstat(fd, &opened) != 0) return false;
    return S_ISCHR(opened.st_mode) && opened.st_rdev == port.st_rdev;
}

bool SendCommand(const std::string& line) {
    const int pipe = open((std::string(SimulationDir()) + "/control").c_str(), O_WRONLY | O_NONBLOCK);
    if (pipe < 0) return false;
    const bool ok = write(pipe, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(pipe);
    return ok;
}

// DTR first, so that a reset given together with DTR sees DTR already set.
int ApplyLines(int wanted) {
    bool ok = true;
    if ((wanted ^ lines_state) & TIOCM_DTR) ok &= SendCommand((wanted & TIOCM_DTR) ? "dtr 1\n" : "dtr 0\n");
    if ((wanted ^ lines_state) & TIOCM_RTS) ok &= SendCommand((wanted & TIOCM_RTS) ? "rts 1\n" : "rts 0\n");
    if (!ok) {
        errno = EIO;
        return -1;
    }
    lines_state = wanted;
    return 0;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);

    const bool modemRequest = request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET || request == TIOCMGET;
    if (modemRequest && argument && IsSimulatedPort(fd)) {
        int* bits = static_cast<int*>(argument);
        const int lines = *bits & (TIOCM_DTR | TIOCM_RTS);
        switch (request) {
            case TIOCMBIS: return ApplyLines(lines_state | lines);
            case TIOCMBIC: return ApplyLines(lines_state & ~lines);
            case TIOCMSET: return ApplyLines(lines);
            default: *bits = lines_state; return 0;
        }
    }
    static const auto RealIoctl = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    return RealIoctl(fd, request, argument);
}
