// What korvane-cli needs of the terminal (the console on Windows), one
// implementation per platform.
#pragma once

#include <cstdio>

namespace korvane::cli {

// Whether the stream is shown on a terminal, so a progress bar can redraw
// its line; otherwise plain percentages are written.
bool IsTerminal(std::FILE* stream);

// Makes the terminal show the program's UTF-8 texts (the Turkish ones) as
// they are; what it changes is put back at exit, and by RestoreTerminal.
void PrepareTerminal();
void RestoreTerminal();

// Output whose reader has gone (`korvane-cli ... | head`) fails from then on
// instead of ending the program: the run goes on to its end. On POSIX hosts
// SIGPIPE is ignored; Windows has no such signal.
void KeepRunningWithoutReader();

// Ctrl-C received since the handler was installed (SIGTERM and SIGHUP, the
// terminal closed, too on POSIX hosts; Ctrl-Break and the console's close on
// Windows).
int InterruptsReceived();

// The first interrupt is only counted: the run takes it at its next pump.
// Any later one ends the program at once, from the handler, with exit status
// 130 for Ctrl-C (SIGTERM and SIGHUP end it by that signal itself).
// Installing starts the count afresh.
void InstallInterruptHandler();

}  // namespace korvane::cli
