// What a programming run needs from the program around it: the window, or the
// command-line front end. Everything the run shows or waits for goes through
// here, so the run itself knows nothing of any user-interface library.
#pragma once

#include <string>

namespace korvane {

class Host {
public:
    virtual ~Host() = default;

    virtual void SetStatus(const std::string& text) = 0;  // the status line, Edit2
    virtual void SetProgress(int position) = 0;           // ProgressBar1, 0..100

    // Dispatch every waiting window message and return when none is left.
    virtual void PumpEvents() = 0;
    // Enable the one-shot 250 ms Timer1 and pump messages until its handler
    // has disabled it again; blocks between events rather than spinning.
    virtual void WaitPulse() = 0;

    virtual bool EepromTicked() = 0;  // is the "EEPROM" box ticked right now

    // A modal box with the window's caption ("Korvane" and the version), an
    // OK button, no icon.
    virtual void ShowMessage(const std::string& text) = 0;
    // The same box with a second part that tells more (which device, and
    // why it failed); the text itself stays as it is.
    virtual void ShowDetailedMessage(const std::string& text, const std::string& detail) = 0;
    // The application's error report for an error that left a handler;
    // the text comes without the full stop, the report adds it.
    virtual void ShowError(const std::string& text) = 0;
    virtual void Beep() = 0;
};

// The full stop the error report adds: only when the last character's code
// is above that of the full stop.
std::string WithFullStop(const std::string& text);

}  // namespace korvane
