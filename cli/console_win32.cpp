#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "cli/console.h"
#include "cli/console_output_win32.h"
#include "common/windows_paths.h"
#include "production/exit_codes.h"

namespace korvane::cli {

namespace {

std::atomic<int> interrupts{0};

class SystemCalls final : public ConsoleCalls {
public:
    // A console answers GetConsoleMode; a pipe or a file does not.
    HANDLE ConsoleOf(std::FILE* stream) override {
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
        DWORD mode = 0;
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr || ::GetConsoleMode(handle, &mode) == 0) return nullptr;
        return handle;
    }
    bool GetMode(HANDLE console, DWORD& mode) override { return ::GetConsoleMode(console, &mode) != 0; }
    bool SetMode(HANDLE console, DWORD mode) override { return ::SetConsoleMode(console, mode) != 0; }
    bool Write(HANDLE console, std::wstring_view text) override {
        // In pieces: older consoles refuse one write of more than 64 KiB.
        constexpr std::size_t Piece = 8192;
        while (!text.empty()) {
            const auto length = static_cast<DWORD>(std::min(text.size(), Piece));
            DWORD written = 0;
            if (::WriteConsoleW(console, text.data(), length, &written, nullptr) == 0 || written == 0) return false;
            text.remove_prefix(written);
        }
        return true;
    }
    std::size_t Columns(HANDLE console) override {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(console, &info) == 0) return 0;
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        return width > 0 ? static_cast<std::size_t>(width) : 0;
    }
};

// Never destroyed: the restore at exit and the handler of Ctrl-C use it
// while the program's statics are taken down.
ConsoleOutput& Output() {
    static ConsoleOutput* const output = new ConsoleOutput(SystemConsoleCalls());
    return *output;
}

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            if (interrupts.fetch_add(1) == 0) return TRUE;
            RestoreTerminal();
            ::ExitProcess(static_cast<UINT>(production::ExitCode::Cancelled));
        default: return FALSE;
    }
}

}  // namespace

ConsoleCalls& SystemConsoleCalls() {
    static SystemCalls* const calls = new SystemCalls;
    return *calls;
}

void ConsoleOutput::Write(std::FILE* stream, std::string_view text) {
    if (text.empty()) return;
    if (HANDLE console = calls_.ConsoleOf(stream)) {
        // What the stream still holds goes first, so the order is kept.
        std::fflush(stream);
        if (calls_.Write(console, WideFromUtf8(text))) return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
}

bool ConsoleOutput::EnableCursorControl(std::FILE* stream) {
    HANDLE console = calls_.ConsoleOf(stream);
    DWORD mode = 0;
    if (console == nullptr || !calls_.GetMode(console, mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!calls_.SetMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
    // Windows before 10 takes the flag without a word, so it is read back.
    DWORD now = 0;
    const bool on = calls_.GetMode(console, now) && (now & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!on) {
        calls_.SetMode(console, mode);
        return false;
    }
    saved_.push_back({console, mode});
    return true;
}

std::optional<std::size_t> ConsoleOutput::Columns(std::FILE* stream) {
    HANDLE console = calls_.ConsoleOf(stream);
    if (console == nullptr) return std::nullopt;
    const std::size_t columns = calls_.Columns(console);
    return columns != 0 ? columns : 80;
}

void ConsoleOutput::Restore() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) calls_.SetMode(saved->console, saved->mode);
    saved_.clear();
}

bool IsTerminal(std::FILE* stream) { return SystemConsoleCalls().ConsoleOf(stream) != nullptr; }

void WriteText(std::FILE* stream, std::string_view text) { Output().Write(stream, text); }

bool EnableCursorControl(std::FILE* stream) { return Output().EnableCursorControl(stream); }

std::optional<std::size_t> TerminalColumns(std::FILE* stream) { return Output().Columns(stream); }

// The console's code page is left as it is: the text reaches it as UTF-16.
void PrepareTerminal() { std::atexit(RestoreTerminal); }

void RestoreTerminal() { Output().Restore(); }

void KeepRunningWithoutReader() {}

int InterruptsReceived() { return interrupts.load(); }

void InstallInterruptHandler() {
    interrupts.store(0);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace korvane::cli
