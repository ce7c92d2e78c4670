// A port beyond COM6 in korvane.ini: where the window also offers the ports
// the system lists beyond COM6 (Windows), a plain "COMn" from COM7 on is kept
// as it stands and saved back unchanged; elsewhere the list is COM1..COM6 and
// anything else becomes COM1.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "settings/settings_file.h"
#include "tests/settings/settings_test_support.h"

using namespace korvane;
using namespace korvane::test;

namespace {

struct StoredPort {
    const char* name;
    const char* stored;  // the value of Port= in korvane.ini
    bool keepBeyondList;
    const char* port;  // Setup.Port after the load, and what the save writes
    int portIndex;     // -1: beyond the list
    friend std::ostream& operator<<(std::ostream& out, const StoredPort& c) { return out << c.name; }
};

class PortBeyondList : public SettingsTest, public ::testing::WithParamInterface<StoredPort> {};

TEST_P(PortBeyondList, LoadAndSave) {
    const StoredPort& c = GetParam();
    WriteBytes(iniPath_, std::string("[Setup]\r\nFile=a.hex\r\nPort=") + c.stored + "\r\nSpeed=9600\r\nEeprom=0\r\n");

    SettingsFile settings;
    settings.keepPortBeyondList = c.keepBeyondList;
    settings.Load(dir_, std::nullopt);
    EXPECT_EQ(settings.setup.port, c.port);
    EXPECT_EQ(settings.portIndex, c.portIndex);
    EXPECT_EQ(settings.speedIndex, 2);

    settings.Save();
    EXPECT_EQ(ReadBytes(iniPath_),
              std::string("[Setup]\r\nFile=a.hex\r\nPort=") + c.port + "\r\nSpeed=9600\r\nEeprom=0\r\n");
}

const StoredPort StoredPorts[] = {
    {"Com7Kept", "COM7", true, "COM7", -1},
    {"Com12Kept", "COM12", true, "COM12", -1},
    {"Com256Kept", "COM256", true, "COM256", -1},
    {"ListedPortAsBefore", "COM3", true, "COM3", 2},
    {"SmallLetters", "com12", true, "COM1", 0},
    {"LeadingZero", "COM012", true, "COM1", 0},
    {"ComZero", "COM0", true, "COM1", 0},
    {"NoNumber", "COM", true, "COM1", 0},
    {"NumberAndLetters", "COM12a", true, "COM1", 0},
    {"DeviceNamespace", "\\\\.\\COM12", true, "COM1", 0},
    {"OtherDevice", "LPT1", true, "COM1", 0},
    {"TooManyDigits", "COM1234567", true, "COM1", 0},
    // Without the ports beyond the list, COM12 is outside it like any other name.
    {"Com12WithoutPortsBeyond", "COM12", false, "COM1", 0},
    {"Com7WithoutPortsBeyond", "COM7", false, "COM1", 0},
};

INSTANTIATE_TEST_SUITE_P(Settings, PortBeyondList, ::testing::ValuesIn(StoredPorts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
