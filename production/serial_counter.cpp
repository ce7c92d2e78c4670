#include "production/serial_counter.h"

#include <utility>

#include "production/serial_number_records.h"
#include "settings/settings_storage.h"

namespace korvane::production {

std::optional<std::uint64_t> CounterValueOf(const std::string& content) {
    std::string digits = content;
    if (digits.size() >= 2 && digits.compare(digits.size() - 2, 2, "\r\n") == 0)
        digits.resize(digits.size() - 2);
    else if (!digits.empty() && digits.back() == '\n')
        digits.pop_back();
    return DecimalOf(digits);
}

SerialCounter::SerialCounter(std::string path, std::uint64_t largest, std::optional<std::uint64_t> start)
    : path_(std::move(path)), largest_(largest), start_(start) {}

std::string SerialCounter::Problem() {
    const auto next = Next(false);
    if (const auto* error = std::get_if<std::string>(&next)) return *error;
    return {};
}

std::variant<std::uint64_t, std::string> SerialCounter::Take() { return Next(true); }

std::variant<std::uint64_t, std::string> SerialCounter::Next(bool advance) {
    const std::lock_guard<std::mutex> inProcess(mutex_);
    const CounterFileLock lock(path_);
    if (!lock.Error().empty()) return "serial counter " + path_ + ": " + lock.Error();
    SettingsRewrite file(lock.Path());
    if (!file.Opened()) return "serial counter " + path_ + ": " + CounterFileLock::NotARegularFile;

    std::uint64_t number = 0;
    if (file.Content().empty()) {
        if (!start_) return "serial counter " + path_ + " does not exist or is empty: give --serial-start N";
        number = *start_;
    } else if (const auto value = CounterValueOf(file.Content())) {
        number = *value;
    } else {
        return "serial counter " + path_ + " holds no decimal number; it is left as it is";
    }
    if (number > largest_)
        return "serial counter " + path_ + " is at " + std::to_string(number) + ", past the largest number (" +
               std::to_string(largest_) + ") the serial number's bytes hold";
    if (!advance) return number;
    if (!file.Replace(std::to_string(number + 1) + "\n", {}))
        return "serial counter " + path_ + ": the next number could not be stored";
    return number;
}

}  // namespace korvane::production
