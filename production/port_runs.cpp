#include "production/port_runs.h"

#include <memory>
#include <stdexcept>
#include <thread>
#include <variant>

#include "production/adapter_latency_warning.h"
#include "production/event_host.h"
#include "production/exit_codes.h"
#include "production/run_log.h"
#include "production/serial_counter.h"
#include "production/serial_number_records.h"
#include "serial/serial_backend.h"

namespace korvane::production {

std::unique_ptr<CountingRecords> RecordHookFor(const std::optional<SerialNumberPlace>& place, SerialCounter* counter) {
    if (!place || counter == nullptr) return std::make_unique<CountingRecords>();
    return std::make_unique<SerialNumberRecords>(*place, [counter] {
        auto taken = counter->Take();
        if (const auto* error = std::get_if<std::string>(&taken)) throw std::runtime_error(*error);
        return std::get<std::uint64_t>(taken);
    });
}

PortRunResult TimedRun(Programmer& programmer, const CountingRecords& hook, const std::string& file,
                       const PortChoice& port) {
    PortRunResult result;
    result.startedAt = LocalTimeIso8601(std::chrono::system_clock::now());
    const auto start = std::chrono::steady_clock::now();
    programmer.Run(file, port);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.outcome = programmer.LastOutcome();
    result.exitStatus = ExitCodeOf(result.outcome);
    result.records = hook.ConfirmedRecords();
    if (const auto* numbered = dynamic_cast<const SerialNumberRecords*>(&hook))
        result.serialNumber = numbered->Number();
    if (const auto& identity = programmer.Identity(); identity && identity->chip != nullptr)
        result.chip = identity->chip->name;
    return result;
}

PortRunResult RunPort(std::size_t index, const PortTarget& target, const PortLookup& lookup,
                      const PortRunRequest& request, PortEvents& events) {
    EventHost host(index, events, request.eeprom, request.cancelled, request.chip != nullptr);
    // The adapter's latency warning goes where the port's messages go.
    const auto port =
        WithAdapterLatencyWarning(CreateSystemSerialPort(lookup), lookup, [&](const std::string& warning) {
            events.Event(PortEvent{PortEvent::Message, index, warning, 0, nullptr});
        });
    const auto hook = RecordHookFor(request.serialNumber, request.counter);
    Programmer programmer(
        host, *port,
        {.searchLimit = request.searchLimit, .recordHook = hook.get(), .survey = request.survey, .chip = request.chip});
    host.Attach(programmer);

    events.Event(PortEvent{PortEvent::Start, index, {}, 0, nullptr});
    const PortRunResult result = TimedRun(programmer, *hook, request.file, {target.name, request.speed});
    events.Event(PortEvent{PortEvent::End, index, {}, 0, &result});
    return result;
}

std::vector<PortRunResult> RunPorts(const std::vector<PortTarget>& targets, const PortLookup& lookup,
                                    const PortRunRequest& request, PortEvents& events) {
    std::vector<PortRunResult> results(targets.size());
    std::vector<std::thread> threads;
    threads.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = RunPort(i, targets[i], lookup, request, events); });
    }
    for (std::thread& thread : threads) thread.join();
    return results;
}

int CombinedExitStatus(const std::vector<PortRunResult>& results) {
    int status = 0;
    for (const PortRunResult& result : results) status = std::max(status, result.exitStatus);
    return status;
}

}  // namespace korvane::production
