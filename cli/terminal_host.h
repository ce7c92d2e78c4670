// The run's host on a terminal: status texts as lines, a progress bar (plain
// percentages when the output is not a terminal), message boxes on stderr,
// Ctrl-C as the cancel button. A stream that can't be written to any more
// (its reader gone) is left alone.
#pragma once

#include <cstdio>
#include <string>

#include "loader/host.h"

namespace korvane {
class Programmer;
}

namespace korvane::cli {

class TerminalHost : public Host {
public:
    TerminalHost(std::FILE* out, std::FILE* err, bool eeprom);

    // The run whose Cancelled flag Ctrl-C sets.
    void Attach(Programmer& programmer) { programmer_ = &programmer; }

    void SetStatus(const std::string& text) override;
    void SetProgress(int position) override;
    void PumpEvents() override;
    void WaitPulse() override;
    bool EepromTicked() override { return eeprom_; }
    void ShowMessage(const std::string& text) override;
    // The detail goes on the line after the text.
    void ShowDetailedMessage(const std::string& text, const std::string& detail) override;
    void ShowError(const std::string& text) override;
    void Beep() override;
    // The line after the search: what the bootloader said of itself.
    void Identified(const BootloaderIdentity& identity) override;

    // Installs the handler of Ctrl-C, SIGTERM and SIGHUP: the first cancels
    // the run, also during the reset pulse; any later one ends the program at
    // once, with exit status 130 for Ctrl-C and by the signal itself for the
    // others. Installing it starts the count afresh.
    static void InstallInterruptHandler();

private:
    void EndProgressLine();

    std::FILE* out_;
    std::FILE* err_;
    bool eeprom_;
    bool tty_;
    bool progressShown_ = false;
    int lastProgress_ = -1;
    Programmer* programmer_ = nullptr;
};

}  // namespace korvane::cli
