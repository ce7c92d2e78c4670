// A port entered into the system's list of serial ports
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) for as long as it lives.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

namespace korvane::test {

class ListedPort {
public:
    ListedPort(std::string device, const std::string& name) : device_(std::move(device)) {
        // The key lives in the volatile HARDWARE tree: a key made under it must be volatile too.
        ok_ = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_SET_VALUE, nullptr, &key_, nullptr) == ERROR_SUCCESS &&
              ::RegSetValueExA(key_, device_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                               static_cast<DWORD>(name.size() + 1)) == ERROR_SUCCESS;
    }
    ~ListedPort() {
        if (key_ == nullptr) return;
        ::RegDeleteValueA(key_, device_.c_str());
        ::RegCloseKey(key_);
    }
    ListedPort(const ListedPort&) = delete;
    ListedPort& operator=(const ListedPort&) = delete;
    bool Ok() const { return ok_; }

private:
    std::string device_;
    HKEY key_ = nullptr;
    bool ok_ = false;
};

}  // namespace korvane::test
