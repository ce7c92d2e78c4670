// Bit rates without a Bxxx constant (56000 among them) go through the
// kernel's termios2 interface. It lives in its own file because
// <asm/termbits.h> cannot share a translation unit with <termios.h>.
#pragma once

namespace korvane {

// Sets both directions of the tty open on fd to exactly `baud` bit/s.
bool SetCustomBaud(int fd, unsigned baud);

struct LineSpeeds {
    unsigned input = 0;
    unsigned output = 0;
};

// The rates the kernel holds for the tty open on fd; on a pty master these
// are its slave's.
bool ReadBaud(int fd, LineSpeeds& speeds);

}  // namespace korvane
