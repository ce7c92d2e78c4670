// korvane-cli: the programming run of the Korvane window, for terminals and
// scripts.
#include <cstdio>
#include <filesystem>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "boot/file_error.h"
#include "version/korvane_version.h"
#include "cli/list_ports.h"
#include "cli/plan.h"
#include "boot/programmer.h"
#include "boot/hex_file.h"
#include "boot/run_texts.h"
#include "boot/serial_backend.h"
#include "settings/settings_file.h"
#include "cli/terminal_host.h"

using namespace korvane;
using namespace korvane::cli;

int main(int argc, char** argv) {
    PrepareTerminal();
    const ParseResult parsed = ParseOptions({argv + 1, argv + argc});
    if (!parsed.options) {
        std::fprintf(stderr, "korvane-cli: %s\n\n%s", parsed.error.c_str(), UsageText);
        return UsageOrPortError;
    }
    const Options& options = *parsed.options;
    if (options.mode == Mode::Help) {
        std::fputs(UsageText, stdout);
        return Programmed;
    }
    if (options.mode == Mode::Version) {
        std::printf("korvane-cli %s\n", KORVANE_VERSION);
        return Programmed;
    }

    // The same settings the window would start with; nothing is saved.
    SettingsFile settings;
    std::error_code ec;
    settings.Load(std::filesystem::current_path(ec).string(), std::nullopt);
    const PortLookup ports{LoadPortMap(settings.SettingsPath)};

    if (options.mode == Mode::ListPorts) {
        ListPorts(ports, stdout);
        return Programmed;
    }

    TSetup setup = settings.Setup;
    setup.File = options.file;
    if (options.port) setup.Port = *options.port;
    if (options.baud) setup.Speed = *options.baud;

    if (options.mode == Mode::Plan) {
        try {
            const PlanTotals totals = PrintPlan(setup.File, options.eeprom,
                                                static_cast<unsigned>(std::stoul(setup.Speed)), stdout, stderr);
            return totals.malformed ? ProgrammingFailed : Programmed;
        } catch (const FileError& error) {
            std::fprintf(stderr, "Korvane: %s\n", WithFullStop(error.what()).c_str());
            return FileProblem;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Korvane: %s\n", WithFullStop(error.what()).c_str());
            return ProgrammingFailed;
        }
    }

    if (!FileExists(setup.File)) {
        std::fprintf(stderr, "%s\n", ForTerminal(texts::NoHexFile).c_str());
        return FileProblem;
    }
    // Before the target is reset: a file that can't be read would leave it
    // waiting in its bootloader for nothing.
    // The run's own opener judges it, so the texts are the run's.
    try {
        HexFile probe(setup.File);
        probe.Reset();
        probe.Close();
    } catch (const FileError& error) {
        std::fprintf(stderr, "Korvane: %s\n", WithFullStop(error.what()).c_str());
        return FileProblem;
    }

    TerminalHost host(stdout, stderr, options.eeprom);
    const auto port = CreateSystemSerialPort(ports);
    Programmer programmer(host, *port, {.SearchLimit = options.searchTimeout});
    host.Attach(programmer);
    TerminalHost::InstallInterruptHandler();

    const std::string device = DevicePathFor(setup.Port, ports);
    const std::string shown = device.empty() ? " (no device)" : device == setup.Port ? "" : " (" + device + ")";
    std::printf("%s at %s baud, %s%s\n", setup.File.c_str(), setup.Speed.c_str(), setup.Port.c_str(), shown.c_str());
    programmer.Run(setup.File, {setup.Port, setup.Speed});
    return ExitCodeOf(programmer.LastOutcome());
}
