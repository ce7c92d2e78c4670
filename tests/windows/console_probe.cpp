// console_probe.exe REPORT SAMPLE_MS kill|wait COMMAND [ARGS...]
//
// Runs COMMAND in this program's console (under wine: the console that
// wine gives a program started on a terminal) and writes to the file REPORT
// what COMMAND did to the console. Before COMMAND starts, the console's
// output code page is set to 857, the Turkish OEM page of a Turkish
// Windows. SAMPLE_MS milliseconds after the start, while COMMAND runs, the
// console's mode is read; then "kill" ends COMMAND at once, as `taskkill /f`
// does, and "wait" waits for its end. REPORT gets the lines
//   during vt=<0|1>
//   after code_page=<n> vt=<0|1> mode_kept=<0|1>
//   exit=<status>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring Quoted(const wchar_t* argument) {
    std::wstring quoted = L"\"";
    for (const wchar_t* c = argument; *c != L'\0'; ++c) {
        if (*c == L'"') quoted += L'\\';
        quoted += *c;
    }
    return quoted + L"\"";
}

int VtOf(DWORD mode) { return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ? 1 : 0; }

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (args == nullptr || count < 5) {
        std::fprintf(stderr, "usage: console_probe.exe REPORT SAMPLE_MS kill|wait COMMAND [ARGS...]\n");
        return 2;
    }
    const HANDLE console = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD before = 0;
    if (::GetConsoleMode(console, &before) == 0) {
        std::fprintf(stderr, "console_probe: the output is not a console\n");
        return 2;
    }
    if (::SetConsoleOutputCP(857) == 0 || ::GetConsoleOutputCP() != 857) {
        std::fprintf(stderr, "console_probe: the console's code page can't be set\n");
        return 2;
    }
    const DWORD sampleMs = static_cast<DWORD>(std::wcstoul(args[2], nullptr, 10));
    const bool kill = std::wcscmp(args[3], L"kill") == 0;
    std::wstring command;
    for (int i = 4; i < count; ++i) command += (i > 4 ? L" " : L"") + Quoted(args[i]);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) ==
        0) {
        std::fprintf(stderr, "console_probe: CreateProcessW failed: %lu\n", ::GetLastError());
        return 2;
    }
    ::WaitForSingleObject(process.hProcess, sampleMs);
    DWORD during = 0;
    ::GetConsoleMode(console, &during);
    if (kill) ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    DWORD after = 0;
    ::GetConsoleMode(console, &after);

    std::FILE* report = ::_wfopen(args[1], L"w");
    if (report == nullptr) return 2;
    std::fprintf(report, "during vt=%d\nafter code_page=%u vt=%d mode_kept=%d\nexit=%lu\n", VtOf(during),
                 ::GetConsoleOutputCP(), VtOf(after), after == before ? 1 : 0, exitCode);
    std::fclose(report);
    return 0;
}
