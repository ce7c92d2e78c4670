#include "serial/low_latency_linux.h"

#include <sys/ioctl.h>

namespace korvane {

SerialInfoCalls SystemSerialInfoCalls() {
    return {
        [](int fd, serial_struct& info) { return ::ioctl(fd, TIOCGSERIAL, &info) == 0; },
        [](int fd, const serial_struct& info) { return ::ioctl(fd, TIOCSSERIAL, &info) == 0; },
    };
}

void LowLatencyMode::Request(int fd) {
    oldFlags_.reset();
    serial_struct info{};
    if (!calls_.get || !calls_.get(fd, info) || (info.flags & ASYNC_LOW_LATENCY) != 0) return;
    const int old = info.flags;
    info.flags |= ASYNC_LOW_LATENCY;
    if (calls_.set && calls_.set(fd, info)) oldFlags_ = old;
}

void LowLatencyMode::Restore(int fd) {
    if (!oldFlags_) return;
    // The rest of the settings as they are now; only the flags go back.
    serial_struct info{};
    if (calls_.get(fd, info)) {
        info.flags = *oldFlags_;
        (void)calls_.set(fd, info);
    }
    oldFlags_.reset();
}

}  // namespace korvane
