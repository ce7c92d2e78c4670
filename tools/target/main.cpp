// korvane-target: a virtual PIC16 bootloader on a pseudo-terminal.
#include <sys/prctl.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/target/pseudo_terminal.h"
#include "tools/target/symlink_guard.h"
#include "tools/target/target_options.h"
#include "tools/target/target_session.h"

namespace {

korvane::target::StopFlag stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: sleeps and polls must wake up
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane::target;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const OptionsResult parsed = ParseTargetOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << "korvane-target: " << parsed.error << "\nTry korvane-target --help.\n";
        return 2;
    }
    if (parsed.help) {
        std::cout << TargetHelpText();
        return 0;
    }
    const TargetOptions& options = parsed.options;

    InstallSignalHandlers();
    // Paced bytes are a fraction of a millisecond apart; the default 50 us
    // timer slack would stretch a run by several percent.
    if (options.baud > 0) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    try {
        PseudoTerminal terminal;
        std::optional<SymlinkGuard> link;
        if (!options.linkPath.empty()) link.emplace(options.linkPath, terminal.SlavePath());
        std::cout << terminal.SlavePath() << std::endl;

        TargetSession session(options, terminal, stopRequested, std::cerr);
        const SessionEnd end = session.Run();
        return end == SessionEnd::Failed || session.DumpFailed() ? 1 : 0;
    } catch (const std::exception& error) {
        std::cerr << "korvane-target: " << error.what() << '\n';
        return 1;
    }
}
