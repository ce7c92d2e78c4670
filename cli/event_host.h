// The host of one port's run among several: what the run shows becomes
// events of that port; Ctrl-C cancels it as it cancels every other run.
#pragma once

#include <cstddef>
#include <string>

#include "cli/port_runs.h"
#include "loader/host.h"

namespace korvane::cli {

class EventHost final : public Host {
public:
    EventHost(std::size_t port, PortEvents& events, bool eeprom) : port_(port), events_(events), eeprom_(eeprom) {}

    // The run whose Cancelled flag Ctrl-C sets.
    void Attach(Programmer& programmer) { programmer_ = &programmer; }

    void SetStatus(const std::string& text) override;
    void SetProgress(int position) override;
    void PumpEvents() override;
    void WaitPulse() override;
    bool EepromTicked() override { return eeprom_; }
    void ShowMessage(const std::string& text) override;
    void ShowDetailedMessage(const std::string& text, const std::string& detail) override;
    void ShowError(const std::string& text) override;
    void Beep() override {}

private:
    void Send(PortEvent::Kind kind, const std::string& text = {}, int percent = 0);

    const std::size_t port_;
    PortEvents& events_;
    const bool eeprom_;
    int lastProgress_ = -1;
    Programmer* programmer_ = nullptr;
};

}  // namespace korvane::cli
