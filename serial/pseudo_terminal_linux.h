// Whether a tty is the slave side of a pseudo-terminal: its bytes are with
// the program at the other end the moment write() returns, with no wire
// and no transmitter to wait for.
#pragma once

namespace korvane {

bool IsPseudoTerminal(int fd);

}  // namespace korvane
