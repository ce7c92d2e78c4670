// What a programming run needs from the program around it: the window, or the
// command-line front end. Everything the run shows or waits for goes through
// here, so the run itself knows nothing of any user-interface library.
#pragma once

#include <string>

namespace korvane {

struct BootloaderIdentity;

class Host {
public:
    virtual ~Host() = default;

    virtual void SetStatus(const std::string& text) = 0;  // the one line that says what the run is doing
    virtual void SetProgress(int position) = 0;           // how far the writing is, 0..100

    // Handle every waiting event of the front end (a click on Cancel, a
    // close request) and return when none is left.
    virtual void PumpEvents() = 0;
    // Wait out PulseDelay (loader/pulse.h) while events keep being handled;
    // blocks between events rather than spinning.
    virtual void WaitPulse() = 0;

    virtual bool EepromTicked() = 0;  // is the "EEPROM" box ticked right now

    // A message the operator must acknowledge (in the window a modal box
    // with the program's name and version as its caption, an OK button, no
    // icon).
    virtual void ShowMessage(const std::string& text) = 0;
    // The same box with a second part that tells more (which device, and
    // why it failed); the text itself stays as it is.
    virtual void ShowDetailedMessage(const std::string& text, const std::string& detail) = 0;
    // The application's error report for an error that left a handler;
    // the text comes without the full stop, the report adds it.
    virtual void ShowError(const std::string& text) = 0;
    virtual void Beep() = 0;

    // With a chip named: the bootloader answered BOOT_IDENTIFY as the
    // chip's, at the run's rate, before the first frame (loader/identity.h).
    virtual void Identified(const BootloaderIdentity& /*identity*/) {}
};

// The full stop the error report adds: only when the last character's code
// is above that of the full stop.
std::string WithFullStop(const std::string& text);

// The error report's whole text: the text with its full stop, then, on a
// line of its own, what the text alone does not tell the operator ("I/O
// error 32" is another program holding the file open).
std::string ErrorReportText(const std::string& text);

}  // namespace korvane
