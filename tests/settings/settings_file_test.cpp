// The settings file: load, save, the INI writer's guarantees.
// Every test works in its own real temporary directory (mkdtemp).

#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "tests/settings/settings_test_support.h"

namespace fs = std::filesystem;
using namespace korvane;
using namespace korvane::test;

namespace {

// ---------------------------------------------------------------------------
// Load: a table of settings files, parameters and the files that exist.

struct LoadCase {
    const char* name;
    std::optional<std::string> ini;        // contents of korvane.ini; nullopt: no file
    std::optional<std::string> parameter;  // first command-line parameter ("@" = workDir_)
    std::vector<std::string> files;        // regular files to create ("@" = workDir_)
    std::string file;                      // expected Setup.File ("@" = workDir_)
    std::string port;
    int portIndex;
    std::string speed;
    int speedIndex;
    std::int32_t eeprom;
    bool fileOk;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

std::string SetupIni(const std::string& eeprom) {
    return "[Setup]\r\nFile=@p.hex\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=" + eeprom + "\r\n";
}

LoadCase EepromCase(const char* name, const std::string& value, std::int32_t expected) {
    return {name, SetupIni(value), {}, {}, "@p.hex", "COM2", 1, "9600", 2, expected, false};
}

const std::vector<LoadCase>& LoadCases() {
    constexpr auto Min = std::numeric_limits<std::int32_t>::min();
    constexpr auto Max = std::numeric_limits<std::int32_t>::max();
    static const std::vector<LoadCase> Cases = {
        {"NoFileNoParameter", {}, {}, {}, "@", "COM1", 0, "19200", 3, 0, false},
        {"FullFileExistingHex",
         "[Setup]\r\nFile=@prog.hex\r\nPort=COM6\r\nSpeed=56000\r\nEeprom=1\r\n",
         {},
         {"@prog.hex"},
         "@prog.hex",
         "COM6",
         5,
         "56000",
         5,
         1,
         true},
        {"KeysSmallLetters",
         "[setup]\r\nfile=@a.hex\r\nport=COM4\r\nspeed=2400\r\neeprom=1\r\n",
         {},
         {},
         "@a.hex",
         "COM4",
         3,
         "2400",
         0,
         1,
         false},
        {"KeysCapitals",
         "[SETUP]\r\nFILE=@a.hex\r\nPORT=COM5\r\nSPEED=38400\r\nEEPROM=2\r\n",
         {},
         {},
         "@a.hex",
         "COM5",
         4,
         "38400",
         4,
         2,
         false},
        {"Rate115200", "[Setup]\r\nSpeed=115200\r\n", {}, {}, "", "COM1", 0, "115200", 7, 0, false},
        {"Rate921600", "[Setup]\r\nSpeed=921600\r\n", {}, {}, "", "COM1", 0, "921600", 10, 0, false},
        {"PortSmallLettersAndRate128000",
         "[Setup]\r\nFile=x\r\nPort=com3\r\nSpeed=128000\r\nEeprom=0\r\n",
         {},
         {},
         "x",
         "COM1",
         0,
         "19200",
         3,
         0,
         false},
        {"PortAndRateWithBlanksInside",
         "[Setup]\r\nPort=COM 3\r\nSpeed=0019200\r\n",
         {},
         {},
         "",
         "COM1",
         0,
         "19200",
         3,
         0,
         false},
        EepromCase("Eeprom1", "1", 1),
        EepromCase("Eeprom0", "0", 0),
        EepromCase("Eeprom2", "2", 2),
        EepromCase("EepromMinus1", "-1", -1),
        EepromCase("EepromLetterX", "x", 0),
        EepromCase("Eeprom1a", "1a", 1),
        EepromCase("EepromEmpty", "", 0),
        EepromCase("EepromBlankDollar1F", " $1F", 31),
        EepromCase("EepromQuotedBlankDollar1F", "\" $1F\"", 31),
        EepromCase("Eeprom0x10", "0x10", 16),
        EepromCase("Eeprom0X1f", "0X1f", 31),
        EepromCase("EepromPlus7", "+7", 7),
        EepromCase("EepromMinusNotToEnd", "-5a", 5),
        EepromCase("EepromMinusDollar", "-$1", 0),
        EepromCase("EepromDollarOnly", "$", 0),
        EepromCase("EepromHexAllOnes", "$FFFFFFFF", -1),
        EepromCase("EepromHexNinthDigitStops", "$123456789", 0x12345678),
        EepromCase("EepromHexLeadingZeros", "0x000000001", 1),
        EepromCase("EepromDecimalSaturatesUp", "99999999999", Max),
        EepromCase("EepromDecimalSaturatesDown", "-99999999999", Min),
        EepromCase("EepromInt32Min", "-2147483648", Min),
        EepromCase("EepromInt32MaxPlus1", "2147483648", Max),
        {"NoFileKey", "[Setup]\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=0\r\n", {}, {}, "", "COM2", 1, "9600", 2, 0, false},
        {"NoSetupSection", "[Other]\r\nFile=x\r\nPort=COM2\r\n", {}, {}, "", "COM1", 0, "19200", 3, 0, false},
        {"EmptyFile", "", {}, {}, "", "COM1", 0, "19200", 3, 0, false},
        {"ParameterMissingFile", {}, "@missing.hex", {}, "@missing.hex", "COM1", 0, "19200", 3, 0, false},
        {"ParameterRelativeMissing", SetupIni("0"), "sub/rel.hex", {}, "sub/rel.hex", "COM2", 1, "9600", 2, 0, false},
        {"ParameterOverridesFile",
         SetupIni("0"),
         "@q.hex",
         {"@q.hex", "@p.hex"},
         "@q.hex",
         "COM2",
         1,
         "9600",
         2,
         0,
         true},
        {"EmptyParameterIgnored", SetupIni("0"), "", {"@p.hex"}, "@p.hex", "COM2", 1, "9600", 2, 0, true},
        {"FileIsADirectory", "[Setup]\r\nFile=@\r\n", {}, {}, "@", "COM1", 0, "19200", 3, 0, false},
        {"LfOnlyLines",
         "[Setup]\nFile=@p.hex\nPort=COM3\nSpeed=4800\nEeprom=1\n",
         {},
         {"@p.hex"},
         "@p.hex",
         "COM3",
         2,
         "4800",
         1,
         1,
         true},
        {"BlanksQuotesCommentsDuplicates",
         "; File=commented.hex\r\n[Other]\r\nPort=COM6\r\n  [ setup ]  \r\n  File  =  'a b.hex'  \r\n"
         "Port\t=\t\"COM2\"\r\n;Speed=2400\r\nSpeed=4800\r\nspeed=9600\r\nEeprom=\r\nEEPROM=1\r\n"
         "[Setup]\r\nEeprom=1\r\n",
         {},
         {},
         "a b.hex",
         "COM2",
         1,
         "4800",
         1,
         0,
         false},
        {"PortsSectionIgnoredByLoad",
         "[Ports]\r\nCOM1=/dev/ttyUSB0\r\n[Setup]\r\nPort=COM2\r\n",
         {},
         {},
         "",
         "COM2",
         1,
         "19200",
         3,
         0,
         false},
    };
    return Cases;
}

class LoadTable : public SettingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, Load) {
    const LoadCase& c = GetParam();
    if (c.ini) WriteBytes(iniPath_, At(*c.ini, workDir_));
    for (const auto& f : c.files) WriteBytes(At(f, workDir_), "");
    std::optional<std::string> parameter;
    if (c.parameter) parameter = At(*c.parameter, workDir_);

    SettingsFile s;
    s.Load(dir_, parameter);

    EXPECT_EQ(s.workDir, workDir_);
    EXPECT_EQ(s.settingsPath, iniPath_);
    ASSERT_NE(s.ini, nullptr);
    EXPECT_EQ(s.ini->FileName(), iniPath_);
    EXPECT_EQ(s.setup.file, At(c.file, workDir_));
    EXPECT_EQ(s.setup.port, c.port);
    EXPECT_EQ(s.portIndex, c.portIndex);
    EXPECT_EQ(s.setup.speed, c.speed);
    EXPECT_EQ(s.speedIndex, c.speedIndex);
    EXPECT_EQ(s.setup.eeprom, c.eeprom);
    EXPECT_EQ(s.fileOk, c.fileOk);
    // The load never writes.
    if (!c.ini) {
        EXPECT_FALSE(fs::exists(iniPath_));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, LoadTable, ::testing::ValuesIn(LoadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, WorkDirSeparatorRule) {
    SettingsFile s;
    s.Load(workDir_, {});  // already ends with a separator: not doubled
    EXPECT_EQ(s.workDir, workDir_);
    s.Load("/", {});  // the root stays the root
    EXPECT_EQ(s.workDir, "/");
    EXPECT_EQ(s.settingsPath, "/korvane.ini");
}

TEST_F(SettingsTest, SettingsDirectoryNamedKorvaneIniGivesDefaults) {
    fs::create_directory(iniPath_);
    SettingsFile s;
    s.Load(dir_, {});
    EXPECT_EQ(s.setup.file, workDir_);
    EXPECT_EQ(s.setup.port, "COM1");
    EXPECT_THROW(s.Save(), SettingsWriteError);  // can't replace a directory
    EXPECT_TRUE(fs::is_directory(iniPath_));
}

// ---------------------------------------------------------------------------
// Save: the exact bytes, and every other line kept byte for byte.

TEST_F(SettingsTest, SaveCreatesExactFileAndSavesAgainAfterRelease) {
    SettingsFile s;
    s.Load(dir_, {});
    s.Save();
    EXPECT_EQ(s.ini, nullptr);
    const std::string expected = "[Setup]\r\nFile=" + workDir_ + "\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n";
    EXPECT_EQ(ReadBytes(iniPath_), expected);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"korvane.ini"});  // no temporary left

    // A second close request after the release saves through a fresh object.
    s.setup.eeprom = 1;
    s.Save();
    EXPECT_EQ(s.ini, nullptr);
    EXPECT_EQ(ReadBytes(iniPath_), "[Setup]\r\nFile=" + workDir_ + "\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=1\r\n");
}

struct SaveCase {
    const char* name;
    std::string before;  // korvane.ini before the load
    SetupValues setup;   // Setup at the close request
    std::string after;   // korvane.ini after the save
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SaveCase>& SaveCases() {
    static const std::vector<SaveCase> Cases = {
        {"OtherSectionsCommentsKeysKept",
         "; top comment\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n\r\n[setup]\nfile=old.hex\nExtra = keep  \n; note\n"
         "port=COM2\n\n[Other]\r\nk=v",
         {"new.hex", "COM2", "19200", 0},
         "; top comment\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n\r\n[setup]\nFile=new.hex\r\nExtra = keep  \n; note\n"
         "Port=COM2\r\nSpeed=19200\r\nEeprom=0\r\n\n[Other]\r\nk=v"},
        {"MissingSectionAppendedAfterUnterminatedLine",
         "[Other]\r\nk=v",
         {"a.hex", "COM3", "9600", 1},
         "[Other]\r\nk=v\r\n[Setup]\r\nFile=a.hex\r\nPort=COM3\r\nSpeed=9600\r\nEeprom=1\r\n"},
        {"EmptyFile", "", {"", "COM1", "19200", 0}, "[Setup]\r\nFile=\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n"},
        {"NoFileKeyWritesEmptyValue",
         "[Setup]\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=2\r\n",
         {"", "COM2", "9600", 2},
         "[Setup]\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=2\r\nFile=\r\n"},
        {"NegativeEepromAndOnlyFirstDuplicateReplaced",
         "[Setup]\r\nFile=a\r\nFile=b\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=-1\r\n[Setup]\r\nFile=c\r\n",
         {"a", "COM1", "19200", -1},
         "[Setup]\r\nFile=a\r\nFile=b\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=-1\r\n[Setup]\r\nFile=c\r\n"},
        // A last line that ends in a lone CR gets only the LF it lacks.
        {"LoneCrBeforeAppendedSection",
         "[Ports]\r\nCOM1=/dev/ttyUSB0\r",
         {"a", "COM1", "19200", 0},
         "[Ports]\r\nCOM1=/dev/ttyUSB0\r\n[Setup]\r\nFile=a\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n"},
        {"LoneCrBeforeAddedKeys",
         "[Setup]\nExtra=x\r",
         {"a", "COM1", "19200", 0},
         "[Setup]\nExtra=x\r\nFile=a\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n"},
        {"KeyAddedBeforeTrailingBlankAndComment",
         "[Setup]\r\nFile=a\r\n\r\n; next\r\n[B]\r\n",
         {"a", "COM1", "19200", 0},
         "[Setup]\r\nFile=a\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n\r\n; next\r\n[B]\r\n"},
    };
    return Cases;
}

class SaveTable : public SettingsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTable, Save) {
    const SaveCase& c = GetParam();
    WriteBytes(iniPath_, c.before);
    SettingsFile s;
    s.Load(dir_, {});
    s.setup = c.setup;
    s.Save();
    EXPECT_EQ(ReadBytes(iniPath_), c.after);
    // And it reads back to the same values.
    s.Load(dir_, {});
    EXPECT_EQ(s.setup.file, c.setup.file);
    EXPECT_EQ(s.setup.port, c.setup.port);
    EXPECT_EQ(s.setup.speed, c.setup.speed);
    EXPECT_EQ(s.setup.eeprom, c.setup.eeprom);
}

INSTANTIATE_TEST_SUITE_P(Settings, SaveTable, ::testing::ValuesIn(SaveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Values the Windows code page or UTF-8 paths bring, and values the reader
// would otherwise trim or unquote: all read back byte for byte.
// Every rate of the list, the ones after 56000 too, is stored as it stands
// and comes back at its place in the list.
TEST_F(SettingsTest, EveryRateIsStoredAndReadBack) {
    for (int i = 0; i < static_cast<int>(std::size(SpeedNames)); ++i) {
        SettingsFile s;
        s.Load(dir_, {});
        s.setup.speed = SpeedNames[i];
        s.Save();
        EXPECT_NE(ReadBytes(iniPath_).find(std::string("\r\nSpeed=") + SpeedNames[i] + "\r\n"), std::string::npos);
        SettingsFile t;
        t.Load(dir_, {});
        EXPECT_EQ(t.setup.speed, SpeedNames[i]);
        EXPECT_EQ(t.speedIndex, i);
    }
}

TEST_F(SettingsTest, RoundTripOfAwkwardValues) {
    const std::string utf8Dir = workDir_ +
                                "\xC5\x9F"
                                "ema";  // "şema"
    fs::create_directory(utf8Dir);
    const std::string utf8Hex = utf8Dir +
                                "/\xC4\xB1\xC4\x9F"
                                "d\xC4\xB1r.hex";  // "ığdır.hex"
    WriteBytes(utf8Hex, ":00000001FF\r\n");
    const std::vector<std::string> values = {
        "C:\\Belgeler\\\xFE\xF0\xFD\xDE\xD0\xDD.hex",  // Windows-1254 "şğıŞĞİ"
        utf8Hex,
        " leading and trailing blanks\t",
        "\"double quoted\"",
        "'single quoted'",
        "\"",
        "a=b;c[d]",
    };
    for (const auto& value : values) {
        SettingsFile s;
        s.Load(dir_, value);
        s.Save();
        SettingsFile t;
        t.Load(dir_, {});
        EXPECT_EQ(t.setup.file, value);
        EXPECT_EQ(t.fileOk, value == utf8Hex);
    }
    // The bytes of a plain value are stored as they stand.
    SettingsFile s;
    s.Load(dir_, values[0]);
    s.Save();
    EXPECT_NE(ReadBytes(iniPath_).find("File=" + values[0] + "\r\n"), std::string::npos);
}

TEST_F(SettingsTest, PermissionBitsKept) {
    WriteBytes(iniPath_, "[Setup]\r\nPort=COM2\r\n");
    ASSERT_EQ(::chmod(iniPath_.c_str(), 0640), 0);
    SettingsFile s;
    s.Load(dir_, {});
    s.Save();
    struct stat st {};
    ASSERT_EQ(::stat(iniPath_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsTest, SymbolicLinkStaysALink) {
    const std::string real = root_ + "/real.ini";
    WriteBytes(real, "[Setup]\r\nPort=COM2\r\n");
    fs::create_symlink(real, iniPath_);
    SettingsFile s;
    s.Load(dir_, {});
    s.Save();
    EXPECT_TRUE(fs::is_symlink(iniPath_));
    EXPECT_EQ(ReadBytes(real), "[Setup]\r\nPort=COM2\r\nFile=\r\nSpeed=19200\r\nEeprom=0\r\n");
}

// ---------------------------------------------------------------------------
// Failures: the message, the old file untouched, Ini kept for a retry.

// A directory that can't be written even by root (the tests run as root, so
// chmod would not stop a write): the working directory's path is made to
// name a regular file, so that every file operation under it fails with
// ENOTDIR. Making it writable again means putting the directory back.
TEST_F(SettingsTest, UnwritableDirectoryWithoutSettingsFile) {
    SettingsFile s;
    s.Load(dir_, {});
    fs::remove(dir_);
    WriteBytes(dir_, "not a directory");
    const std::string message = "Unable to write to " + iniPath_;
    for (int attempt = 0; attempt < 2; ++attempt) {  // every close request fails alike
        try {
            s.Save();
            FAIL() << "save succeeded";
        } catch (const SettingsWriteError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_NE(s.ini, nullptr);
    }
    EXPECT_EQ(ReadBytes(dir_), "not a directory");
    fs::remove(dir_);
    fs::create_directory(dir_);
    s.Save();
    EXPECT_EQ(s.ini, nullptr);
    EXPECT_EQ(ReadBytes(iniPath_), "[Setup]\r\nFile=" + workDir_ + "\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n");
}

TEST_F(SettingsTest, UnwritableDirectoryKeepsOldFile) {
    const std::string old = "[Setup]\r\nFile=old.hex\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=1\r\n";
    WriteBytes(iniPath_, old);
    SettingsFile s;
    s.Load(dir_, {});
    s.setup.file = "new.hex";
    const std::string away = root_ + "/away";
    fs::rename(dir_, away);  // the old file, out of reach of the path
    WriteBytes(dir_, "");
    EXPECT_THROW(s.Save(), SettingsWriteError);
    EXPECT_NE(s.ini, nullptr);
    EXPECT_EQ(ReadBytes(away + "/korvane.ini"), old);
    EXPECT_EQ(Entries(away), std::vector<std::string>{"korvane.ini"});
    fs::remove(dir_);
    fs::rename(away, dir_);
    s.Save();
    EXPECT_EQ(ReadBytes(iniPath_), "[Setup]\r\nFile=new.hex\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=1\r\n");
}

TEST_F(SettingsTest, ValueWithLineBreakIsRefused) {
    const std::string old = "[Setup]\r\nFile=old.hex\r\n";
    WriteBytes(iniPath_, old);
    SettingsFile s;
    s.Load(dir_, {});
    s.setup.file = "a\nb.hex";
    EXPECT_THROW(s.Save(), SettingsWriteError);
    EXPECT_EQ(ReadBytes(iniPath_), old);
    EXPECT_NE(s.ini, nullptr);
}

// Fails the write between the flushed temporary file and the rename, as a
// crash or a full disk there would.
class InterruptedIniFile : public IniFile {
public:
    using IniFile::IniFile;
    bool fail = true;
    std::string tempPath, tempContent;

protected:
    bool BeforeReplace(const std::string& path) override {
        tempPath = path;
        tempContent = ReadBytes(path);
        return !fail;
    }
};

TEST_F(SettingsTest, InterruptedWriteNeverTruncates) {
    const std::string old =
        "; keep\r\n[Setup]\r\nFile=old.hex\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=1\r\n[Ports]\r\n"
        "COM1=/dev/ttyUSB0\r\n";
    const std::string updated =
        "; keep\r\n[Setup]\r\nFile=new.hex\r\nPort=COM4\r\nSpeed=9600\r\nEeprom=0\r\n"
        "[Ports]\r\nCOM1=/dev/ttyUSB0\r\n";
    WriteBytes(iniPath_, old);
    SettingsFile s;
    s.Load(dir_, {});
    auto ini = std::make_unique<InterruptedIniFile>(s.settingsPath);
    auto* hook = ini.get();
    s.ini = std::move(ini);
    s.setup.file = "new.hex";
    s.setup.port = "COM4";
    s.setup.eeprom = 0;

    try {
        s.Save();
        FAIL() << "save succeeded";
    } catch (const SettingsWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + iniPath_);
    }
    EXPECT_EQ(fs::path(hook->tempPath).parent_path(), fs::path(dir_));  // same directory
    EXPECT_EQ(hook->tempContent, updated);                              // fully written before the rename
    EXPECT_EQ(ReadBytes(iniPath_), old);                                // the old file, whole
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"korvane.ini"});  // temporary removed
    ASSERT_EQ(s.ini.get(), hook);                                       // kept for the next close request

    hook->fail = false;
    s.Save();
    EXPECT_EQ(s.ini, nullptr);
    EXPECT_EQ(ReadBytes(iniPath_), updated);
}

// ---------------------------------------------------------------------------
// The [Ports] map for the serial link on POSIX hosts.

TEST_F(SettingsTest, PortMap) {
    EXPECT_TRUE(LoadPortMap(iniPath_).empty());  // no file
    WriteBytes(iniPath_, "[Setup]\r\nPort=COM2\r\n");
    EXPECT_TRUE(LoadPortMap(iniPath_).empty());  // no section
    WriteBytes(iniPath_,
               "[Setup]\r\nPort=COM2\r\n[ports]\r\ncom1=/dev/ttyUSB0\r\nCOM2 = /dev/ttyACM0\r\nCOM3=\r\n"
               "COM1=/dev/ttyS0\r\n");
    const std::map<std::string, std::string> expected = {{"COM1", "/dev/ttyUSB0"}, {"COM2", "/dev/ttyACM0"}};
    EXPECT_EQ(LoadPortMap(iniPath_), expected);
}

// The port map was lost this way: "/dev/ttyUSB0" + CR can't be opened.
TEST_F(SettingsTest, PortMapSurvivesSaveAfterLoneCr) {
    WriteBytes(iniPath_, "[Ports]\r\nCOM1=/dev/ttyUSB0\r");
    SettingsFile s;
    s.Load(dir_, {});
    s.Save();
    s.Load(dir_, {});
    s.Save();
    const std::map<std::string, std::string> expected = {{"COM1", "/dev/ttyUSB0"}};
    EXPECT_EQ(LoadPortMap(iniPath_), expected);
}

// ---------------------------------------------------------------------------
// Chip= in [Target], added by hand: read as written, kept byte for byte by a save.

TEST_F(SettingsTest, TargetChip) {
    EXPECT_EQ(LoadTargetChip(iniPath_), "");  // no file
    struct Case {
        std::string text;
        std::string chip;
    };
    for (const Case& c : {Case{"[Setup]\r\nPort=COM2\r\n", ""},  // no section
                          Case{"[Target]\r\nChip=\r\n", ""}, Case{"[target]\nchip = pic16f877a\n", "pic16f877a"},
                          Case{"[Setup]\r\nPort=COM2\r\n[Target]\r\nChip=16F873A\r\nChip=16F887\r\n", "16F873A"}}) {
        WriteBytes(iniPath_, c.text);
        EXPECT_EQ(LoadTargetChip(iniPath_), c.chip) << c.text;
    }
}

TEST_F(SettingsTest, TargetSectionSurvivesSave) {
    const std::string target = "[Target]\r\n; the board on the bench\r\nChip = PIC16F876A \r\nOther=kept\n\n";
    WriteBytes(iniPath_, target + "[Setup]\r\nFile=old.hex\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=1\r\n");
    SettingsFile s;
    s.Load(dir_, {});
    s.setup.port = "COM4";
    s.Save();
    EXPECT_EQ(ReadBytes(iniPath_), target + "[Setup]\r\nFile=old.hex\r\nPort=COM4\r\nSpeed=9600\r\nEeprom=1\r\n");
    EXPECT_EQ(LoadTargetChip(iniPath_), "PIC16F876A");
}

// ---------------------------------------------------------------------------
// The INI object on its own.

TEST_F(SettingsTest, IniFileTouchesNoFileUntilWritten) {
    IniFile ini(iniPath_);
    EXPECT_TRUE(ini.ReadSectionValues("Setup").empty());
    EXPECT_EQ(ini.ReadString("Setup", "File", "dflt"), "dflt");
    EXPECT_FALSE(fs::exists(iniPath_));
    ini.WriteString("Setup", "File", "x");
    EXPECT_EQ(ReadBytes(iniPath_), "[Setup]\r\nFile=x\r\n");
    EXPECT_EQ(ini.ReadString("setup", "FILE"), "x");
}

}  // namespace
