// A host that records what a run shows and lets a test step in at the run's
// message pumps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "loader/host.h"
#include "loader/identity.h"

namespace korvane::test {

class RecordingHost : public Host {
public:
    explicit RecordingHost(std::vector<std::string>& log) : log_(log) {}

    std::vector<std::string> statuses;
    std::vector<int> progress;
    std::vector<std::string> boxes;
    std::vector<std::string> details;  // one per box, empty for a plain box
    std::vector<std::string> errors;
    std::vector<std::string> identified;  // IdentityLine of each Identified
    int beeps = 0;
    int pumps = 0;
    bool eeprom = false;
    std::function<void()> onPump;    // runs inside every PumpEvents
    std::function<void()> onTimer1;  // runs while a pulse is waited out
    std::function<void()> onError;   // runs as the error report is shown

    void SetStatus(const std::string& text) override {
        statuses.push_back(text);
        log_.push_back("status " + text);
    }
    void SetProgress(int position) override { progress.push_back(position); }
    void PumpEvents() override {
        ++pumps;
        if (onPump) onPump();
    }
    void WaitPulse() override {
        log_.push_back("timer1");
        if (onTimer1) onTimer1();
    }
    bool EepromTicked() override { return eeprom; }
    void ShowMessage(const std::string& text) override { ShowDetailedMessage(text, ""); }
    void ShowDetailedMessage(const std::string& text, const std::string& detail) override {
        boxes.push_back(text);
        details.push_back(detail);
        log_.push_back("box " + text);
    }
    void ShowError(const std::string& text) override {
        if (onError) onError();
        errors.push_back(text);
        log_.push_back("error " + text);
    }
    void Identified(const BootloaderIdentity& identity) override {
        identified.push_back(IdentityLine(identity));
        log_.push_back("identified");
    }
    void Beep() override {
        ++beeps;
        log_.push_back("beep");
    }

private:
    std::vector<std::string>& log_;
};

}  // namespace korvane::test
