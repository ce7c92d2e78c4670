#include <windows.h>

#include <algorithm>

#include "cli/port_access.h"
#include "serial/port_names.h"
#include "serial/port_problem.h"
#include "serial/windows_error_text.h"

namespace korvane::cli {

// Opened as a run opens it, and closed at once.
std::string AccessNote(const std::string& name) {
    const HANDLE h = ::CreateFileA(DevicePathFor(name, {}).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return "ok";
    }
    const DWORD error = ::GetLastError();
    const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    return (busy ? std::string(PortProblemPhrase(PortProblem::Busy)) + "; " : std::string()) + WindowsErrorText(error);
}

// The system's list of serial ports is the whole truth here.
bool DeviceThere(const std::string& device, const std::vector<std::string>& present) {
    return std::find(present.begin(), present.end(), device) != present.end();
}

}  // namespace korvane::cli
