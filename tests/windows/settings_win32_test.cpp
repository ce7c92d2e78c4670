// korvane.ini through the Windows file calls: the replacement, the
// read-only attribute, what is no regular file, a file Notepad saved as
// UTF-8 or UTF-16 (paths in any letters: paths_win32_test.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "settings/replace_file_win32.h"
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

// korvane.ini saved by Notepad as "UTF-8 with BOM" or "Unicode" (UTF-16 LE).
// File there is the path itself (a value behind the UTF-8 marker means the
// same), whatever the ANSI code page holds; a save keeps the encoding and
// the mark, and Windows' own profile functions read what it wrote.
std::string Utf8Bytes(const std::wstring& text) {
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                          nullptr);
    return bytes;
}

std::string Utf16LeBytes(const std::wstring& text) {
    std::string bytes;
    for (const wchar_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}

struct MarkedIni {
    const char* name;
    std::string mark;
    std::string (*encode)(const std::wstring& text);
    friend std::ostream& operator<<(std::ostream& out, const MarkedIni& c) { return out << c.name; }
};

class MarkedIniTest : public ::testing::TestWithParam<MarkedIni> {};

TEST_P(MarkedIniTest, FileIsThePathAndASaveKeepsTheEncoding) {
    const MarkedIni& c = GetParam();
    const std::wstring cyrillic = L"C:\\\u041f\u0440\u043e\u0448\u0438\u0432\u043a\u0430\\\u0131\u015f\u0131k.hex";
    const std::wstring turkish = L"C:\\T\u00fcrk\u00e7e \u0130\u011e\u015e\\led.hex";
    test::TempDir dir;
    const std::string path = dir.Path().string() + "\\korvane.ini";
    for (const std::wstring marker : {L"", L"\uFEFF"}) {
        dir.Write("korvane.ini",
                  c.mark + c.encode(L"[Setup]\r\nFile=" + marker + cyrillic + L"\r\nPort=COM3\r\n[Other]\r\nk=v\r\n"));
        SettingsFile settings;
        settings.Load(dir.Path().string(), std::nullopt);
        EXPECT_EQ(settings.setup.file, Utf8Bytes(cyrillic));
        EXPECT_EQ(settings.setup.port, "COM3");

        settings.setup.file = Utf8Bytes(turkish);
        settings.Save();
        EXPECT_EQ(test::ReadBytes(path), c.mark + c.encode(L"[Setup]\r\nFile=" + turkish +
                                                           L"\r\nPort=COM3\r\nSpeed=19200\r\nEeprom=0\r\n"
                                                           L"[Other]\r\nk=v\r\n"));
        wchar_t value[MAX_PATH] = {};
        const std::wstring widePath = dir.Path().wstring() + L"\\korvane.ini";
        ::GetPrivateProfileStringW(L"Setup", L"File", L"", value, MAX_PATH, widePath.c_str());
        EXPECT_EQ(std::wstring(value), turkish);
    }
    // A path that starts with the marker's letter comes back whole.
    SettingsFile settings;
    settings.Load(dir.Path().string(), std::nullopt);
    settings.setup.file = Utf8Bytes(L"\uFEFF" + turkish);
    settings.Save();
    settings.Load(dir.Path().string(), std::nullopt);
    EXPECT_EQ(settings.setup.file, Utf8Bytes(L"\uFEFF" + turkish));
}

INSTANTIATE_TEST_SUITE_P(Encodings, MarkedIniTest,
                         ::testing::Values(MarkedIni{"utf8", "\xEF\xBB\xBF", Utf8Bytes},
                                           MarkedIni{"utf16le", "\xFF\xFE", Utf16LeBytes}),
                         [](const auto& info) { return std::string(info.param.name); });

// ReplaceFileW as Windows documents its ERROR_UNABLE_TO_MOVE_REPLACEMENT:
// without a backup name the replaced file is gone already and the new one
// still has its temporary name. The second stand-in also has something
// else take the name at once, so the new file can't be moved there either.
BOOL WINAPI RemovesTheOldFileAndFails(LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    ::DeleteFileW(replaced);
    ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
}

BOOL WINAPI RemovesTheOldFileAndTheNameIsTaken(LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    ::DeleteFileW(replaced);
    ::CreateDirectoryW(replaced, nullptr);
    ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
}

class ReplaceFileFault {
public:
    explicit ReplaceFileFault(ReplaceFileCall call) : saved_(replaceFileCall) { replaceFileCall = call; }
    ~ReplaceFileFault() { replaceFileCall = saved_; }
    ReplaceFileFault(const ReplaceFileFault&) = delete;
    ReplaceFileFault& operator=(const ReplaceFileFault&) = delete;

private:
    ReplaceFileCall saved_;
};

constexpr const char* Before = "[Setup]\r\nPort=COM2\r\n[Other]\r\nk=v\r\n";
constexpr const char* After =
    "[Setup]\r\nPort=COM3\r\nFile=C:\\hex\\led.hex\r\nSpeed=9600\r\nEeprom=1\r\n[Other]\r\nk=v\r\n";

TEST(SettingsWin32, AfterReplaceFileLostTheOldFileTheNewOneIsMovedIntoPlace) {
    test::TempDir dir;
    const std::string path = dir.Write("korvane.ini", Before);
    ReplaceFileFault fault(RemovesTheOldFileAndFails);
    SaveSettings(dir.Path().string());
    EXPECT_EQ(test::ReadBytes(path), After);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"korvane.ini"});
}

TEST(SettingsWin32, WhenTheNewFileCantBeMovedEitherItIsKeptAndTheErrorSaysWhere) {
    test::TempDir dir;
    const std::string path = dir.Write("korvane.ini", Before);
    ReplaceFileFault fault(RemovesTheOldFileAndTheNameIsTaken);
    std::string message;
    try {
        SaveSettings(dir.Path().string());
        ADD_FAILURE() << "the save said it was done";
    } catch (const SettingsWriteError& error) {
        message = error.what();
    }
    const auto names = Names(dir.Path());
    ASSERT_EQ(names.size(), 2u);
    const std::string kept = names[0] == "korvane.ini" ? names[1] : names[0];
    EXPECT_EQ(kept.rfind("korvane.ini.tmp", 0), 0u) << kept;
    EXPECT_EQ(test::ReadBytes(dir.Path() / kept), After);
    EXPECT_EQ(message, "Unable to write to " + path + "; the settings are kept in " + (dir.Path() / kept).string());
}

}  // namespace
