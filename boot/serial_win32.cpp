// The serial port on Windows: the system's own serial calls, one for one.
// <windows.h> comes after the program's headers and stays out of them: it
// defines SETRTS, CLRRTS, SETDTR and CLRDTR (the ModemLine names) as macros.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "port_names.h"
#include "serial_backend.h"
#include "serial_port.h"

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

}  // namespace

class Win32SerialPort final : public SerialPort {
public:
    explicit Win32SerialPort(PortMap map) : map_(std::move(map)) {}
    ~Win32SerialPort() override { CloseHandle(); }

    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    bool Create(const std::string& portName) override {
        CloseHandle();
        // No sharing, no overlapped I/O: every read and write is synchronous.
        handle_ = ::CreateFileA(DevicePathFor(portName, map_).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return IsOpen();
    }

    bool GetCommState() override {
        if (!IsOpen()) return false;
        dcb_ = DCB{};
        dcb_.DCBlength = sizeof dcb_;
        return ::GetCommState(handle_, &dcb_) != 0;
    }

    // Only these fields change; the rest keep what the driver reported.
    bool SetCommState(std::uint32_t baudRate) override {
        if (!IsOpen()) return false;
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
        return ::SetCommState(handle_, &dcb_) != 0;
    }

    bool SetCommTimeouts(const CommTimeouts& t) override {
        if (!IsOpen()) return false;
        COMMTIMEOUTS ct{};
        ct.ReadIntervalTimeout = t.ReadIntervalTimeout;
        ct.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
        ct.ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
        ct.WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
        ct.WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
        return ::SetCommTimeouts(handle_, &ct) != 0;
    }

    bool PurgeComm(unsigned flags) override {
        return IsOpen() && ::PurgeComm(handle_, flags) != 0;
    }

    void CloseHandle() override {
        if (!IsOpen()) return;
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

    CommTimeouts GetCommTimeouts() override {
        COMMTIMEOUTS ct{};
        if (!IsOpen() || ::GetCommTimeouts(handle_, &ct) == 0) return {};
        return {ct.ReadIntervalTimeout, ct.ReadTotalTimeoutMultiplier, ct.ReadTotalTimeoutConstant,
                ct.WriteTotalTimeoutMultiplier, ct.WriteTotalTimeoutConstant};
    }

    bool EscapeCommFunction(ModemLine line) override {
        return IsOpen() && ::EscapeCommFunction(handle_, EscapeCode(line)) != 0;
    }

    std::size_t WriteFile(const std::uint8_t* data, std::size_t count) override {
        if (!IsOpen() || count == 0) return 0;
        DWORD written = 0;
        ::WriteFile(handle_, data, static_cast<DWORD>(count), &written, nullptr);
        return written;
    }

    std::size_t ReadFile(std::uint8_t* buffer, std::size_t count) override {
        if (!IsOpen() || count == 0) return 0;
        DWORD got = 0;
        if (::ReadFile(handle_, buffer, static_cast<DWORD>(count), &got, nullptr) == 0) return 0;
        return got;
    }

private:
    PortMap map_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DCB dcb_{};
};

std::unique_ptr<SerialPort> CreateSystemSerialPort(PortMap map) {
    return std::make_unique<Win32SerialPort>(std::move(map));
}

}  // namespace korvane
