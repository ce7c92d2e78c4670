// The serial port on Windows: the system's own serial calls, one for one.
//
//   Open              CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
//                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
//   ReadLineSettings  GetCommState into the DCB kept for Configure
//   Configure         SetCommState: BaudRate, ByteSize 8, NOPARITY, ONESTOPBIT,
//                     the flag word 1 (fBinary only; DTR and RTS disabled)
//   SetTimeouts       SetCommTimeouts with all five fields
//   CurrentTimeouts   GetCommTimeouts
//   DiscardBuffers    PurgeComm(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)
//   SetRts / SetDtr   EscapeCommFunction(SETRTS / CLRRTS, SETDTR / CLRDTR)
//   Write             WriteFile, synchronous (no OVERLAPPED)
//   Read              ReadFile, synchronous (no OVERLAPPED)
//   Close             CloseHandle
//
// The port name goes to CreateFileA as DevicePathFor gives it: COM1..COM9
// as they are, any other name under \\.\ .
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "serial/port_names.h"
#include "serial/port_problem_win32.h"
#include "serial/serial_backend.h"
#include "serial/serial_port.h"

namespace korvane {

namespace {

constexpr DWORD NoSuchDeviceError = 433;  // ERROR_NO_SUCH_DEVICE, missing from MinGW's headers

// Errors with which calls on an open port fail once its device has left:
// serial.sys and usbser.sys answer a removed device with STATUS_DELETE_PENDING
// or STATUS_NO_SUCH_DEVICE, which reach us as ERROR_ACCESS_DENIED and
// ERROR_BAD_COMMAND; USB-serial drivers use ERROR_GEN_FAILURE,
// ERROR_DEVICE_NOT_CONNECTED, ERROR_DEVICE_REMOVED or ERROR_NO_SUCH_DEVICE, and
// cancel the request under way (ERROR_OPERATION_ABORTED). Not among them:
// ERROR_NOT_SUPPORTED, with which a port without modem lines refuses
// EscapeCommFunction.
bool MeansGone(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case NoSuchDeviceError:
        case ERROR_OPERATION_ABORTED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED: return true;
        default: return false;
    }
}

}  // namespace

class Win32SerialPort final : public SerialPort {
public:
    explicit Win32SerialPort(PortLookup lookup) : lookup_(std::move(lookup)) {}
    ~Win32SerialPort() override { Close(); }

    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    bool Open(const std::string& portName) override {
        Close();
        device_ = DevicePathFor(portName, lookup_);
        problem_ = PortProblem::None;
        error_ = 0;
        // No sharing, no overlapped I/O: every read and write is synchronous.
        handle_ = ::CreateFileA(device_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (IsOpen()) return true;
        const DWORD code = ::GetLastError();
        return Failed(ProblemOfOpenError(code), code);
    }

    bool ReadLineSettings() override {
        if (!Usable()) return false;
        dcb_ = DCB{};
        dcb_.DCBlength = sizeof dcb_;
        return ::GetCommState(handle_, &dcb_) != 0 || Failed();
    }

    // Only these fields change; the rest keep what the driver reported.
    bool Configure(std::uint32_t baudRate) override {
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

    bool SetTimeouts(const CommTimeouts& t) override {
        if (!Usable()) return false;
        COMMTIMEOUTS ct{};
        ct.ReadIntervalTimeout = t.readIntervalTimeout;
        ct.ReadTotalTimeoutMultiplier = t.readTotalTimeoutMultiplier;
        ct.ReadTotalTimeoutConstant = t.readTotalTimeoutConstant;
        ct.WriteTotalTimeoutMultiplier = t.writeTotalTimeoutMultiplier;
        ct.WriteTotalTimeoutConstant = t.writeTotalTimeoutConstant;
        return ::SetCommTimeouts(handle_, &ct) != 0 || Failed();
    }

    bool DiscardBuffers() override {
        return Usable() &&
               (::PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) != 0 || Failed());
    }

    void Close() override {
        if (!IsOpen()) return;
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        gone_ = false;
    }

    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
    bool Gone() const override { return gone_; }
    PortProblem Problem() const override { return problem_; }
    std::string FailureDetail() const override { return DescribePortProblem(device_, problem_, error_); }

    CommTimeouts CurrentTimeouts() override {
        COMMTIMEOUTS ct{};
        if (!Usable()) return {};
        if (::GetCommTimeouts(handle_, &ct) == 0) {
            NoteIfGone(::GetLastError());
            return {};
        }
        return {ct.ReadIntervalTimeout, ct.ReadTotalTimeoutMultiplier, ct.ReadTotalTimeoutConstant,
                ct.WriteTotalTimeoutMultiplier, ct.WriteTotalTimeoutConstant};
    }

    // A port without modem lines refuses these; the run goes on without them.
    bool SetRts(bool on) override { return Escape(on ? SETRTS : CLRRTS); }
    bool SetDtr(bool on) override { return Escape(on ? SETDTR : CLRDTR); }

    std::size_t Write(const std::uint8_t* data, std::size_t count) override {
        if (!Usable() || count == 0) return 0;
        DWORD written = 0;
        if (::WriteFile(handle_, data, static_cast<DWORD>(count), &written, nullptr) == 0) NoteIfGone(::GetLastError());
        return written;
    }

    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        if (!Usable() || count == 0) return 0;
        DWORD got = 0;
        if (::ReadFile(handle_, buffer, static_cast<DWORD>(count), &got, nullptr) == 0) {
            NoteIfGone(::GetLastError());
            return 0;
        }
        return got;
    }

private:
    bool Usable() const { return IsOpen() && !gone_; }

    bool Escape(DWORD function) {
        if (!Usable()) return false;
        if (::EscapeCommFunction(handle_, function) != 0) return true;
        NoteIfGone(::GetLastError());
        return false;
    }

    // An open step after CreateFileA failed: the operator is told the
    // system's words for it, unless the device has gone.
    bool Failed() {
        const DWORD code = ::GetLastError();
        if (!NoteIfGone(code)) Failed(PortProblem::Other, code);
        return false;
    }

    // Record why a step failed; return false for the step.
    bool Failed(PortProblem problem, DWORD code) {
        problem_ = problem;
        error_ = code;
        return false;
    }

    bool NoteIfGone(DWORD code) {
        if (!MeansGone(code)) return false;
        gone_ = true;
        Failed(PortProblem::Gone, code);
        return true;
    }

    PortLookup lookup_;
    std::string device_;  // the name CreateFileA was given at the last Open
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool gone_ = false;
    PortProblem problem_ = PortProblem::None;
    DWORD error_ = 0;  // the system's code behind problem_
    DCB dcb_{};
};

std::unique_ptr<SerialPort> CreateSystemSerialPort(PortLookup lookup) {
    return std::make_unique<Win32SerialPort>(std::move(lookup));
}

}  // namespace korvane
