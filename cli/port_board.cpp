#include "cli/port_board.h"

#include <algorithm>

#include "cli/console.h"
#include "common/shown_text.h"
#include "loader/run_texts.h"
#include "production/outcome_words.h"

namespace korvane::cli {

using production::OutcomeWord;
using production::PortEvent;
using production::PortRunResult;
using production::PortTarget;

namespace {

// Columns a UTF-8 text takes (one per character).
std::size_t Columns(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, std::size_t width) {
    const std::size_t columns = Columns(text);
    return columns >= width ? text : text + std::string(width - columns, ' ');
}

// At most width characters, cut between characters, so a line never wraps
// and the redraw finds it where it was.
std::string Cut(const std::string& text, std::size_t width) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (columns++ == width) return text.substr(0, i);
    }
    return text;
}

const char* PhaseOf(const std::string& status) {
    if (status == texts::Reset) return "reset";
    if (status == texts::Searching) return "search";
    if (status == texts::Writing) return "writing";
    if (status == texts::Done) return "restart";
    return nullptr;
}

std::string OneLine(const std::string& text) {
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

}  // namespace

PortBoard::PortBoard(std::FILE* out, std::FILE* err, std::vector<PortTarget> targets, bool live)
    : out_(out), err_(err), targets_(std::move(targets)), live_(live), lines_(targets_.size()) {}

std::string PortBoard::LineText(std::size_t port) const {
    const Line& line = lines_[port];
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", line.percent);
    const PortTarget& t = targets_[port];
    const std::string device = t.device.empty() ? "(no device)" : t.device;
    return Padded(t.name, 14) + " " + Padded(device, 20) + " " + Padded(line.phase, 8) + " " + percent + "  " +
           line.status;
}

std::string PortBoard::EndText(std::size_t port, const PortRunResult& result) const {
    const PortTarget& t = targets_[port];
    char figures[96];
    std::snprintf(figures, sizeof figures, ": %s, exit status %d, %.1f s, %llu records", OutcomeWord(result.outcome),
                  result.exitStatus, result.seconds, static_cast<unsigned long long>(result.records));
    std::string text = t.name;
    if (!t.device.empty() && t.device != t.name) text += " (" + t.device + ")";
    text += figures;
    if (result.serialNumber) text += ", serial number " + std::to_string(*result.serialNumber);
    return text;
}

void PortBoard::Redraw() {
    if (std::ferror(out_)) return;
    // Back to the first line, then every line anew.
    if (drawn_) Print(out_, "\x1b[%zuA", lines_.size());
    // One column short of the width: a console moves to the next line as
    // soon as a line fills the last column.
    const std::size_t width = TerminalColumns(out_).value_or(80);
    const std::size_t columns = width > 1 ? width - 1 : 1;
    for (std::size_t i = 0; i < lines_.size(); ++i) Print(out_, "\r\x1b[2K%s\n", Cut(LineText(i), columns).c_str());
    drawn_ = true;
    std::fflush(out_);
}

void PortBoard::Event(const PortEvent& event) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Line& line = lines_[event.port];
    switch (event.kind) {
        case PortEvent::Start: line.phase = "opening"; break;
        case PortEvent::Search: line.phase = "search"; break;
        case PortEvent::Progress: line.percent = event.percent; break;
        case PortEvent::Status:
            if (const char* phase = PhaseOf(event.text)) line.phase = phase;
            line.status = event.text;
            break;
        case PortEvent::Message:
            if (live_) {
                line.messages.push_back(event.text);
            } else if (!std::ferror(err_)) {
                Print(err_, "%s: %s\n", targets_[event.port].name.c_str(), ShownEscaped(OneLine(event.text)).c_str());
                std::fflush(err_);
            }
            break;
        case PortEvent::End:
            line.phase = "done";
            if (!live_ && !std::ferror(out_)) {
                Print(out_, "%s\n", EndText(event.port, *event.result).c_str());
                std::fflush(out_);
            }
            break;
    }
    if (live_) Redraw();
}

void PortBoard::Finish(const std::vector<PortRunResult>& results) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!live_) return;
    if (!std::ferror(out_)) {
        Print(out_, "\n%s", ResultTable(targets_, results).c_str());
        std::fflush(out_);
    }
    for (std::size_t i = 0; i < lines_.size(); ++i)
        for (const std::string& message : lines_[i].messages)
            if (!std::ferror(err_))
                Print(err_, "%s: %s\n", targets_[i].name.c_str(), ShownEscaped(OneLine(message)).c_str());
    std::fflush(err_);
}

std::string ResultTable(const std::vector<PortTarget>& targets, const std::vector<PortRunResult>& results) {
    std::size_t width = 4;
    for (const PortTarget& t : targets) width = std::max(width, Columns(t.name));
    std::string table = Padded("port", width) + "  " + Padded("outcome", 17) + "  seconds  records\n";
    for (std::size_t i = 0; i < targets.size() && i < results.size(); ++i) {
        char figures[48];
        std::snprintf(figures, sizeof figures, "  %7.1f  %7llu\n", results[i].seconds,
                      static_cast<unsigned long long>(results[i].records));
        table += Padded(targets[i].name, width) + "  " + Padded(OutcomeWord(results[i].outcome), 17) + figures;
    }
    return table;
}

}  // namespace korvane::cli
