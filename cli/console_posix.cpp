#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

#include "cli/console.h"
#include "production/exit_codes.h"

namespace korvane::cli {

namespace {

std::atomic<int> interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// Only calls that are safe in a signal handler.
void OnInterrupt(int sig) {
    if (interrupts.fetch_add(1) == 0) return;
    if (sig == SIGINT) _exit(production::ExitCode::Cancelled);
    // Blocked while its handler runs: it ends the program as the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

// A terminal takes the bytes as they are; its locale decides how they show.
void WriteText(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

bool EnableCursorControl(std::FILE* stream) { return IsTerminal(stream); }

// A terminal that does not say its width (a serial console) is taken as 80 wide.
std::optional<std::size_t> TerminalColumns(std::FILE* stream) {
    if (!IsTerminal(stream)) return std::nullopt;
    struct winsize size {};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

void PrepareTerminal() {}
void RestoreTerminal() {}

void KeepRunningWithoutReader() { signal(SIGPIPE, SIG_IGN); }

int InterruptsReceived() { return interrupts.load(); }

void InstallInterruptHandler() {
    interrupts.store(0);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace korvane::cli
