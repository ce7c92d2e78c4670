// korvane-cli: the programming run of the Korvane window, for terminals and
// scripts.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "cli/adapter_latency_warning.h"
#include "cli/bootloader_catalogue.h"
#include "cli/chip_plan.h"
#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/file_digest.h"
#include "cli/json_events.h"
#include "cli/list_ports.h"
#include "cli/logged_adapter.h"
#include "cli/named_chip.h"
#include "cli/outcome_words.h"
#include "cli/plan.h"
#include "cli/port_board.h"
#include "cli/port_runs.h"
#include "cli/program_folder.h"
#include "cli/run_log.h"
#include "cli/same_file.h"
#include "cli/serial_counter.h"
#include "cli/terminal_host.h"
#include "common/line_ends.h"
#include "common/process_start.h"
#include "common/standard_streams.h"
#include "hexfile/file_error.h"
#include "hexfile/hex_file.h"
#include "hexfile/hex_survey.h"
#include "loader/programmer.h"
#include "loader/run_texts.h"
#include "serial/serial_backend.h"
#include "settings/settings_file.h"
#include "version/korvane_version.h"

using namespace korvane;
using namespace korvane::cli;

namespace {

// Every usage error is printed here: its line, then where the options are
// told (the whole help would push the line out of sight).
int UsageError(const std::string& error) {
    Print(stderr, "korvane-cli: %s\nTry 'korvane-cli --help' for the options.\n", error.c_str());
    return UsageOrPortError;
}

// A command line that is well formed but can't be carried out (a log or
// counter that can't be used): the same exit status, without the usage.
int Refused(const std::string& error) {
    Print(stderr, "korvane-cli: %s\n", error.c_str());
    return UsageOrPortError;
}

// Every file the options name: one file under two of them would be written
// by one while the other reads or replaces it.
std::vector<NamedFile> FilesNamedBy(const Options& options) {
    std::vector<NamedFile> files;
    if (options.log) files.push_back({"--log", *options.log});
    if (options.serialCounter) files.push_back({"--serial-counter", *options.serialCounter});
    if (options.output) files.push_back({"--output", *options.output});
    if (options.mode == Mode::Program || options.mode == Mode::Plan) files.push_back({"the HEX file", options.file});
    return files;
}

int PrintHelp() {
    WriteText(stdout, UsageText());
    return Programmed;
}

int PrintVersion() {
    Print(stdout, "korvane-cli %s\n", KORVANE_VERSION);
    return Programmed;
}

// The same settings the window would start with; nothing is saved.
SettingsFile StartingSettings() {
    SettingsFile settings;
    settings.Load(WorkingDirectory(), std::nullopt);
    return settings;
}

PortLookup PortsOf(const SettingsFile& settings) { return PortLookup{LoadPortMap(settings.settingsPath)}; }

// The starting settings with what the command line gives instead.
SetupValues ChosenSetup(const SettingsFile& settings, const Options& options) {
    SetupValues setup = settings.setup;
    setup.file = options.file;
    if (options.port) setup.port = *options.port;
    if (options.baud) setup.speed = *options.baud;
    return setup;
}

int ErrorExit(const std::exception& error, int code) {
    Print(stderr, "Korvane: %s\n", ErrorReportText(error.what()).c_str());
    return code;
}

int ShowPorts() {
    ListPorts(PortsOf(StartingSettings()), stdout);
    return Programmed;
}

int ShowPlan(const Options& options) {
    const SettingsFile settings = StartingSettings();
    const SetupValues setup = ChosenSetup(settings, options);
    const NamedChip named = ChipNamedFor(options.chip, settings.settingsPath);
    if (!named.error.empty()) return UsageError(named.error);
    const chips::Chip* chip = named.chip;
    try {
        const PlanTotals totals =
            PrintPlan(setup.file, options.eeprom, static_cast<unsigned>(std::stoul(setup.speed)), stdout, stderr);
        if (totals.malformed) return ProgrammingFailed;
        if (chip != nullptr && PrintChipPlan(setup.file, options.eeprom, *chip, stdout, stderr))
            return ProgrammingFailed;
        return Programmed;
    } catch (const FileError& error) {
        return ErrorExit(error, FileProblem);
    } catch (const std::exception& error) {
        return ErrorExit(error, ProgrammingFailed);
    }
}

int Bootloader(const Options& options) {
    const std::vector<std::string> folders = CatalogueFolderCandidates(ProgramFolder());
    if (*options.bootloader == "list") return ListBootloaders(folders, options.supply, stdout, stderr);
    const BootloaderChoice choice = ChooseBootloader(*options.bootloader, *options.crystal, *options.baud,
                                                     options.supply.value_or(catalogue::Supply::FiveVolts));
    if (!choice.entry) {
        Print(stderr, "korvane-cli: %s\n", choice.error.c_str());
        return UsageOrPortError;
    }
    return WriteBootloader(folders, *choice.entry, *options.output, stdout, stderr);
}

// Before the target is reset: a file that can't be read would leave it
// waiting in its bootloader for nothing. The run's own opener judges it, so
// the texts are the run's. The exit code when it can't be read, else 0.
int HexFileProblem(const std::string& file) {
    if (!FileExists(file)) {
        Print(stderr, "%s\n", ForTerminal(texts::NoHexFile).c_str());
        return FileProblem;
    }
    try {
        HexFile probe(file);
        probe.Reset();
        probe.Close();
    } catch (const FileError& error) {
        return ErrorExit(error, FileProblem);
    }
    return 0;
}

// What a run for production sets up before anything is sent: the log, the
// serial counter, the file's fingerprint. A log or counter that can't be
// used is a usage error then, not a surprise after the first board.
struct Production {
    std::unique_ptr<RunLog> log;
    std::unique_ptr<SerialCounter> counter;
    std::string sha256;
    std::optional<FileIdentity> hashed;  // the file as it was when its sha256 was taken
};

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

int PrepareProduction(const Options& options, const std::string& file, Production& production) {
    if (options.serialNumber) {
        production.counter = std::make_unique<SerialCounter>(
            *options.serialCounter, LargestSerialNumber(options.serialNumber->bytes), options.serialStart);
        if (const std::string problem = production.counter->Problem(); !problem.empty()) return Refused(problem);
    }
    if (options.log) {
        std::string error;
        production.log = RunLog::Open(*options.log, error);
        if (!production.log) return Refused("--log " + error);
        production.hashed = IdentityOf(file);
        const auto digest = FileSha256(file);
        if (!digest || !production.hashed || IdentityOf(file) != production.hashed) {
            Print(stderr, "%s\n", ForTerminal(texts::NoHexFile).c_str());
            return FileProblem;
        }
        production.sha256 = *digest;
    }
    return 0;
}

PortTarget TargetFor(const std::string& name, const PortLookup& ports) {
    const std::string device = DevicePathFor(name, ports);
    return {name, device, LoggedAdapter(device, ports.devices)};
}

// The file's sha256 for a run that has just ended: empty when the file has
// been touched since it was hashed (its status change time can't be set
// back), as the run may then have sent other bytes.
std::string Sha256ForRun(const std::string& file, const Production& production) {
    if (production.sha256.empty() || IdentityOf(file) == production.hashed) return production.sha256;
    Print(stderr, "korvane-cli: %s changed during the call: its log line has no sha256\n", file.c_str());
    return {};
}

RunLogEntry LogEntryFor(const PortTarget& target, const PortRunResult& result, const SetupValues& setup,
                        const Options& options, const Production& production) {
    return {.time = result.startedAt,
            .port = target.name,
            .device = target.device,
            .adapter = target.adapter,
            .file = setup.file,
            .sha256 = Sha256ForRun(setup.file, production),
            .eeprom = options.eeprom,
            .baud = setup.speed,
            .serialNumber = result.serialNumber,
            .outcome = OutcomeWord(result.outcome),
            .exitStatus = result.exitStatus,
            .seconds = result.seconds,
            .records = result.records};
}

// Appends the entry's line, telling through notice when it has to wait for
// another program's lock; the text that says it was lost when it could not
// be written, else empty.
std::string WriteLogLine(const Production& production, const Options& options, const RunLogEntry& entry,
                         const std::function<void(const std::string&)>& notice) {
    std::string why;
    if (!production.log || production.log->Append(CsvLine(entry), {.limit = LogLockWait, .notice = notice}, why))
        return {};
    return "the line for " + entry.port + " could not be written to --log " + *options.log + ": " + why;
}

// The log is the production record: a board programmed without its line
// is not a success of the call.
int WithLostLogLine(int exitStatus) { return exitStatus == Programmed ? FileProblem : exitStatus; }

// Each port's log line as soon as its run has ended, so a later port that
// hangs costs no line of those that are done. A line that can't be written
// is told before the port's end, whose exit status then says so.
class LoggedEvents final : public PortEvents {
public:
    LoggedEvents(PortEvents& shown, const std::vector<PortTarget>& targets, const SetupValues& setup,
                 const Options& options, const Production& production)
        : shown_(shown),
          targets_(targets),
          setup_(setup),
          options_(options),
          production_(production),
          lost_(targets.size(), false) {}
    void Event(const PortEvent& event) override {
        if (event.kind != PortEvent::End) return shown_.Event(event);
        PortRunResult result = *event.result;
        const std::string lost = WriteLogLine(
            production_, options_, LogEntryFor(targets_[event.port], result, setup_, options_, production_),
            [&](const std::string& text) {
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
    const SetupValues& setup_;
    const Options& options_;
    const Production& production_;
    std::mutex mutex_;
    std::vector<bool> lost_;  // by port: its line could not be written
};

// One --port without --json: the run as it always was on a terminal.
int ProgramOnePort(const Options& options, const PortLookup& ports, const SetupValues& setup,
                   const Production& production, const chips::Chip* chip) {
    TerminalHost host(stdout, stderr, options.eeprom);
    const auto port = WithAdapterLatencyWarning(CreateSystemSerialPort(ports), ports, stderr);
    const auto hook = RecordHookFor(options.serialNumber, production.counter.get());
    Programmer programmer(host, *port, {.searchLimit = options.searchTimeout, .recordHook = hook.get(), .chip = chip});
    host.Attach(programmer);
    TerminalHost::InstallInterruptHandler();

    const PortTarget target = TargetFor(setup.port, ports);
    const std::string& device = target.device;
    const std::string shown = device.empty() ? " (no device)" : device == setup.port ? "" : " (" + device + ")";
    Print(stdout, "%s at %s baud, %s%s\n", setup.file.c_str(), setup.speed.c_str(), setup.port.c_str(), shown.c_str());
    const PortRunResult result = TimedRun(programmer, *hook, setup.file, {setup.port, setup.speed});
    const std::string lost =
        WriteLogLine(production, options, LogEntryFor(target, result, setup, options, production),
                     [](const std::string& text) { Print(stderr, "korvane-cli: %s\n", text.c_str()); });
    if (lost.empty()) return result.exitStatus;
    Print(stderr, "korvane-cli: %s\n", lost.c_str());
    return WithLostLogLine(result.exitStatus);
}

// Several ports, or --json: a run per port, all at once.
int ProgramPorts(const Options& options, const PortLookup& ports, const SetupValues& setup,
                 const Production& production, const chips::Chip* chip) {
    const std::vector<std::string> names = options.ports.empty() ? std::vector<std::string>{setup.port} : options.ports;
    std::vector<PortTarget> targets;
    std::set<std::string> nodes;
    for (const std::string& name : names) {
        targets.push_back(TargetFor(name, ports));
        const std::string& device = targets.back().device;
        if (!device.empty() && !nodes.insert(DeviceNode(device)).second)
            return Refused("--port " + name + ": that device is named twice");
    }
    const auto start = std::chrono::steady_clock::now();
    JsonEvents json(stdout, targets, setup.file, setup.speed, start);
    // Without --json on a console that can't take cursor movements: a line
    // per port as it ends, as on a pipe.
    PortBoard board(stdout, stderr, targets, !options.json && EnableCursorControl(stdout));
    PortEvents& shown = options.json ? static_cast<PortEvents&>(json) : board;
    LoggedEvents logged(shown, targets, setup, options, production);

    // One count of the file for every port, so that no board can get other
    // records than the rest: each run's writing pass must find these lines.
    TerminalHost::InstallInterruptHandler();
    HexSurvey survey;
    try {
        HexFile hex(setup.file);
        survey = SurveyHexFile(
            hex, [] { return InterruptsReceived() == 0; }, chip);
        hex.Close();
    } catch (const FileError& error) {
        return ErrorExit(error, FileProblem);
    }
    const PortRunRequest request{.file = setup.file,
                                 .speed = setup.speed,
                                 .eeprom = options.eeprom,
                                 .searchLimit = options.searchTimeout,
                                 .serialNumber = options.serialNumber,
                                 .counter = production.counter.get(),
                                 .survey = &survey,
                                 .chip = chip};
    std::vector<PortRunResult> results = RunPorts(targets, ports, request, logged);
    logged.Apply(results);
    if (!options.json) board.Finish(results);
    return CombinedExitStatus(results);
}

int Program(const Options& options) {
    const SettingsFile settings = StartingSettings();
    const PortLookup ports = PortsOf(settings);
    const SetupValues setup = ChosenSetup(settings, options);
    // Before anything is opened: a name the catalogue does not know.
    const NamedChip named = ChipNamedFor(options.chip, settings.settingsPath);
    if (!named.error.empty()) return UsageError(named.error);
    if (const int problem = HexFileProblem(setup.file)) return problem;
    Production production;
    if (const int problem = PrepareProduction(options, setup.file, production)) return problem;
    if (options.ports.size() > 1 || options.json) return ProgramPorts(options, ports, setup, production, named.chip);
    return ProgramOnePort(options, ports, setup, production, named.chip);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed 0, 1 or 2 would be taken by the
    // HEX file or the port, and the texts printed would go there.
    OpenMissingStandardStreams();
    KeepRunningWithoutReader();
    PrepareTerminal();
    const ParseResult parsed = ParseOptions(CommandLineArguments(argc, argv));
    if (!parsed.options) return UsageError(parsed.error);
    const Options& options = *parsed.options;
    // The window could not keep such a name in korvane.ini; it is refused
    // here as well.
    if ((options.mode == Mode::Program || options.mode == Mode::Plan) && HoldsLineEnd(options.file))
        return UsageError("the HEX file name holds a line end (LF or CR)");
    if (options.mode != Mode::Help && options.mode != Mode::Version) {
        if (const std::string twice = SameFileNamedTwice(FilesNamedBy(options)); !twice.empty())
            return UsageError(twice);
    }
    switch (options.mode) {
        case Mode::Help: return PrintHelp();
        case Mode::Version: return PrintVersion();
        case Mode::ListPorts: return ShowPorts();
        case Mode::Plan: return ShowPlan(options);
        case Mode::Bootloader: return Bootloader(options);
        case Mode::Program: return Program(options);
    }
    return UsageOrPortError;
}
