#include "settings/settings_file.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "common/com_number.h"
#include "common/hex_digit.h"
#include "settings/settings_storage.h"

namespace korvane {

namespace {

constexpr const char* Section = "Setup";
constexpr const char* FileName = "korvane.ini";
constexpr const char* PortsSection = "Ports";
constexpr const char* TargetSection = "Target";

constexpr int DefaultPortIndex = 0;   // "COM1"
constexpr int DefaultSpeedIndex = 3;  // "19200"

// The number rule for "Eeprom", in the manner of Pascal's Val.
// Over-range values:
// - hexadecimal digits give a 32-bit pattern read as signed ("$FFFFFFFF" is
//   -1, as Val gives); a digit past the eighth significant one ends the
//   conversion like a non-digit (Val stops there too);
// - decimal digits beyond the 32-bit range saturate at 2147483647, or at
//   -2147483648 with a minus sign that counts.
std::int32_t EepromValue(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;

    const bool hex = (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) ||
                     (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'));
    if (hex) {
        i += (text[i] == '0') ? 2 : 1;
        std::uint32_t value = 0;
        for (; i < n; ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0 || value > 0x0FFFFFFFu) break;
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        return static_cast<std::int32_t>(value);  // two's complement, C++20
    }

    bool minus = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        minus = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t Limit = std::int64_t{1} << 31;  // enough to saturate either way
    std::int64_t magnitude = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), Limit);
    }
    if (minus && i == n) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(std::min<std::int64_t>(magnitude, std::numeric_limits<std::int32_t>::max()));
}

// Position of value in list (exact, byte for byte), or -1.
template <std::size_t N>
int IndexIn(const char* const (&list)[N], const std::string& value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (value == list[i]) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void SettingsFile::Load(const std::string& currentDir, const std::optional<std::string>& firstParameter) {
    // The working directory with the path separator appended unless it
    // already ends with one ("/" and "C:\\" stay as they are), and the
    // settings path.
    workDir = currentDir;
    if (!workDir.empty() && !IsPathSeparator(workDir.back())) workDir += PathSeparator;
    settingsPath = workDir + FileName;

    // The settings object; the file's values or the defaults.
    ini = std::make_unique<IniFile>(settingsPath);
    // Only a regular file counts; anything else there reads as no file.
    if (ini->Exists()) {
        IniEncoding encoding = IniEncoding::Bytes;
        const IniValues values = ini->ReadSectionValues(Section, encoding);
        setup.file = PathFromFileValue(IniValue(values, "File"), encoding);
        setup.port = IniValue(values, "Port");
        setup.speed = IniValue(values, "Speed");
        setup.eeprom = EepromValue(IniValue(values, "Eeprom"));
    } else {
        setup.file = workDir;
        setup.port = PortNames[DefaultPortIndex];
        setup.speed = SpeedNames[DefaultSpeedIndex];
        setup.eeprom = 0;
    }

    // The first command-line parameter names the HEX file, unchanged.
    if (firstParameter && !firstParameter->empty()) setup.file = *firstParameter;

    // Port and rate into their lists; anything else becomes the default,
    // but for a port beyond the list where the window offers those.
    portIndex = IndexIn(PortNames, setup.port);
    if (portIndex < 0 && !(keepPortBeyondList && ComNumber(setup.port) > std::size(PortNames))) {
        portIndex = DefaultPortIndex;
        setup.port = PortNames[DefaultPortIndex];
    }
    speedIndex = IndexIn(SpeedNames, setup.speed);
    if (speedIndex < 0) {
        speedIndex = DefaultSpeedIndex;
        setup.speed = SpeedNames[DefaultSpeedIndex];
    }

    // FileOk: whether the HEX file named is there.
    fileOk = FileExists(setup.file);
}

void SettingsFile::Save() {
    // After a completed save (a second close request) write through a fresh object.
    if (!ini) ini = std::make_unique<IniFile>(settingsPath);
    try {
        // File as the file being written holds it: its encoding may have
        // changed since the load.
        ini->WriteStrings(Section, [this](IniEncoding encoding) {
            return IniValues{{"File", FileValueFromPath(setup.file, encoding)},
                             {"Port", setup.port},
                             {"Speed", setup.speed},
                             {"Eeprom", std::to_string(setup.eeprom)}};
        });
    } catch (const IniWriteError& e) {
        throw SettingsWriteError(e.what());  // Ini stays for the next attempt
    }
    ini.reset();
}

std::map<std::string, std::string> LoadPortMap(const std::string& settingsPath) {
    std::map<std::string, std::string> ports;
    for (auto [name, device] : IniFile(settingsPath).ReadSectionValues(PortsSection)) {
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        ports.emplace(std::move(name), std::move(device));
    }
    return ports;
}

std::string LoadTargetChip(const std::string& settingsPath) {
    return IniFile(settingsPath).ReadString(TargetSection, "Chip");
}

}  // namespace korvane
