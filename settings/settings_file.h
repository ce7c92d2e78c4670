// Loading and saving the operator's settings in korvane.ini.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "settings/ini_file.h"
#include "settings/settings_storage.h"
#include "settings/setup.h"

namespace korvane {

// Raised when the settings file can't be written: "Unable to write to <path>".
class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Windows numbers USB adapters COM7 and up, and lists the ports present
// itself: there the window offers the ports beyond COM6 too.
#ifdef _WIN32
inline constexpr bool PortsBeyondListOffered = true;
#else
inline constexpr bool PortsBeyondListOffered = false;
#endif

class SettingsFile {
public:
    // Load: WorkDir from currentDir, Setup from korvane.ini there or from the
    // defaults, then the first command-line parameter (when present and not
    // empty) as Setup.File; port and rate brought into their lists; FileOk.
    // Never fails and shows nothing.
    void Load(const std::string& currentDir, const std::optional<std::string>& firstParameter);

    // Save: the four keys in order through Ini, then release Ini.
    // Throws SettingsWriteError and leaves Ini usable when a write fails.
    // After a release it saves through a fresh object.
    void Save();

    SetupValues setup;
    std::string workDir;       // current directory at load, with a trailing separator
    std::string settingsPath;  // WorkDir + "korvane.ini"; fixed at load
    std::unique_ptr<IniFile> ini;
    bool fileOk = false;

    // Whether Load keeps a port beyond the list, "COM7" and up as Windows
    // names them, instead of making it "COM1": set where the window also
    // offers the ports the system lists beyond COM6.
    bool keepPortBeyondList = PortsBeyondListOffered;

    int portIndex = 0;   // 0 for "COM1" .. 5 for "COM6"; -1 for a port beyond the list
    int speedIndex = 3;  // 0 for "2400" .. 5 for "56000", 6 for "57600" .. 10 for "921600"
};

// The lists the window offers.
inline constexpr const char* PortNames[] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};
// The rates after 56000 are the faster ones of the PC's UARTs; a version
// that does not know one of them reads "19200" instead, as for any rate not
// in its list.
inline constexpr const char* SpeedNames[] = {"2400",  "4800",   "9600",   "19200",  "38400", "56000",
                                             "57600", "115200", "230400", "460800", "921600"};

// The [Ports] section of a settings file: port name -> device path, for
// POSIX hosts (e.g. COM1=/dev/ttyUSB0). Names are given in ASCII capitals
// (INI keys ignore letter case, so com1= counts as COM1); keys with an empty
// value are left out. Missing file or section gives an empty map.
std::map<std::string, std::string> LoadPortMap(const std::string& settingsPath);

// Chip= in the [Target] section of a settings file (added by hand, like
// [Ports]): the chip the board's bootloader runs on, as written there; empty
// when the file, the section or the key is missing or the value empty. A
// save keeps the section as it is.
std::string LoadTargetChip(const std::string& settingsPath);

}  // namespace korvane
