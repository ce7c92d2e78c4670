#include "cli/json_events.h"

#include "cli/console.h"
#include "cli/json_text.h"
#include "production/outcome_words.h"

namespace korvane::cli {

using production::OutcomeWord;
using production::PortEvent;
using production::PortRunResult;
using production::PortTarget;

JsonEvents::JsonEvents(std::FILE* out, std::vector<PortTarget> targets, std::string file, std::string baud,
                       std::chrono::steady_clock::time_point start)
    : out_(out), targets_(std::move(targets)), file_(std::move(file)), baud_(std::move(baud)), start_(start) {}

void JsonEvents::Event(const PortEvent& event) {
    static constexpr const char* Names[] = {"start", "search", "progress", "status", "message", "end"};
    const double time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    JsonObject object;
    object.Add("event", Names[event.kind]).Add("port", targets_[event.port].name).AddSeconds("time", time);
    switch (event.kind) {
        case PortEvent::Start:
            object.Add("device", targets_[event.port].device).Add("file", file_).Add("baud", std::stoll(baud_));
            break;
        case PortEvent::Search:
            // With a chip named, the event waits for what the bootloader said.
            if (const auto& identity = event.identity) {
                if (identity->chip != nullptr)
                    object.Add("chip", std::string(identity->chip->name));
                else
                    object.AddNull("chip");
                object.Add("device_id", static_cast<std::int64_t>(identity->deviceId))
                    .Add("oscillator_khz", static_cast<std::int64_t>(identity->oscillatorKhz))
                    .Add("bootloader_baud", static_cast<std::int64_t>(identity->baud))
                    .Add("row_words", static_cast<std::int64_t>(identity->rowWords))
                    .Add("frame_bytes", static_cast<std::int64_t>(identity->frameBytes));
            }
            break;
        case PortEvent::Progress: object.Add("percent", event.percent); break;
        case PortEvent::Status:
        case PortEvent::Message: object.Add("text", event.text); break;
        case PortEvent::End: {
            const PortRunResult& r = *event.result;
            object.Add("outcome", OutcomeWord(r.outcome))
                .Add("exit_status", r.exitStatus)
                .AddSeconds("seconds", r.seconds)
                .Add("records", static_cast<std::int64_t>(r.records));
            if (r.serialNumber)
                object.Add("serial_number", static_cast<std::int64_t>(*r.serialNumber));
            else
                object.AddNull("serial_number");
            break;
        }
    }
    const std::string line = object.Text() + "\n";
    const std::lock_guard<std::mutex> lock(mutex_);
    if (std::ferror(out_)) return;
    WriteText(out_, line);
    std::fflush(out_);
}

}  // namespace korvane::cli
