// korvane.ini through the Windows file calls: the replacement, the
// read-only attribute, what is no regular file (paths in any letters:
// paths_win32_test.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

using namespace korvane;

namespace {

constexpr const char* Created = "[Setup]\r\nFile=C:\\hex\\led.hex\r\nPort=COM3\r\nSpeed=9600\r\nEeprom=1\r\n";

std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// A load and save as the window does them, in dir.
void SaveSettings(const std::string& dir) {
    SettingsFile settings;
    settings.Load(dir, std::nullopt);
    settings.setup.file = "C:\\hex\\led.hex";
    settings.setup.port = "COM3";
    settings.setup.speed = "9600";
    settings.setup.eeprom = 1;
    settings.Save();
}

TEST(SettingsWin32, TheWorkingDirectoryGetsABackslashUnlessItEndsWithOne) {
    for (const auto& [dir, work] : std::vector<std::pair<std::string, std::string>>{
             {"C:\\", "C:\\"}, {"C:\\work", "C:\\work\\"}, {"C:\\work\\", "C:\\work\\"}}) {
        SettingsFile settings;
        settings.Load(dir, std::nullopt);
        EXPECT_EQ(settings.workDir, work);
        EXPECT_EQ(settings.settingsPath, work + "korvane.ini");
    }
}

TEST(SettingsWin32, ASaveCreatesTheFileThenReplacesItKeepingTheRest) {
    test::TempDir dir;
    SaveSettings(dir.Path().string());
    const std::string path = (dir.Path() / "korvane.ini").string();
    EXPECT_EQ(test::ReadBytes(path), Created);

    std::ofstream(path, std::ios::binary | std::ios::app) << "[Ports]\r\n; mine\r\nCOM1=X\r\n";
    SettingsFile settings;
    settings.Load(dir.Path().string(), std::nullopt);
    EXPECT_EQ(settings.setup.port, "COM3");
    settings.setup.port = "COM5";
    settings.Save();
    EXPECT_EQ(test::ReadBytes(path),
              "[Setup]\r\nFile=C:\\hex\\led.hex\r\nPort=COM5\r\nSpeed=9600\r\nEeprom=1\r\n"
              "[Ports]\r\n; mine\r\nCOM1=X\r\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"korvane.ini"});  // no temporary file left
}

TEST(SettingsWin32, AReadOnlyFileFailsTheSaveAndStaysAsItWas) {
    test::TempDir dir;
    const std::string path = dir.Write("korvane.ini", "[Setup]\r\nPort=COM2\r\n");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    SettingsFile settings;
    settings.Load(dir.Path().string(), std::nullopt);
    EXPECT_EQ(settings.setup.port, "COM2");  // it reads all the same
    settings.setup.port = "COM4";
    try {
        settings.Save();
        ADD_FAILURE() << "a read-only file was written";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(test::ReadBytes(path), "[Setup]\r\nPort=COM2\r\n");
    EXPECT_EQ(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"korvane.ini"});
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A write that fails after the new content is on disk, before it is put in
// place: the old file stays, the temporary one goes.
class FailingIniFile : public IniFile {
public:
    using IniFile::IniFile;
    bool failAfterWrite = false;
    std::string seenTemporary;

protected:
    bool AfterWrite(const std::string& tempPath) override {
        seenTemporary = tempPath;
        return !failAfterWrite;
    }
};

TEST(SettingsWin32, AnInterruptedSaveLeavesTheOldFileAndNoTemporary) {
    test::TempDir dir;
    const std::string path = dir.Write("korvane.ini", "[Setup]\r\nPort=COM2\r\n");
    FailingIniFile ini(path);
    ini.failAfterWrite = true;
    EXPECT_THROW(ini.WriteString("Setup", "Port", "COM6"), IniWriteError);
    EXPECT_NE(ini.seenTemporary.find("korvane.ini.tmp"), std::string::npos) << ini.seenTemporary;
    EXPECT_EQ(test::ReadBytes(path), "[Setup]\r\nPort=COM2\r\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"korvane.ini"});

    ini.failAfterWrite = false;
    ini.WriteString("Setup", "Port", "COM6");
    EXPECT_EQ(test::ReadBytes(path), "[Setup]\r\nPort=COM6\r\n");
}

struct NotAFile {
    const char* name;
    std::string (*make)(const std::filesystem::path& dir);
    friend std::ostream& operator<<(std::ostream& out, const NotAFile& c) { return out << c.name; }
};

class NotAFileTest : public ::testing::TestWithParam<NotAFile> {};

TEST_P(NotAFileTest, ReadsAsNoFileAndFailsTheSave) {
    test::TempDir dir;
    const std::string path = GetParam().make(dir.Path());
    IniFile ini(path);
    EXPECT_FALSE(ini.Exists());
    EXPECT_TRUE(ini.ReadSectionValues("Setup").empty());
    try {
        ini.WriteString("Setup", "Port", "COM2");
        ADD_FAILURE() << "wrote to " << path;
    } catch (const IniWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAFileTest,
    ::testing::Values(NotAFile{"folder",
                               [](const std::filesystem::path& dir) {
                                   std::filesystem::create_directory(dir / "korvane.ini");
                                   return (dir / "korvane.ini").string();
                               }},
                      NotAFile{"nul_device", [](const std::filesystem::path& dir) { return (dir / "NUL").string(); }},
                      NotAFile{"com_port", [](const std::filesystem::path&) { return std::string("COM1"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
