#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "cli/console.h"
#include "cli/exit_codes.h"

namespace korvane::cli {

namespace {

std::atomic<int> interrupts{0};
std::atomic<UINT> savedOutputCodePage{0};  // 0: nothing to put back

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            if (interrupts.fetch_add(1) == 0) return TRUE;
            RestoreTerminal();
            ::ExitProcess(static_cast<UINT>(ExitCode::Cancelled));
        default: return FALSE;
    }
}

}  // namespace

// A console answers GetConsoleMode; a pipe or a file does not.
bool IsTerminal(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// The console shows output in its code page (often 437 or 857): switched
// to UTF-8 while the program runs, so "yükleme tamam !" shows as it is.
void PrepareTerminal() {
    if (!IsTerminal(stdout) && !IsTerminal(stderr)) return;
    const UINT old = ::GetConsoleOutputCP();
    if (old == CP_UTF8 || ::SetConsoleOutputCP(CP_UTF8) == 0) return;
    savedOutputCodePage.store(old);
    std::atexit(RestoreTerminal);
}

void RestoreTerminal() {
    const UINT old = savedOutputCodePage.exchange(0);
    if (old != 0) ::SetConsoleOutputCP(old);
}

void KeepRunningWithoutReader() {}

int InterruptsReceived() { return interrupts.load(); }

void InstallInterruptHandler() {
    interrupts.store(0);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace korvane::cli
