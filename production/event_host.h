// The host of one port's run among several: what the run shows becomes
// events of that port; the cancel that stops every run (Ctrl-C) stops it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "loader/host.h"
#include "production/port_runs.h"

namespace korvane::production {

class EventHost final : public Host {
public:
    // cancelled: whether the runs are to stop, asked at every pump.
    // chipNamed: the run asks the bootloader who it is, and its search
    // event waits for the answer (Identified).
    EventHost(std::size_t port, PortEvents& events, bool eeprom, std::function<bool()> cancelled,
              bool chipNamed = false)
        : port_(port), events_(events), eeprom_(eeprom), cancelled_(std::move(cancelled)), chipNamed_(chipNamed) {}

    // The run whose Cancelled flag the cancel sets.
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
    void Identified(const BootloaderIdentity& identity) override;

private:
    void Send(PortEvent::Kind kind, const std::string& text = {}, int percent = 0);

    const std::size_t port_;
    PortEvents& events_;
    const bool eeprom_;
    const std::function<bool()> cancelled_;
    const bool chipNamed_;
    int lastProgress_ = -1;
    Programmer* programmer_ = nullptr;
};

}  // namespace korvane::production
