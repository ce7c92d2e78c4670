// korvane-cli's output to a Windows console, over the console calls it
// makes, so that a test can stand in for a console that wine does not have
// (a classic one, which can't take VT sequences).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::cli {

class ConsoleCalls {
public:
    virtual ~ConsoleCalls() = default;
    // The console the stream is shown on, or nullptr for a pipe, a file or none.
    virtual HANDLE ConsoleOf(std::FILE* stream) = 0;
    virtual bool GetMode(HANDLE console, DWORD& mode) = 0;
    virtual bool SetMode(HANDLE console, DWORD mode) = 0;
    // The whole text, or false.
    virtual bool Write(HANDLE console, std::wstring_view text) = 0;
    // The width of the console's window in columns; 0 when it does not say.
    virtual std::size_t Columns(HANDLE console) = 0;
};

// The system's own calls.
ConsoleCalls& SystemConsoleCalls();

class ConsoleOutput {
public:
    explicit ConsoleOutput(ConsoleCalls& calls) : calls_(calls) {}

    // A console gets the text as UTF-16, after what the stream still holds;
    // anything else (or a console that refuses it) the UTF-8 bytes through
    // the stream, whose error flag then tells a failed write.
    void Write(std::FILE* stream, std::string_view text);
    // VT processing on, when the stream is a console that can have it.
    bool EnableCursorControl(std::FILE* stream);
    std::optional<std::size_t> Columns(std::FILE* stream);
    // The modes as they were before EnableCursorControl changed them.
    void Restore();

private:
    struct SavedMode {
        HANDLE console;
        DWORD mode;
    };
    ConsoleCalls& calls_;
    std::mutex mutex_;  // the handler of Ctrl-C restores from a thread of its own
    std::vector<SavedMode> saved_;
};

}  // namespace korvane::cli
