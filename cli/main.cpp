// korvane-cli: the programming run of the Korvane window, for terminals and
// scripts.
#include <cstdio>

#include "cli/adapter_latency_warning.h"
#include "cli/bootloader_catalogue.h"
#include "cli/chip_plan.h"
#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/list_ports.h"
#include "cli/plan.h"
#include "cli/program_folder.h"
#include "cli/terminal_host.h"
#include "common/line_ends.h"
#include "common/process_start.h"
#include "common/standard_streams.h"
#include "hexfile/file_error.h"
#include "hexfile/hex_file.h"
#include "loader/programmer.h"
#include "loader/run_texts.h"
#include "serial/serial_backend.h"
#include "settings/settings_file.h"
#include "version/korvane_version.h"

using namespace korvane;
using namespace korvane::cli;

namespace {

int UsageError(const std::string& error) {
    std::fprintf(stderr, "korvane-cli: %s\n\n%s", error.c_str(), UsageText().c_str());
    return UsageOrPortError;
}

int PrintHelp() {
    std::fputs(UsageText().c_str(), stdout);
    return Programmed;
}

int PrintVersion() {
    std::printf("korvane-cli %s\n", KORVANE_VERSION);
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
    std::fprintf(stderr, "Korvane: %s\n", WithFullStop(error.what()).c_str());
    return code;
}

int ShowPorts() {
    ListPorts(PortsOf(StartingSettings()), stdout);
    return Programmed;
}

int ShowPlan(const Options& options) {
    const SetupValues setup = ChosenSetup(StartingSettings(), options);
    const catalogue::Chip* chip = options.chip ? catalogue::FindChip(*options.chip) : nullptr;
    if (options.chip && chip == nullptr)
        return UsageError("unknown chip '" + *options.chip + "': the catalogue has " + catalogue::ChipChoices());
    try {
        const PlanTotals totals =
            PrintPlan(setup.file, options.eeprom, static_cast<unsigned>(std::stoul(setup.speed)), stdout, stderr);
        if (totals.malformed) return ProgrammingFailed;
        if (chip != nullptr && PrintChipPlan(setup.file, options.eeprom, *chip, stdout)) return ProgrammingFailed;
        return Programmed;
    } catch (const FileError& error) {
        return ErrorExit(error, FileProblem);
    } catch (const std::exception& error) {
        return ErrorExit(error, ProgrammingFailed);
    }
}

int Bootloader(const Options& options) {
    const std::vector<std::string> folders = CatalogueFolderCandidates(ProgramFolder());
    if (*options.bootloader == "list") return ListBootloaders(folders, stdout, stderr);
    const BootloaderChoice choice = ChooseBootloader(*options.bootloader, *options.crystal, *options.baud);
    if (!choice.entry) {
        std::fprintf(stderr, "korvane-cli: %s\n", choice.error.c_str());
        return UsageOrPortError;
    }
    return WriteBootloader(folders, *choice.entry, *options.output, stdout, stderr);
}

// Before the target is reset: a file that can't be read would leave it
// waiting in its bootloader for nothing. The run's own opener judges it, so
// the texts are the run's. The exit code when it can't be read, else 0.
int HexFileProblem(const std::string& file) {
    if (!FileExists(file)) {
        std::fprintf(stderr, "%s\n", ForTerminal(texts::NoHexFile).c_str());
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

int Program(const Options& options) {
    const SettingsFile settings = StartingSettings();
    const PortLookup ports = PortsOf(settings);
    const SetupValues setup = ChosenSetup(settings, options);
    if (const int problem = HexFileProblem(setup.file)) return problem;

    TerminalHost host(stdout, stderr, options.eeprom);
    const auto port = WithAdapterLatencyWarning(CreateSystemSerialPort(ports), ports, stderr);
    Programmer programmer(host, *port, {.searchLimit = options.searchTimeout});
    host.Attach(programmer);
    TerminalHost::InstallInterruptHandler();

    const std::string device = DevicePathFor(setup.port, ports);
    const std::string shown = device.empty() ? " (no device)" : device == setup.port ? "" : " (" + device + ")";
    std::printf("%s at %s baud, %s%s\n", setup.file.c_str(), setup.speed.c_str(), setup.port.c_str(), shown.c_str());
    programmer.Run(setup.file, {setup.port, setup.speed});
    return ExitCodeOf(programmer.LastOutcome());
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
