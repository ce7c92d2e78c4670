#include "cli/event_host.h"

#include <thread>

#include "cli/interrupt_cancel.h"
#include "common/line_ends.h"
#include "loader/programmer.h"
#include "loader/pulse.h"
#include "loader/run_texts.h"

namespace korvane::cli {

void EventHost::Send(PortEvent::Kind kind, const std::string& text, int percent) {
    events_.Event(PortEvent{kind, port_, text, percent, nullptr});
}

void EventHost::SetStatus(const std::string& text) {
    if (text == texts::Searching) Send(PortEvent::Search);
    Send(PortEvent::Status, text);
}

void EventHost::SetProgress(int position) {
    if (position == lastProgress_) return;
    lastProgress_ = position;
    Send(PortEvent::Progress, {}, position);
}

void EventHost::PumpEvents() { CancelOnInterrupt(programmer_); }

void EventHost::WaitPulse() {
    std::this_thread::sleep_for(PulseDelay);
    PumpEvents();
}

void EventHost::ShowMessage(const std::string& text) { Send(PortEvent::Message, ForTerminal(text)); }

void EventHost::ShowDetailedMessage(const std::string& text, const std::string& detail) {
    Send(PortEvent::Message, ForTerminal(text) + "\n" + ForTerminal(detail));
}

void EventHost::ShowError(const std::string& text) { Send(PortEvent::Message, "Korvane: " + ErrorReportText(text)); }

}  // namespace korvane::cli
