#include "tools/target/pseudo_terminal.h"

#include <unistd.h>

#include "tools/pty/open_pty.h"

namespace korvane::target {

// Answers must never block the target when nobody reads them.
PseudoTerminal::PseudoTerminal() {
    const pty::OpenedPty opened = pty::OpenPty({.raw = true, .nonBlockingMaster = true, .keepSlaveOpen = false});
    master_ = opened.master;
    slavePath_ = opened.slavePath;
}

PseudoTerminal::~PseudoTerminal() { Close(); }

void PseudoTerminal::Close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

}  // namespace korvane::target
