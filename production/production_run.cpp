#include "production/production_run.h"

#include <mutex>
#include <set>

#include "hexfile/file_error.h"
#include "hexfile/hex_survey.h"
#include "loader/run_texts.h"
#include "production/exit_codes.h"
#include "production/file_digest.h"
#include "production/logged_adapter.h"
#include "production/outcome_words.h"

namespace korvane::production {

namespace {

// The file's identity now, or nothing when it can't be opened.
std::optional<FileIdentity> IdentityOf(const std::string& file) {
    try {
        HexFile hex(file);
        hex.Reset();
        const FileIdentity identity = hex.Identity();
        hex.Close();
        return identity;
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// The file's sha256 for a run that has just ended: empty when the file has
// been touched since it was hashed (its status change time can't be set
// back), as the run may then have sent other bytes.
std::string Sha256ForRun(const Production& production) {
    const std::string& file = production.request.file;
    if (production.sha256.empty() || IdentityOf(file) == production.hashed) return production.sha256;
    if (production.warn) production.warn(file + " changed during the call: its log line has no sha256");
    return {};
}

// Each port's log line as soon as its run has ended, so a later port that
// hangs costs no line of those that are done. A line that can't be written
// is told before the port's end, whose exit status then says so.
class LoggedEvents final : public PortEvents {
public:
    LoggedEvents(PortEvents& shown, const std::vector<PortTarget>& targets, const Production& production)
        : shown_(shown), targets_(targets), production_(production), lost_(targets.size(), false) {}
    void Event(const PortEvent& event) override {
        if (event.kind != PortEvent::End) return shown_.Event(event);
        PortRunResult result = *event.result;
        const std::string lost = WriteLogLine(
            production_, LogEntryFor(targets_[event.port], result, production_), [&](const std::string& text) {
                shown_.Event({.kind = PortEvent::Message, .port = event.port, .text = text, .result = nullptr});
            });
        if (!lost.empty()) {
            shown_.Event({.kind = PortEvent::Message, .port = event.port, .text = lost, .result = nullptr});
            result.exitStatus = WithLostLogLine(result.exitStatus);
            const std::lock_guard<std::mutex> lock(mutex_);
            lost_[event.port] = true;
        }
        PortEvent end = event;
        end.result = &result;
        shown_.Event(end);
    }
    // The results as the ports' ends told them.
    void Apply(std::vector<PortRunResult>& results) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < results.size(); ++i)
            if (lost_[i]) results[i].exitStatus = WithLostLogLine(results[i].exitStatus);
    }

private:
    PortEvents& shown_;
    const std::vector<PortTarget>& targets_;
    const Production& production_;
    std::mutex mutex_;
    std::vector<bool> lost_;  // by port: its line could not be written
};

}  // namespace

std::optional<ProductionProblem> PrepareProduction(Production& production) {
    const ProductionRequest& request = production.request;
    if (request.serialNumber) {
        production.counter = std::make_unique<SerialCounter>(
            *request.serialCounter, LargestSerialNumber(request.serialNumber->bytes), request.serialStart);
        if (std::string problem = production.counter->Problem(); !problem.empty())
            return ProductionProblem{ProductionProblem::Refused, std::move(problem)};
    }
    if (request.log) {
        std::string error;
        production.log = RunLog::Open(*request.log, error);
        if (!production.log) return ProductionProblem{ProductionProblem::Refused, "--log " + error};
        production.hashed = IdentityOf(request.file);
        const auto digest = FileSha256(request.file);
        if (!digest || !production.hashed || IdentityOf(request.file) != production.hashed)
            return ProductionProblem{ProductionProblem::NoHexFile, texts::NoHexFile};
        production.sha256 = *digest;
    }
    return std::nullopt;
}

PortTarget TargetFor(const std::string& name, const PortLookup& ports) {
    const std::string device = DevicePathFor(name, ports);
    return {name, device, LoggedAdapter(device, ports.devices)};
}

std::optional<std::vector<PortTarget>> PortTargets(const std::vector<std::string>& names, const PortLookup& ports,
                                                   std::string& error) {
    std::vector<PortTarget> targets;
    std::set<std::string> nodes;
    for (const std::string& name : names) {
        targets.push_back(TargetFor(name, ports));
        const std::string& device = targets.back().device;
        if (!device.empty() && !nodes.insert(DeviceNode(device)).second) {
            error = "--port " + name + ": that device is named twice";
            return std::nullopt;
        }
    }
    return targets;
}

RunLogEntry LogEntryFor(const PortTarget& target, const PortRunResult& result, const Production& production) {
    const ProductionRequest& request = production.request;
    return {.time = result.startedAt,
            .port = target.name,
            .device = target.device,
            .adapter = target.adapter,
            .file = request.file,
            .sha256 = Sha256ForRun(production),
            .eeprom = request.eeprom,
            .baud = request.speed,
            .serialNumber = result.serialNumber,
            .outcome = OutcomeWord(result.outcome),
            .exitStatus = result.exitStatus,
            .seconds = result.seconds,
            .records = result.records,
            .chip = result.chip};
}

std::string WriteLogLine(const Production& production, const RunLogEntry& entry, const Notice& notice) {
    std::string why;
    if (!production.log || production.log->Append(CsvLine(entry, production.log->ChipColumn()),
                                                  {.limit = LogLockWait, .notice = notice}, why))
        return {};
    return "the line for " + entry.port + " could not be written to --log " + *production.request.log + ": " + why;
}

int WithLostLogLine(int exitStatus) { return exitStatus == Programmed ? FileProblem : exitStatus; }

int LogRun(const Production& production, const PortTarget& target, const PortRunResult& result, const Notice& notice) {
    const std::string lost = WriteLogLine(production, LogEntryFor(target, result, production), notice);
    if (lost.empty()) return result.exitStatus;
    notice(lost);
    return WithLostLogLine(result.exitStatus);
}

std::vector<PortRunResult> ProgramPorts(const std::vector<PortTarget>& targets, const PortLookup& ports,
                                        const Production& production, PortEvents& shown,
                                        const std::function<bool()>& cancelled) {
    LoggedEvents logged(shown, targets, production);
    // One count of the file for every port, so that no board can get other
    // records than the rest: each run's writing pass must find these lines.
    const ProductionRequest& request = production.request;
    HexFile hex(request.file);
    const HexSurvey survey = SurveyHexFile(
        hex, [&] { return !cancelled(); }, request.chip);
    hex.Close();
    const PortRunRequest runs{.file = request.file,
                              .speed = request.speed,
                              .eeprom = request.eeprom,
                              .searchLimit = request.searchLimit,
                              .serialNumber = request.serialNumber,
                              .counter = production.counter.get(),
                              .survey = &survey,
                              .cancelled = cancelled,
                              .chip = request.chip};
    std::vector<PortRunResult> results = RunPorts(targets, ports, runs, logged);
    logged.Apply(results);
    return results;
}

}  // namespace korvane::production
