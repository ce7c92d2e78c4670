#include "cli/cli_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <variant>

#include "chips/memory_map.h"
#include "settings/settings_file.h"

namespace korvane::cli {

namespace {

bool IsRate(const std::string& text) {
    return std::find(std::begin(SpeedNames), std::end(SpeedNames), text) != std::end(SpeedNames);
}

// A search limit the run can keep: shorter than one attempt makes no sense,
// longer than a day is a typing error, and anything else (inf, nan, 1e300)
// would not fit the run's clock.
constexpr double ShortestSearchSeconds = 0.1;
constexpr double LongestSearchSeconds = 24 * 60 * 60;

std::optional<std::chrono::milliseconds> SearchLimitOf(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds)) return std::nullopt;
    if (seconds < ShortestSearchSeconds || seconds > LongestSearchSeconds) return std::nullopt;
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// What a port name means where this program runs.
#ifdef _WIN32
constexpr const char* PortHelp =
    "COMn is Windows' own port of that name\n"
    "                       (Device Manager, Ports (COM & LPT), shows an\n"
    "                       adapter's number; USB adapters are usually COM7\n"
    "                       and above); COM10 and above and other device\n"
    "                       names are opened under \\\\.\\\n";
constexpr const char* ListPortsHelp = "  --list-ports         show the serial ports Windows lists as present\n";
// What the console's control handler takes (console_win32.cpp); for the
// console window's close Windows ends the program once the handler returns.
constexpr const char* InterruptHelp =
    "Ctrl-C or Ctrl-Break cancels\n"
    "the run; a second one ends the program at once, as closing the console\n"
    "window does. A reader that goes away (korvane-cli ... | more, left with\n"
    "Q) does not stop the run.\n";
#else
constexpr const char* PortHelp =
    "COMn maps to a device through the\n"
    "                       [Ports] section of korvane.ini, else in order to\n"
    "                       the serial devices present, USB adapters first\n"
    "                       (--list-ports shows the map); a device path is\n"
    "                       used as given\n";
constexpr const char* ListPortsHelp = "  --list-ports         show the serial devices and what COM1..COM6 map to\n";
constexpr const char* InterruptHelp =
    "Ctrl-C, SIGTERM or a hang-up\n"
    "cancels the run; a second one ends the program at once. A reader that\n"
    "goes away (korvane-cli ... | head) does not stop the run.\n";
#endif

// The chip holds its new program once the end command is answered: a cancel
// then no longer stops the run (loader/programmer.cpp).
constexpr const char* EndAnsweredHelp =
    "An answered end command completes the run, even when a cancel comes\n"
    "during its exchange or the restart pulse: the chip is programmed, the\n"
    "restart pulse is given and the exit status is 0.\n";

// A field of --serial-number: decimal digits (leading zeros change nothing),
// or hex digits after 0x.
std::optional<unsigned long> PlaceFieldOf(const std::string& text) {
    constexpr std::size_t MostDigits = 8;  // far above 256, far below the overflow of an unsigned long
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        if (digits.size() > MostDigits || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        return std::stoul(digits, nullptr, 16);
    }
    if (text.empty() || text.size() > MostDigits || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoul(text);
}

// "OFFSET:BYTES", each in decimal or 0x hex, the range inside the EEPROM
// bytes of the classic map; else why not.
std::variant<production::SerialNumberPlace, std::string> SerialNumberPlaceOf(const std::string& text) {
    const std::string usage = "--serial-number needs OFFSET:BYTES, 1 to 4 bytes inside the " +
                              std::to_string(chips::ClassicMap.eepromBytes) + " EEPROM bytes, not '" + text + "'";
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return usage;
    const std::string offsetText = text.substr(0, colon);
    const std::string bytesText = text.substr(colon + 1);
    const auto offset = PlaceFieldOf(offsetText);
    const auto bytes = PlaceFieldOf(bytesText);
    auto notANumber = [&](const char* field, const std::string& value) {
        return usage + ": the " + field + " '" + value + "' is not a number (decimal digits, or 0x and hex digits)";
    };
    if (!offset) return notANumber("offset", offsetText);
    if (!bytes) return notANumber("byte count", bytesText);
    if (*bytes < 1 || *bytes > 4 || *offset + *bytes > chips::ClassicMap.eepromBytes) return usage;
    return production::SerialNumberPlace{static_cast<unsigned>(*offset), static_cast<unsigned>(*bytes)};
}

// The commands an option does something for, and how a refusal names them.
struct OptionUse {
    const char* option;
    bool run, plan, listPorts, bootloader, bootloaderList;
    const char* where;
};

constexpr OptionUse OptionUses[] = {
    {"--port", true, false, false, false, false, "a run"},
    {"--baud", true, true, false, true, false, "a run, --plan or --bootloader CHIP"},
    {"--eeprom", true, true, false, false, false, "a run or --plan"},
    {"--search-timeout", true, false, false, false, false, "a run"},
    {"--log", true, false, false, false, false, "a run"},
    {"--json", true, false, false, false, false, "a run"},
    {"--serial-number", true, false, false, false, false, "a run"},
    {"--serial-counter", true, false, false, false, false, "a run"},
    {"--serial-start", true, false, false, false, false, "a run"},
    {"--chip", true, true, false, false, false, "a run or --plan"},
    {"--crystal", false, false, false, true, false, "--bootloader CHIP"},
    {"--output", false, false, false, true, false, "--bootloader CHIP"},
    {"--supply", false, false, false, true, true, "--bootloader"},
};

// The first of the options given that the command does not use, as a
// refusal; empty when each of them does something.
std::string UnusedOption(const std::vector<std::string>& given, const Options& options) {
    const bool list = options.mode == Mode::Bootloader && *options.bootloader == "list";
    const char* command = options.mode == Mode::Plan         ? "--plan"
                          : options.mode == Mode::ListPorts  ? "--list-ports"
                          : list                             ? "--bootloader list"
                          : options.mode == Mode::Bootloader ? "--bootloader"
                                                             : "a run";
    for (const std::string& option : given) {
        for (const OptionUse& use : OptionUses) {
            if (option != use.option) continue;
            const bool used = options.mode == Mode::Program     ? use.run
                              : options.mode == Mode::Plan      ? use.plan
                              : options.mode == Mode::ListPorts ? use.listPorts
                              : list                            ? use.bootloaderList
                                                                : use.bootloader;
            if (!used) return option + " goes with " + use.where + ", not " + command;
        }
    }
    return {};
}

}  // namespace

std::string RateChoices() {
    std::string text;
    for (std::size_t i = 0; i < std::size(SpeedNames); ++i) {
        if (i > 0) text += i + 1 == std::size(SpeedNames) ? " or " : ", ";
        text += SpeedNames[i];
    }
    return text;
}

namespace {

// The rates for the help, in lines of at most 80 columns under the option's text.
std::string RateHelp() {
    constexpr std::size_t Indent = 23, Width = 80;
    std::string text, line;
    for (std::size_t i = 0; i < std::size(SpeedNames); ++i) {
        std::string word = SpeedNames[i];
        if (i + 2 == std::size(SpeedNames))
            word += " or";
        else if (i + 1 < std::size(SpeedNames))
            word += ",";
        if (!line.empty() && Indent + line.size() + 1 + word.size() > Width) {
            text += line + "\n" + std::string(Indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return text + line;
}

}  // namespace

const std::string& UsageText() {
    static const std::string Text = std::string(
                                        "Usage: korvane-cli [--port COMn|DEVICE] [--baud RATE] [--eeprom]\n"
                                        "                   [--search-timeout SECONDS] [--chip CHIP] FILE.hex\n"
                                        "       korvane-cli --port A --port B ... [--log FILE.csv] [--json]\n"
                                        "                   [--eeprom --serial-number OFFSET:BYTES\n"
                                        "                    --serial-counter FILE [--serial-start N]] FILE.hex\n"
                                        "       korvane-cli --plan [--baud RATE] [--eeprom] FILE.hex\n"
                                        "       korvane-cli --plan --chip CHIP [--eeprom] FILE.hex\n"
                                        "       korvane-cli --list-ports\n"
                                        "       korvane-cli --bootloader CHIP --crystal FREQ --baud RATE\n"
                                        "                   [--supply 5|3.3] --output FILE\n"
                                        "       korvane-cli --bootloader list [--supply 5|3.3]\n"
                                        "\n"
                                        "Loads an Intel HEX file into a PIC that runs the Korvane bootloader:\n"
                                        "resets the target through DTR/RTS, finds the bootloader, writes every\n"
                                        "data record, sends the end command and restarts the target.\n"
                                        "\n"
                                        "  --port COMn|DEVICE   serial port; ") +
                                    PortHelp + "  --baud RATE          " + RateHelp() +
                                    "\n"
                                    "  --eeprom             write the EEPROM records too\n"
                                    "  --search-timeout S   give up when the bootloader has not answered\n"
                                    "                       within S seconds, 0.1 to 86400 (default: search\n"
                                    "                       until Ctrl-C)\n"
                                    "  --port ... --port    several ports: each is programmed at the same\n"
                                    "                       time by a run of its own; a line per port, then a\n"
                                    "                       table (on a terminal), else a line per port as it\n"
                                    "                       ends; the exit status is the highest of the ports'\n"
                                    "  --log FILE           append a CSV line per port to FILE (a header when\n"
                                    "                       it is new): time,port,device,adapter,file,sha256,\n"
                                    "                       eeprom,baud,serial_number,outcome,exit_status,\n"
                                    "                       seconds,records; outcome is one of programmed,\n"
                                    "                       failed, port-not-opened, port-lost,\n"
                                    "                       search-timed-out, search-cancelled,\n"
                                    "                       writing-cancelled, file-error, unexpected-error\n"
                                    "  --serial-number OFFSET:BYTES\n"
                                    "                       with --eeprom: write each board's number into the\n"
                                    "                       data EEPROM at byte OFFSET, BYTES (1..4) bytes,\n"
                                    "                       least significant first; both in decimal, or\n"
                                    "                       in hex after 0x\n"
                                    "  --serial-counter FILE  the next number, as decimal text; locked while\n"
                                    "                       numbers are taken; a number is used up once its\n"
                                    "                       record is sent, even if that board then fails\n"
                                    "  --serial-start N     the first number when FILE does not exist yet\n"
                                    "                       (or is empty); ignored when it holds a number\n"
                                    "  --json               JSON Lines on stdout instead of the progress, one\n"
                                    "                       object per event, each with \"event\", \"port\" and\n"
                                    "                       \"time\" (seconds since the start):\n"
                                    "                         start    \"device\", \"file\", \"baud\"\n"
                                    "                         search   (the bootloader search begins)\n"
                                    "                         progress \"percent\" (0..100, at each change)\n"
                                    "                         status   \"text\" (the status line, UTF-8)\n"
                                    "                         message  \"text\" (a message box's text, or the\n"
                                    "                                  adapter's latency warning)\n"
                                    "                         end      \"outcome\", \"exit_status\", \"seconds\",\n"
                                    "                                  \"records\", \"serial_number\" (or null)\n"
                                    "  --plan               no port: show what a run would do with each line\n"
                                    "  --chip CHIP          the chip the board's Korvane bootloader runs on\n"
                                    "                       (16F877A, PIC16F887, ...; else Chip= in [Target]\n"
                                    "                       of korvane.ini): a run refuses a file that does\n"
                                    "                       not fit it before anything is written, and warns\n"
                                    "                       of configuration words other than the\n"
                                    "                       bootloader's; with --plan: also what the\n"
                                    "                       bootloader on CHIP does with the file\n" +
                                    ListPortsHelp +
                                    "  --bootloader CHIP    write the bootloader HEX for CHIP, a crystal of\n"
                                    "                       --crystal FREQ (20MHz, 11.0592MHz or in Hz) and\n"
                                    "                       --baud RATE to --output FILE, from the catalogue\n"
                                    "                       installed with korvane-cli; 'list' shows it;\n"
                                    "                       enhanced chips (12F1822...): --crystal internal16MHz\n"
                                    "                       or internal32MHz runs on the internal oscillator\n"
                                    "  --supply 5|3.3       with --bootloader: the board's supply in volts\n"
                                    "                       (default 5): its brown-out reset, and at 3.3 only\n"
                                    "                       crystals up to 10 MHz (16F87x: 4 MHz); the\n"
                                    "                       catalogue's files end in -5V.hex or -3.3V.hex\n"
                                    "  -h, --help           this text\n"
                                    "  --version            the version of korvane-cli\n"
                                    "\n"
                                    "Port and rate default to the \"Port\" and \"Speed\" of korvane.ini in the\n"
                                    "working directory, else COM1 and 19200. " +
                                    InterruptHelp + EndAnsweredHelp +
                                    "\n"
                                    "Exit status:\n"
                                    "  0    programmed\n"
                                    "  1    programming failed (HEX error, failed exchange)\n"
                                    "  2    usage or port error\n"
                                    "  3    file error\n"
                                    "  4    search timed out\n"
                                    "  130  cancelled\n";
    return Text;
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> files;
    std::vector<std::string> given;     // the options, in order
    std::vector<std::string> commands;  // --plan, --list-ports, --bootloader, each once
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 1 && arg[0] == '-') given.push_back(arg);
        if ((arg == "--plan" || arg == "--list-ports" || arg == "--bootloader") &&
            std::find(commands.begin(), commands.end(), arg) == commands.end())
            commands.push_back(arg);
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            options.mode = Mode::Help;
        } else if (arg == "--version") {
            options.mode = Mode::Version;
        } else if (arg == "--plan") {
            options.mode = Mode::Plan;
        } else if (arg == "--list-ports") {
            options.mode = Mode::ListPorts;
        } else if (arg == "--eeprom") {
            options.eeprom = true;
        } else if (arg == "--port") {
            if (!value(v) || v.empty()) return {std::nullopt, "--port needs a port name or device"};
            if (!options.port) options.port = v;
            options.ports.push_back(v);
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--log") {
            if (!value(v) || v.empty()) return {std::nullopt, "--log needs a file name"};
            options.log = v;
        } else if (arg == "--serial-number") {
            if (!value(v)) return {std::nullopt, "--serial-number needs OFFSET:BYTES"};
            auto place = SerialNumberPlaceOf(v);
            if (const auto* error = std::get_if<std::string>(&place)) return {std::nullopt, *error};
            options.serialNumber = std::get<production::SerialNumberPlace>(place);
        } else if (arg == "--serial-counter") {
            if (!value(v) || v.empty()) return {std::nullopt, "--serial-counter needs a file name"};
            options.serialCounter = v;
        } else if (arg == "--serial-start") {
            if (!value(v)) return {std::nullopt, "--serial-start needs a number"};
            options.serialStart = production::DecimalOf(v);
            if (!options.serialStart) return {std::nullopt, "--serial-start needs a decimal number, not '" + v + "'"};
        } else if (arg == "--baud") {
            if (!value(v)) return {std::nullopt, "--baud needs a rate"};
            if (!IsRate(v)) return {std::nullopt, "unsupported baud rate '" + v + "': use " + RateChoices()};
            options.baud = v;
        } else if (arg == "--chip") {
            if (!value(v) || v.empty()) return {std::nullopt, "--chip needs a chip, such as 16F877A"};
            options.chip = v;
        } else if (arg == "--bootloader") {
            if (!value(v) || v.empty()) return {std::nullopt, "--bootloader needs a chip, such as 16F877A, or list"};
            options.mode = Mode::Bootloader;
            options.bootloader = v;
        } else if (arg == "--crystal") {
            if (!value(v) || v.empty()) return {std::nullopt, "--crystal needs a frequency, such as 20MHz"};
            options.crystal = v;
        } else if (arg == "--supply") {
            if (!value(v)) return {std::nullopt, "--supply needs 5 or 3.3 (volts)"};
            options.supply = catalogue::ParseSupply(v);
            if (!options.supply) return {std::nullopt, "--supply takes 5 or 3.3 (volts), not '" + v + "'"};
        } else if (arg == "--output") {
            if (!value(v) || v.empty()) return {std::nullopt, "--output needs a file name"};
            options.output = v;
        } else if (arg == "--search-timeout") {
            if (!value(v)) return {std::nullopt, "--search-timeout needs a number of seconds"};
            options.searchTimeout = SearchLimitOf(v);
            if (!options.searchTimeout)
                return {std::nullopt,
                        "--search-timeout needs a number of seconds from 0.1 to 86400 (one day), not '" + v + "'"};
        } else if (arg.size() > 1 && arg[0] == '-') {
            return {std::nullopt, "unknown option " + arg};
        } else {
            files.push_back(arg);
        }
    }
    if (options.mode == Mode::Help || options.mode == Mode::Version) return {options, ""};
    if (commands.size() > 1) return {std::nullopt, commands[0] + " and " + commands[1] + ": one command at a time"};
    if (options.mode != Mode::Bootloader && (options.crystal || options.output || options.supply))
        return {std::nullopt, "--crystal, --supply and --output go with --bootloader"};
    if (const std::string unused = UnusedOption(given, options); !unused.empty()) return {std::nullopt, unused};
    if (options.mode == Mode::ListPorts) {
        if (!files.empty()) return {std::nullopt, "--list-ports takes no HEX file"};
        return {options, ""};
    }
    if (options.mode == Mode::Bootloader) {
        if (!files.empty()) return {std::nullopt, "--bootloader takes no HEX file"};
        if (*options.bootloader != "list" && (!options.crystal || !options.baud || !options.output))
            return {std::nullopt, "--bootloader needs --crystal, --baud and --output"};
        return {options, ""};
    }
    if (files.size() != 1) return {std::nullopt, files.empty() ? "no HEX file given" : "more than one HEX file given"};
    const bool production = options.ports.size() > 1 || options.log || options.json || options.serialNumber ||
                            options.serialCounter || options.serialStart;
    if (production && options.mode != Mode::Program)
        return {std::nullopt, "several --port, --log, --json and the serial number go with a run, not --plan"};
    if ((options.serialCounter || options.serialStart) && !options.serialNumber)
        return {std::nullopt, "--serial-counter and --serial-start go with --serial-number"};
    if (options.serialNumber && !options.serialCounter)
        return {std::nullopt, "--serial-number needs --serial-counter FILE"};
    if (options.serialNumber && !options.eeprom)
        return {std::nullopt, "--serial-number writes into the data EEPROM: it needs --eeprom"};
    if (options.serialStart && options.serialNumber &&
        *options.serialStart > production::LargestSerialNumber(options.serialNumber->bytes))
        return {std::nullopt, "--serial-start " + std::to_string(*options.serialStart) + " does not fit in " +
                                  std::to_string(options.serialNumber->bytes) + " bytes"};
    options.file = files[0];
    return {options, ""};
}

}  // namespace korvane::cli
