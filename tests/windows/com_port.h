// The COM port a Windows test may use: the one that with-com-port.sh mapped
// to a pseudo-terminal it created, under wine. The test checks the mapping
// before it opens anything.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

namespace korvane::test {

// Wine's own export; no Windows ntdll has it.
inline bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The port name (KORVANE_TEST_COM) and the terminal it must stand for
// (KORVANE_TEST_PTY).
struct MappedComPort {
    std::string name = Environment("KORVANE_TEST_COM");
    std::string pty = Environment("KORVANE_TEST_PTY");
};

// What wine's registry maps a COM name to; empty when it maps nothing.
inline std::string WinePortTarget(const std::string& name) {
    char value[512] = {};
    DWORD size = sizeof value;
    if (::RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Wine\\Ports", name.c_str(), RRF_RT_REG_SZ, nullptr, value,
                       &size) != ERROR_SUCCESS) {
        return "";
    }
    return value;
}

}  // namespace korvane::test
