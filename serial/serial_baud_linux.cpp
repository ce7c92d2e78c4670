#include "serial/serial_baud_linux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace korvane {

bool SetCustomBaud(int fd, unsigned baud) {
    if (baud == 0) return false;  // rate 0 would mean "hang up"
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

bool ReadBaud(int fd, LineSpeeds& speeds) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    speeds.input = tio.c_ispeed;
    speeds.output = tio.c_ospeed;
    return true;
}

}  // namespace korvane
