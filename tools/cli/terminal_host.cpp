#include "terminal_host.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "programmer.h"

namespace korvane::cli {

namespace {

std::atomic<int> interrupts{0};

void OnInterrupt(int) {
    if (interrupts.fetch_add(1) >= 1) {
        signal(SIGINT, SIG_DFL);
        raise(SIGINT);
    }
}

constexpr int BarWidth = 40;

}  // namespace

std::string ForTerminal(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            const char partner = c == '\r' ? '\n' : '\r';
            if (i + 1 < text.size() && text[i + 1] == partner) ++i;
            out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

TerminalHost::TerminalHost(std::FILE* out, std::FILE* err, bool eeprom)
    : out_(out), err_(err), eeprom_(eeprom), tty_(isatty(fileno(out)) != 0) {}

void TerminalHost::InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void TerminalHost::EndProgressLine() {
    if (progressShown_ && tty_) std::fputc('\n', out_);
    progressShown_ = false;
}

void TerminalHost::SetStatus(const std::string& text) {
    EndProgressLine();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void TerminalHost::SetProgress(int position) {
    if (position == lastProgress_ && progressShown_) return;
    lastProgress_ = position;
    if (tty_) {
        const int filled = position * BarWidth / 100;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(BarWidth - filled), '.');
        std::fprintf(out_, "\r[%s] %3d%%", bar.c_str(), position);
    } else {
        std::fprintf(out_, "%d%%\n", position);
    }
    progressShown_ = true;
    std::fflush(out_);
}

void TerminalHost::ProcessMessages() {
    if (interrupts.load() > 0 && programmer_ != nullptr && !programmer_->Cancelled) {
        // Each press cancels once; the run may clear the flag again when
        // its search begins, as the window's Escape key would be forgotten.
        interrupts.store(0);
        programmer_->Cancelled = true;
    }
}

void TerminalHost::RunTimer1() {
    // Sleep out the pulse; a Ctrl-C meanwhile is taken at the next pump.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ProcessMessages();
}

void TerminalHost::MessageBox(const std::string& text) {
    EndProgressLine();
    std::fprintf(err_, "%s\n", ForTerminal(text).c_str());
    std::fflush(err_);
}

void TerminalHost::DetailedMessageBox(const std::string& text, const std::string& detail) {
    EndProgressLine();
    std::fprintf(err_, "%s\n%s\n", ForTerminal(text).c_str(), ForTerminal(detail).c_str());
    std::fflush(err_);
}

void TerminalHost::ShowError(const std::string& text) {
    EndProgressLine();
    std::fprintf(err_, "Korvane: %s\n", WithFullStop(text).c_str());
    std::fflush(err_);
}

void TerminalHost::MessageBeep() {
    if (tty_) std::fputc('\a', out_);
}

}  // namespace korvane::cli
