// What --help says port names mean depends on the platform it was built for:
// on Linux a COM name stands for a device ([Ports] in korvane.ini, else the
// devices present, USB adapters first); on Windows it is the system's own
// port of that name, and korvane.ini has no [Ports] there. What cancels a
// run differs too: signals on Linux, the console's control events on Windows.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_options.h"

using namespace korvane;

namespace {

struct HelpLine {
    const char* text;
    bool onLinux;
    bool onWindows;
};

const HelpLine PlatformLines[] = {
    {"[Ports] section of korvane.ini", true, false},
    {"USB adapters first", true, false},
    {"show the serial devices and what COM1..COM6 map to", true, false},
    {"Windows' own port of that name", false, true},
    {"Device Manager", false, true},
    {"COM10 and above", false, true},
    {"show the serial ports Windows lists", false, true},
    // What cancels a run: signals on POSIX hosts, the console's control
    // events on Windows.
    {"Ctrl-C, SIGTERM or a hang-up\ncancels the run", true, false},
    {"Ctrl-C or Ctrl-Break cancels\nthe run", false, true},
    {"as closing the console\nwindow does", false, true},
    {"a second one ends the program at once", true, true},
    // A cancel that comes too late to stop the end command.
    {"An answered end command completes the run, even when a cancel comes\nduring its exchange or the restart pulse",
     true, true},
    // A reader that goes away: a command of the platform's own.
    {"korvane-cli ... | head", true, false},
    {"korvane-cli ... | more, left with\nQ)", false, true},
};

TEST(CliHelp, SaysWhatHoldsOnThisPlatform) {
#ifdef _WIN32
    constexpr bool Windows = true;
#else
    constexpr bool Windows = false;
#endif
    const std::string& help = cli::UsageText();
    for (const HelpLine& line : PlatformLines) {
        const bool expected = Windows ? line.onWindows : line.onLinux;
        EXPECT_EQ(help.find(line.text) != std::string::npos, expected) << line.text << "\n" << help;
    }
}

}  // namespace

namespace {

// What scripts rely on is in --help: every JSON event and its members, the
// log's columns and its outcome words.
TEST(CliHelp, DocumentsTheJsonEventsAndTheLog) {
    const std::string& help = cli::UsageText();
    for (const char* text :
         {"--json", "start    \"device\", \"file\", \"baud\"", "search   ", "progress \"percent\"", "status   \"text\"",
          "message  \"text\"", "end      \"outcome\", \"exit_status\"", "\"records\", \"serial_number\" (or null)",
          "\"event\", \"port\" and", "time,port,device,adapter,file,sha256,",
          "eeprom,baud,serial_number,outcome,exit_status,", "seconds,records,chip", "programmed,", "search-timed-out",
          "--serial-number OFFSET:BYTES", "--serial-counter FILE", "--serial-start N"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
    }
}

}  // namespace
