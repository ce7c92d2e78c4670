// korvane-cli: the programming run of the Korvane window, for terminals and
// scripts.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/bootloader_files.h"
#include "cli/chip_plan.h"
#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/json_events.h"
#include "cli/latency_warning_line.h"
#include "cli/list_ports.h"
#include "cli/named_chip.h"
#include "cli/plan.h"
#include "cli/port_board.h"
#include "cli/program_folder.h"
#include "cli/same_file.h"
#include "cli/terminal_host.h"
#include "common/line_ends.h"
#include "common/process_start.h"
#include "common/standard_streams.h"
#include "hexfile/file_error.h"
#include "hexfile/hex_file.h"
#include "loader/programmer.h"
#include "loader/run_texts.h"
#include "production/exit_codes.h"
#include "production/port_runs.h"
#include "production/production_run.h"
#include "serial/serial_backend.h"
#include "settings/settings_file.h"
#include "version/korvane_version.h"

using namespace korvane;
using namespace korvane::cli;
using namespace korvane::production;

namespace {

// Every usage error is printed here: its line, then where the options are
// told (the whole help would push the line out of sight).
int UsageError(const std::string& error) {
    Print(stderr, "korvane-cli: %s\nTry 'korvane-cli --help' for the options.\n", error.c_str());
    return UsageOrPortError;
}

// A command line that is well formed but can't be carried out (a log or
// counter that can't be used, a bootloader the catalogue has not): the same
// exit status, without the usage.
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
        const PlanTotals totals = PrintPlan(setup.file, options.eeprom, static_cast<unsigned>(std::stoul(setup.speed)),
                                            stdout, stderr, chip != nullptr ? chip->Map() : chips::ClassicMap);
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
    const std::vector<std::string> folders = catalogue::CatalogueFolderCandidates(ProgramFolder());
    std::string error;
    std::optional<std::string> shown;
    if (*options.bootloader == "list") {
        shown = catalogue::BootloaderTable(folders, options.supply, error);
    } else {
        const catalogue::BootloaderChoice choice =
            catalogue::ChooseBootloader(*options.bootloader, *options.crystal, *options.baud,
                                        options.supply.value_or(catalogue::Supply::FiveVolts));
        if (!choice.entry) return Refused(choice.error);
        shown = catalogue::WriteBootloader(folders, *choice.entry, *options.output, error);
    }
    if (!shown) {
        Print(stderr, "korvane-cli: %s\n", error.c_str());
        return FileProblem;
    }
    WriteText(stdout, *shown);
    return Programmed;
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

// The terminal's texts of production: a line after the program's name.
void TellOnStderr(const std::string& text) { Print(stderr, "korvane-cli: %s\n", text.c_str()); }

// One --port without --json: the run as it always was on a terminal.
int ProgramOnePort(const Options& options, const PortLookup& ports, const SetupValues& setup,
                   const Production& production) {
    TerminalHost host(stdout, stderr, options.eeprom);
    const auto port = WithAdapterLatencyWarning(CreateSystemSerialPort(ports), ports, stderr);
    const auto hook = RecordHookFor(options.serialNumber, production.counter.get());
    Programmer programmer(
        host, *port, {.searchLimit = options.searchTimeout, .recordHook = hook.get(), .chip = production.request.chip});
    host.Attach(programmer);
    TerminalHost::InstallInterruptHandler();

    const PortTarget target = TargetFor(setup.port, ports);
    const std::string& device = target.device;
    const std::string shown = device.empty() ? " (no device)" : device == setup.port ? "" : " (" + device + ")";
    Print(stdout, "%s at %s baud, %s%s\n", setup.file.c_str(), setup.speed.c_str(), setup.port.c_str(), shown.c_str());
    const PortRunResult result = TimedRun(programmer, *hook, setup.file, {setup.port, setup.speed});
    return LogRun(production, target, result, TellOnStderr);
}

// Several ports, or --json: a run per port, all at once.
int ProgramPorts(const Options& options, const PortLookup& ports, const SetupValues& setup,
                 const Production& production) {
    std::string twice;
    const auto targets =
        PortTargets(options.ports.empty() ? std::vector<std::string>{setup.port} : options.ports, ports, twice);
    if (!targets) return Refused(twice);
    JsonEvents json(stdout, *targets, setup.file, setup.speed, std::chrono::steady_clock::now());
    // Without --json on a console that can't take cursor movements: a line
    // per port as it ends, as on a pipe.
    PortBoard board(stdout, stderr, *targets, !options.json && EnableCursorControl(stdout));
    PortEvents& shown = options.json ? static_cast<PortEvents&>(json) : board;
    TerminalHost::InstallInterruptHandler();
    std::vector<PortRunResult> results;
    try {
        results = production::ProgramPorts(*targets, ports, production, shown, [] { return InterruptsReceived() > 0; });
    } catch (const FileError& error) {
        return ErrorExit(error, FileProblem);
    }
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
    // The serial numbers are made as records of the classic map's EEPROM
    // (HEX 0x4200 on): on a chip of another map they would land elsewhere.
    if (options.serialNumber && named.chip != nullptr && &named.chip->Map() != &chips::ClassicMap) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "--serial-number cannot yet place a number in the %s's EEPROM (HEX 0x%X on): it writes the "
                      "classic PIC16's EEPROM records (HEX 0x%X on)",
                      std::string(named.chip->name).c_str(),
                      static_cast<unsigned>(chips::HexAddressOf(named.chip->Map().eepromFirstWord)),
                      static_cast<unsigned>(chips::HexAddressOf(chips::ClassicMap.eepromFirstWord)));
        return UsageError(text);
    }
    if (const int problem = HexFileProblem(setup.file)) return problem;
    Production production{.request = {.file = setup.file,
                                      .speed = setup.speed,
                                      .eeprom = options.eeprom,
                                      .searchLimit = options.searchTimeout,
                                      .log = options.log,
                                      .serialNumber = options.serialNumber,
                                      .serialCounter = options.serialCounter,
                                      .serialStart = options.serialStart,
                                      .chip = named.chip},
                          .warn = TellOnStderr};
    if (const auto problem = PrepareProduction(production)) {
        if (problem->kind == ProductionProblem::Refused) return Refused(problem->text);
        Print(stderr, "%s\n", ForTerminal(problem->text).c_str());
        return FileProblem;
    }
    if (options.ports.size() > 1 || options.json) return ProgramPorts(options, ports, setup, production);
    return ProgramOnePort(options, ports, setup, production);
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
