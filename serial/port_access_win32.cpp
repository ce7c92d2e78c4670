#include <windows.h>

#include "serial/port_access.h"
#include "serial/port_names.h"
#include "serial/port_problem_win32.h"

namespace korvane {

// Opened as a run opens it, and closed at once; a refusal in the words the
// run would give it.
std::string AccessNote(const std::string& name) {
    const HANDLE h = ::CreateFileA(DevicePathFor(name, {}).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return "ok";
    }
    const DWORD error = ::GetLastError();
    return PortProblemWords(ProblemOfOpenError(error), error);
}

// DeviceThere has no part here: --list-ports shows only the ports the
// system lists (cli/list_ports_win32.cpp).

}  // namespace korvane
