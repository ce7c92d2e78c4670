// The serial port on Windows: the system's own serial calls, one for one.
// <windows.h> comes after the program's headers and stays out of them: it
// defines SETRTS, CLRRTS, SETDTR and CLRDTR (the ModemLine names) as macros.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "boot/port_names.h"
#include "boot/port_problem.h"
#include "boot/serial_backend.h"
#include "boot/serial_port.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace korvane {

namespace {

// The ModemLine codes are EscapeCommFunction's own.
DWORD EscapeCode(ModemLine line) {
    return static_cast<DWORD>(static_cast<int>(line));
}

// What CreateFileA's error means for a COM port: a port that another
// program has open is refused with "access denied".
PortProblem ProblemOfOpenError(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return PortProblem::NoSuchDevice;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return PortProblem::Busy;
        default: return PortProblem::Other;
    }
}

// Errors with which reads and writes on a port whose adapter was unplugged
// fail, depending on the driver.
bool MeansGone(DWORD code) {
    constexpr DWORD gone[] = {
        5,     // ERROR_ACCESS_DENIED
        22,    // ERROR_BAD_COMMAND
        31,    // ERROR_GEN_FAILURE
        433,   // ERROR_NO_SUCH_DEVICE
        995,   // ERROR_OPERATION_ABORTED
        1167,  // ERROR_DEVICE_NOT_CONNECTED
        1617,  // ERROR_DEVICE_REMOVED
    };
    for (const DWORD g : gone)
        if (code == g) return true;
    return false;
}

// The system's own text for an error code, without its line end.
std::string SystemText(DWORD code) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr) ::LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return result;
}

}  // namespace

class Win32SerialPort final : public SerialPort {
public:
    explicit Win32SerialPort(PortLookup lookup) : lookup_(std::move(lookup)) {}
    ~Win32SerialPort() override { CloseHandle(); }

    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    bool Create(const std::string& portName) override {
        CloseHandle();
        device_ = DevicePathFor(portName, lookup_);
        detail_.clear();
        // No sharing, no overlapped I/O: every read and write is synchronous.
        handle_ = ::CreateFileA(device_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (IsOpen()) return true;
        const DWORD code = ::GetLastError();
        const PortProblem problem = ProblemOfOpenError(code);
        detail_ = device_ + ": " + (problem == PortProblem::Other ? SystemText(code) : PortProblemPhrase(problem));
        return false;
    }

    bool GetCommState() override {
        if (!Usable()) return false;
        dcb_ = DCB{};
        dcb_.DCBlength = sizeof dcb_;
        return ::GetCommState(handle_, &dcb_) != 0 || Failed();
    }

    // Only these fields change; the rest keep what the driver reported.
    bool SetCommState(std::uint32_t baudRate) override {
        if (!Usable()) return false;
        dcb_.BaudRate = baudRate;
        dcb_.ByteSize = 8;
        dcb_.Parity = NOPARITY;
        dcb_.StopBits = ONESTOPBIT;
        // The whole flag word: binary mode and nothing else, so every byte
        // passes both ways, and DTR and RTS drop until EscapeCommFunction.
        dcb_.fBinary = 1;
        dcb_.fParity = 0;
        dcb_.fOutxCtsFlow = 0;
        dcb_.fOutxDsrFlow = 0;
        dcb_.fDtrControl = DTR_CONTROL_DISABLE;
        dcb_.fDsrSensitivity = 0;
        dcb_.fTXContinueOnXoff = 0;
        dcb_.fOutX = 0;
        dcb_.fInX = 0;
        dcb_.fErrorChar = 0;
        dcb_.fNull = 0;
        dcb_.fRtsControl = RTS_CONTROL_DISABLE;
        dcb_.fAbortOnError = 0;
        dcb_.fDummy2 = 0;
        return ::SetCommState(handle_, &dcb_) != 0 || Failed();
    }

    bool SetCommTimeouts(const CommTimeouts& t) override {
        if (!Usable()) return false;
        COMMTIMEOUTS ct{};
        ct.ReadIntervalTimeout = t.ReadIntervalTimeout;
        ct.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
        ct.ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
        ct.WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
        ct.WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
        return ::SetCommTimeouts(handle_, &ct) != 0 || Failed();
    }

    bool PurgeComm(unsigned flags) override {
        return Usable() && (::PurgeComm(handle_, flags) != 0 || Failed());
    }

    void CloseHandle() override {
        if (!IsOpen()) return;
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        gone_ = false;
    }

    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
    bool Gone() const override { return gone_; }
    std::string FailureDetail() const override { return detail_; }

    CommTimeouts GetCommTimeouts() override {
        COMMTIMEOUTS ct{};
        if (!Usable() || ::GetCommTimeouts(handle_, &ct) == 0) return {};
        return {ct.ReadIntervalTimeout, ct.ReadTotalTimeoutMultiplier, ct.ReadTotalTimeoutConstant,
                ct.WriteTotalTimeoutMultiplier, ct.WriteTotalTimeoutConstant};
    }

    bool EscapeCommFunction(ModemLine line) override {
        return Usable() && (::EscapeCommFunction(handle_, EscapeCode(line)) != 0 || Failed());
    }

    std::size_t WriteFile(const std::uint8_t* data, std::size_t count) override {
        if (!Usable() || count == 0) return 0;
        DWORD written = 0;
        if (::WriteFile(handle_, data, static_cast<DWORD>(count), &written, nullptr) == 0) Failed();
        return written;
    }

    std::size_t ReadFile(std::uint8_t* buffer, std::size_t count) override {
        if (!Usable() || count == 0) return 0;
        DWORD got = 0;
        if (::ReadFile(handle_, buffer, static_cast<DWORD>(count), &got, nullptr) == 0) {
            Failed();
            return 0;
        }
        return got;
    }

private:
    bool Usable() const { return IsOpen() && !gone_; }

    // Notes the last error of a call on the open port; false for the call.
    bool Failed() {
        const DWORD code = ::GetLastError();
        if (MeansGone(code)) {
            gone_ = true;
            detail_ = device_ + ": " + PortProblemPhrase(PortProblem::Gone);
        } else {
            detail_ = device_ + ": " + SystemText(code);
        }
        return false;
    }

    PortLookup lookup_;
    std::string device_;
    std::string detail_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool gone_ = false;
    DCB dcb_{};
};

std::unique_ptr<SerialPort> CreateSystemSerialPort(PortLookup lookup) {
    return std::make_unique<Win32SerialPort>(std::move(lookup));
}

}  // namespace korvane
