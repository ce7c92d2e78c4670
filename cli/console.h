// What korvane-cli needs of the terminal (the console on Windows), one
// implementation per platform.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

#if defined(__MINGW_PRINTF_FORMAT)
#define KORVANE_PRINTF_FORMAT(formatAt, firstArgumentAt) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatAt, firstArgumentAt)))
#else
#define KORVANE_PRINTF_FORMAT(formatAt, firstArgumentAt) __attribute__((format(printf, formatAt, firstArgumentAt)))
#endif

namespace korvane::cli {

// Whether the stream is shown on a terminal, so a progress bar can redraw
// its line; otherwise plain percentages are written.
bool IsTerminal(std::FILE* stream);

// Every text korvane-cli prints goes through these two. The program's texts
// are UTF-8: a pipe or a file gets those bytes as they are; a Windows
// console gets the text as UTF-16 (WriteConsoleW), so that it shows every
// letter whatever the console's code page, which is left as it is.
void WriteText(std::FILE* stream, std::string_view text);
void Print(std::FILE* stream, const char* format, ...) KORVANE_PRINTF_FORMAT(2, 3);

// Whether the stream is a terminal that takes the cursor movements of the
// live table of several ports (ESC [ n A, ESC [ 2 K). A Windows console
// does so only once a program turns its VT processing on: that is done
// here, and the console's mode is put back at exit and by RestoreTerminal.
// False for a pipe or a file, and for a console that can't be switched.
bool EnableCursorControl(std::FILE* stream);

// The terminal's width in columns (the console window's on Windows);
// nothing when the stream is not a terminal.
std::optional<std::size_t> TerminalColumns(std::FILE* stream);

// Sets up what the output needs at start; RestoreTerminal puts back what
// the program changed in the console (called at exit, and before the
// program is ended from the interrupt handler).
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
