#include "production/event_host.h"

#include <thread>

#include "common/line_ends.h"
#include "loader/programmer.h"
#include "loader/pulse.h"
#include "loader/run_texts.h"

namespace korvane::production {

void EventHost::Send(PortEvent::Kind kind, const std::string& text, int percent) {
    events_.Event(PortEvent{kind, port_, text, percent, nullptr});
}

void EventHost::SetStatus(const std::string& text) {
    if (text == texts::Searching && !chipNamed_) Send(PortEvent::Search);
    Send(PortEvent::Status, text);
}

void EventHost::SetProgress(int position) {
    if (position == lastProgress_) return;
    lastProgress_ = position;
    Send(PortEvent::Progress, {}, position);
}

// Unlike the window's Escape, a cancel is never forgotten: not even one
// given during the reset pulse, which the search start would clear.
void EventHost::PumpEvents() {
    if (cancelled_ && cancelled_() && programmer_ != nullptr && !programmer_->CloseRequested())
        programmer_->RequestClose();
}

void EventHost::WaitPulse() {
    std::this_thread::sleep_for(PulseDelay);
    PumpEvents();
}

void EventHost::ShowMessage(const std::string& text) { Send(PortEvent::Message, ForTerminal(text)); }

void EventHost::ShowDetailedMessage(const std::string& text, const std::string& detail) {
    Send(PortEvent::Message, ForTerminal(text) + "\n" + ForTerminal(detail));
}

void EventHost::Identified(const BootloaderIdentity& identity) {
    events_.Event(PortEvent{PortEvent::Search, port_, {}, 0, nullptr, identity});
}

void EventHost::ShowError(const std::string& text) { Send(PortEvent::Message, "Korvane: " + ErrorReportText(text)); }

}  // namespace korvane::production
