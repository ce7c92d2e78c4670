#include "cli/terminal_host.h"

#include <chrono>
#include <thread>

#include "cli/console.h"
#include "cli/interrupt_cancel.h"
#include "common/line_ends.h"
#include "loader/identity.h"
#include "loader/programmer.h"
#include "loader/pulse.h"

namespace korvane::cli {

namespace {

constexpr int BarWidth = 40;

// A stream whose write has failed (its reader gone, the terminal hung up)
// is printed to no more; the run goes on.
bool Gone(std::FILE* stream) { return std::ferror(stream) != 0; }

}  // namespace

TerminalHost::TerminalHost(std::FILE* out, std::FILE* err, bool eeprom)
    : out_(out), err_(err), eeprom_(eeprom), tty_(IsTerminal(out)) {}

void TerminalHost::InstallInterruptHandler() { cli::InstallInterruptHandler(); }

void TerminalHost::EndProgressLine() {
    if (progressShown_ && tty_ && !Gone(out_)) WriteText(out_, "\n");
    progressShown_ = false;
}

void TerminalHost::SetStatus(const std::string& text) {
    EndProgressLine();
    if (Gone(out_)) return;
    Print(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void TerminalHost::SetProgress(int position) {
    if (position == lastProgress_ && progressShown_) return;
    lastProgress_ = position;
    progressShown_ = true;
    if (Gone(out_)) return;
    if (tty_) {
        const int filled = position * BarWidth / 100;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(BarWidth - filled), '.');
        Print(out_, "\r[%s] %3d%%", bar.c_str(), position);
    } else {
        Print(out_, "%d%%\n", position);
    }
    std::fflush(out_);
}

void TerminalHost::PumpEvents() { CancelOnInterrupt(programmer_); }

void TerminalHost::WaitPulse() {
    // Sleep out the pulse; a Ctrl-C meanwhile is taken at the next pump.
    std::this_thread::sleep_for(PulseDelay);
    PumpEvents();
}

void TerminalHost::ShowMessage(const std::string& text) {
    EndProgressLine();
    if (Gone(err_)) return;
    Print(err_, "%s\n", ForTerminal(text).c_str());
    std::fflush(err_);
}

void TerminalHost::ShowDetailedMessage(const std::string& text, const std::string& detail) {
    EndProgressLine();
    if (Gone(err_)) return;
    Print(err_, "%s\n%s\n", ForTerminal(text).c_str(), ForTerminal(detail).c_str());
    std::fflush(err_);
}

void TerminalHost::ShowError(const std::string& text) {
    EndProgressLine();
    if (Gone(err_)) return;
    Print(err_, "Korvane: %s\n", ErrorReportText(text).c_str());
    std::fflush(err_);
}

void TerminalHost::Identified(const BootloaderIdentity& identity) {
    SetStatus("bootloader: " + IdentityLine(identity));
}

void TerminalHost::Beep() {
    if (tty_ && !Gone(out_)) WriteText(out_, "\a");
}

}  // namespace korvane::cli
