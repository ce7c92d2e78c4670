// The settings file on Windows. Paths are UTF-8 text (common/windows_paths.h);
// the wide calls get them as UTF-16, in the \\?\ form when they are long.
//
// Only a file on disk counts: a device name (NUL, COM1, also inside a
// folder), a folder, a pipe reads as no file and fails a save. A reparse
// point is followed only into a regular file, which is then written, and
// the link stays. A save writes a temporary file beside the file, flushes
// it, and puts it in place with ReplaceFileW (which keeps the old file's
// attributes and security), or MoveFileExW when there was no file yet. The
// temporary file is removed after a failure only while the old file is
// still there.
//
// File in korvane.ini is text in the ANSI code page, as older versions
// wrote it, whenever the code page holds the path; otherwise it is UTF-8
// behind the UTF-8 byte order mark (EF BB BF), which no ANSI path starts
// with. An older version reads such a value as a file that isn't there and
// writes it back unchanged. In a file that is UTF-8 or UTF-16 as a whole
// (behind its own mark) File is the path itself; the marker, should a
// value there start with it, means the same as elsewhere.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/windows_paths.h"
#include "settings/replace_file_win32.h"
#include "settings/settings_storage.h"

namespace korvane {

namespace {

std::wstring Wide(const std::string& path) { return WideFromUtf8(path); }

constexpr std::string_view Utf8Marker = "\xEF\xBB\xBF";

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept {
        Close();
        h_ = other.h_;
        other.h_ = INVALID_HANDLE_VALUE;
        return *this;
    }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }
    void Close() {
        if (Valid()) ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

enum class Kind { Missing, Regular, Refused };

// Opens what is at path with access, following reparse points, and says
// whether it is a regular file. A folder can't be opened this way at all.
Kind Open(const std::wstring& path, DWORD access, Handle& file) {
    if (path.empty() || NamesADevice(path)) return Kind::Refused;
    const std::wstring systemPath = ForFileCalls(path);
    file = Handle(::CreateFileW(systemPath.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND && ::GetFileAttributesW(systemPath.c_str()) == INVALID_FILE_ATTRIBUTES
                   ? Kind::Missing
                   : Kind::Refused;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK || ::GetFileInformationByHandle(file.Get(), &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        file.Close();
        return Kind::Refused;
    }
    return Kind::Regular;
}

bool ReadWhole(HANDLE file, std::string& content) {
    content.clear();
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) == 0) return false;
        if (got == 0) return true;
        content.append(buffer, got);
        if (content.size() > MaxSettingsFileSize) return false;
    }
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD wrote = 0;
        if (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) == 0 || wrote == 0)
            return false;
        bytes.remove_prefix(wrote);
    }
    return true;
}

// The file's own path behind any reparse points, without the \\?\ that
// GetFinalPathNameByHandleW puts in front (ForFileCalls puts it back where
// the path needs it).
std::wstring FinalPath(HANDLE file, const std::wstring& fallback) {
    std::vector<wchar_t> path(32768);
    const DWORD length =
        ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length == 0 || length >= path.size()) return fallback;
    std::wstring final(path.data(), length);
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + final.substr(8);
    if (final.rfind(L"\\\\?\\", 0) == 0) return final.substr(4);
    return final;
}

std::wstring DirectoryPart(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

std::wstring NamePart(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::atomic<unsigned> serial{0};

}  // namespace

ReplaceFileCall replaceFileCall = ::ReplaceFileW;

const char PathSeparator = '\\';
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// By its attributes: a file that another program holds open is there too.
bool FileExists(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (wide.empty() || NamesADevice(wide)) return false;
    const DWORD attributes = ::GetFileAttributesW(ForFileCalls(wide).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string PathFromFileValue(const std::string& value, IniEncoding encoding) {
    if (value.rfind(Utf8Marker, 0) == 0) return value.substr(Utf8Marker.size());
    if (value.empty() || encoding != IniEncoding::Bytes) return value;
    const int length = ::MultiByteToWideChar(CP_ACP, 0, value.data(), static_cast<int>(value.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, value.data(), static_cast<int>(value.size()), wide.data(), length);
    return Utf8FromWide(wide);
}

std::string FileValueFromPath(const std::string& path, IniEncoding encoding) {
    if (encoding != IniEncoding::Bytes) {
        // A path that starts with the marker's letter keeps it behind the marker.
        return path.rfind(Utf8Marker, 0) == 0 ? std::string(Utf8Marker) + path : path;
    }
    const std::wstring wide = Wide(path);
    if (wide.empty()) return {};
    // Without a best fit: a letter the code page lacks must not turn into
    // a near one ("ă" into "a"), which would name another file.
    const UINT codePage = ::GetACP();
    BOOL lossy = FALSE;
    const bool utf8 = codePage == CP_UTF8;
    const int length =
        ::WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                              nullptr, 0, nullptr, utf8 ? nullptr : &lossy);
    std::string ansi(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          ansi.data(), length, nullptr, utf8 ? nullptr : &lossy);
    // Read back as the load reads it: only a path that comes back whole is
    // kept in the code page.
    if (length > 0 && !lossy && ansi.rfind(Utf8Marker, 0) != 0 && PathFromFileValue(ansi, encoding) == path) {
        return ansi;
    }
    return std::string(Utf8Marker) + path;
}

bool IsSettingsFile(const std::string& path) {
    Handle file;
    return Open(Wide(path), GENERIC_READ, file) == Kind::Regular;
}

bool ReadSettingsFile(const std::string& path, std::string& content) {
    Handle file;
    return Open(Wide(path), GENERIC_READ, file) == Kind::Regular && ReadWhole(file.Get(), content);
}

struct SettingsRewrite::State {
    std::wstring path;  // the file to replace, behind any reparse points
    bool existed = false;
    std::string content;
    bool opened = false;
    std::string keptAs;  // the new content's name after a replacement that lost the old file
};

SettingsRewrite::SettingsRewrite(const std::string& path) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = Wide(path);
    Handle file;
    // Opened for writing: a read-only attribute fails the save here.
    const Kind kind = Open(s.path, GENERIC_READ | GENERIC_WRITE, file);
    if (kind == Kind::Regular) {
        s.existed = true;
        s.path = FinalPath(file.Get(), s.path);
        s.opened = ReadWhole(file.Get(), s.content);
    } else {
        s.opened = kind == Kind::Missing;
    }
    // Closed again at once: ReplaceFileW must be able to open it.
}

SettingsRewrite::~SettingsRewrite() = default;

bool SettingsRewrite::Opened() const { return state_->opened; }

const std::string& SettingsRewrite::Content() const { return state_->content; }

bool SettingsRewrite::Replace(std::string_view newContent, const ReplaceOptions& options) {
    State& s = *state_;
    if (!s.opened) return false;
    const std::wstring temp = DirectoryPart(s.path) + NamePart(s.path) + L".tmp" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
    {
        Handle file(::CreateFileW(ForFileCalls(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) return false;
        if (!WriteAll(file.Get(), newContent) || ::FlushFileBuffers(file.Get()) == 0) {
            file.Close();
            ::DeleteFileW(ForFileCalls(temp).c_str());
            return false;
        }
    }
    const std::string tempName = Utf8FromWide(temp);
    const std::wstring target = ForFileCalls(s.path);
    const std::wstring replacement = ForFileCalls(temp);
    const auto step = [&](ReplaceStep at) { return !options.atStep || options.atStep(at, tempName); };
    if (!step(ReplaceStep::Written) || !step(ReplaceStep::Renaming)) {
        ::DeleteFileW(replacement.c_str());
        return false;
    }
    if (!s.existed) {
        if (::MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        ::DeleteFileW(replacement.c_str());
        return false;
    }
    if (replaceFileCall(target.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr)) {
        return true;
    }
    // After ERROR_UNABLE_TO_MOVE_REPLACEMENT (and no backup name) the old
    // file is gone already, and the new one is the only copy of the
    // settings: it is moved into place, never over anything that has taken
    // the name meanwhile, and failing that kept under its temporary name,
    // which the error then gives. The same wherever the old file is gone.
    const DWORD error = ::GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || ::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (::MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        s.keptAs = tempName;
        return false;
    }
    ::DeleteFileW(replacement.c_str());
    return false;
}

const std::string& SettingsRewrite::KeptAs() const { return state_->keptAs; }

}  // namespace korvane
