// Paths through the Windows file calls. Inside the program a path is UTF-8
// text, so every name the system allows works whatever the ANSI code page
// holds: Turkish letters, Cyrillic ones, and paths longer than MAX_PATH.
// korvane.ini keeps File in the ANSI code page when the code page holds it.
//
// Run once in the machine's locale and once in a Turkish one (ANSI code
// page 1254); the cases written for one code page are skipped in the other.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "hexfile/file_error.h"
#include "hexfile/hex_file.h"
#include "settings/settings_file.h"
#include "tests/support/temp_dir.h"

using namespace korvane;

namespace {

constexpr const char* Program = ":04001000831603133D\r\n:00000001FF\r\n";

std::string Utf8(const std::wstring& wide) {
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                          nullptr);
    return text;
}

// \\?\ lifts the length limit for the test's own calls.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

std::string ReadWide(const std::wstring& path) {
    const HANDLE file =
        ::CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(no file)";
    std::string bytes(64 * 1024, '\0');
    DWORD got = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

void WriteWide(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = ::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD wrote = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    ::CloseHandle(file);
}

// Folders made one inside the other in a temporary folder, through the wide
// calls; removed with everything in them, deepest first.
class WideFolders {
public:
    explicit WideFolders(const std::vector<std::wstring>& names) {
        std::wstring path = root_.Path().wstring();
        for (const std::wstring& name : names) {
            path += L"\\" + name;
            if (::CreateDirectoryW(Long(path).c_str(), nullptr) == 0) ADD_FAILURE() << "no folder " << Utf8(path);
            folders_.push_back(path);
        }
    }
    ~WideFolders() {
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
            WIN32_FIND_DATAW found{};
            const HANDLE search = ::FindFirstFileW(Long(*folder + L"\\*").c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                do {
                    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                        ::DeleteFileW(Long(*folder + L"\\" + found.cFileName).c_str());
                } while (::FindNextFileW(search, &found) != 0);
                ::FindClose(search);
            }
            ::RemoveDirectoryW(Long(*folder).c_str());
        }
    }
    WideFolders(const WideFolders&) = delete;
    WideFolders& operator=(const WideFolders&) = delete;

    const std::wstring& Innermost() const { return folders_.back(); }

private:
    test::TempDir root_;
    std::vector<std::wstring> folders_;
};

struct NamedPlace {
    const char* name;
    std::vector<std::wstring> folders;
    std::wstring file;
    friend std::ostream& operator<<(std::ostream& out, const NamedPlace& c) { return out << c.name; }
};

class PathTest : public ::testing::TestWithParam<NamedPlace> {};

// The HEX file read, found, and named in korvane.ini in that folder; the
// next start finds the same file again.
TEST_P(PathTest, TheHexFileAndTheSettingsFileWork) {
    const NamedPlace& place = GetParam();
    WideFolders folders(place.folders);
    const std::wstring hexPath = folders.Innermost() + L"\\" + place.file;
    WriteWide(hexPath, Program);
    const std::string folder = Utf8(folders.Innermost());
    const std::string hex = Utf8(hexPath);

    HexFile file(hex);
    std::string line;
    try {
        file.Reset();
        file.ReadLine(line);
        file.Close();
    } catch (const FileError& error) {
        ADD_FAILURE() << "the HEX file did not open: " << error.what();
    }
    EXPECT_EQ(line, ":04001000831603133D");
    EXPECT_TRUE(FileExists(hex));
    EXPECT_FALSE(FileExists(folder));
    EXPECT_FALSE(FileExists(hex + ".none"));

    {
        SettingsFile settings;
        settings.Load(folder, std::nullopt);
        EXPECT_EQ(settings.setup.file, folder + "\\");
        settings.setup.file = hex;
        settings.setup.port = "COM3";
        settings.Save();
    }
    EXPECT_NE(ReadWide(folders.Innermost() + L"\\korvane.ini").find("Port=COM3\r\n"), std::string::npos);
    SettingsFile again;
    again.Load(folder, std::nullopt);
    EXPECT_EQ(again.setup.port, "COM3");
    EXPECT_EQ(again.setup.file, hex);
    EXPECT_TRUE(again.fileOk);
}

const std::wstring Over260(250, L'x');

INSTANTIATE_TEST_SUITE_P(
    Places, PathTest,
    ::testing::Values(NamedPlace{"turkish",
                                 {L"T\u00fcrk\u00e7e \u011f\u00fc\u015f\u0131\u00f6\u00e7 \u0130\u011e\u015e"},
                                 L"\u0131\u015f\u0131k.hex"},
                      NamedPlace{
                          "cyrillic", {L"\u041f\u0440\u043e\u0448\u0438\u0432\u043a\u0430"}, L"\u043b\u0435\u0434.hex"},
                      NamedPlace{"longer_than_max_path", {Over260.substr(0, 120), Over260.substr(0, 120)}, L"led.hex"}),
    [](const auto& info) { return std::string(info.param.name); });

// What korvane.ini holds as File for a path, in a given ANSI code page.
struct StoredFile {
    const char* name;
    unsigned codePage;  // 0: any
    std::wstring path;
    std::string stored;
    friend std::ostream& operator<<(std::ostream& out, const StoredFile& c) { return out << c.name; }
};

class StoredFileTest : public ::testing::TestWithParam<StoredFile> {};

TEST_P(StoredFileTest, FileIsStoredInTheAnsiCodePageWhenItHoldsThePath) {
    const StoredFile& c = GetParam();
    if (c.codePage != 0 && c.codePage != ::GetACP()) GTEST_SKIP() << "for code page " << c.codePage;
    test::TempDir dir;
    const std::string path = Utf8(c.path);
    {
        SettingsFile settings;
        settings.Load(dir.Path().string(), std::nullopt);
        settings.setup.file = path;
        settings.Save();
    }
    const std::string ini = ReadWide(dir.Path().wstring() + L"\\korvane.ini");
    EXPECT_EQ(ini.substr(0, ini.find("\r\nPort=")), "[Setup]\r\nFile=" + c.stored);

    SettingsFile again;
    again.Load(dir.Path().string(), std::nullopt);
    EXPECT_EQ(again.setup.file, path);
}

// A path the code page can't hold is stored as UTF-8 behind the UTF-8 byte
// order mark.
const std::string Marker = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Paths, StoredFileTest,
    ::testing::Values(StoredFile{"ascii", 0, L"C:\\hex\\led.hex", "C:\\hex\\led.hex"},
                      StoredFile{"turkish_in_1254", 1254,
                                 L"C:\\T\u00fcrk\u00e7e \u0130\u011e\u015e\\\u0131\u015f\u0131k.hex",
                                 "C:\\T\xFCrk\xE7"
                                 "e \xDD\xD0\xDE\\\xFD\xFE\xFDk.hex"},
                      StoredFile{"turkish_in_1252", 1252, L"C:\\T\u00fcrk\u00e7e\\\u0131\u015f\u0131k.hex",
                                 Marker + "C:\\T\xC3\xBCrk\xC3\xA7"
                                          "e\\\xC4\xB1\xC5\x9F\xC4\xB1k.hex"},
                      StoredFile{"accent_in_1252", 1252, L"C:\\caf\u00e9\\led.hex", "C:\\caf\xE9\\led.hex"},
                      StoredFile{"cyrillic_in_1254", 1254, L"C:\\\u041f\\led.hex", Marker + "C:\\\xD0\x9F\\led.hex"},
                      // No best fit: "ă" must not come back as "a".
                      StoredFile{"breve_in_1254", 1254, L"C:\\\u0103.hex", Marker + "C:\\\xC4\x83.hex"}),
    [](const auto& info) { return std::string(info.param.name); });

// korvane.ini as an older version wrote it, in the ANSI code page, reads
// as the same path.
TEST(StoredFileByAnOlderVersion, ReadsAsTheSamePath) {
    if (::GetACP() != 1254) GTEST_SKIP() << "for code page 1254";
    test::TempDir dir;
    dir.Write("korvane.ini", "[Setup]\r\nFile=C:\\\xFD\xFE\xFDk.hex\r\nPort=COM2\r\n");
    SettingsFile settings;
    settings.Load(dir.Path().string(), std::nullopt);
    EXPECT_EQ(settings.setup.file, "C:\\\xC4\xB1\xC5\x9F\xC4\xB1k.hex");
    EXPECT_EQ(settings.setup.port, "COM2");
}

}  // namespace
