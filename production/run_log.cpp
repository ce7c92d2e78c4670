#include "production/run_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "common/shown_text.h"

namespace korvane::production {

namespace {

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm), so the
// offset comes out the same on every platform.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::int64_t SecondsOf(const std::tm& t) {
    return DaysFromCivil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday)) *
               86400 +
           t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

}  // namespace

std::string CsvField(std::string_view field) {
    // Line ends are CSV's own, in quotes; every other control character is
    // escaped, so that a terminal showing the log obeys none.
    std::string text;
    for (std::size_t start = 0; start <= field.size();) {
        const std::size_t end = std::min(field.find_first_of("\r\n", start), field.size());
        text += ShownEscaped(field.substr(start, end - start));
        if (end < field.size()) text += field[end];
        start = end + 1;
    }
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvLine(const RunLogEntry& e, bool chipColumn) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", e.seconds);
    const std::string fields[] = {e.time,
                                  e.port,
                                  e.device,
                                  e.adapter,
                                  e.file,
                                  e.sha256,
                                  e.eeprom ? "yes" : "no",
                                  e.baud,
                                  e.serialNumber ? std::to_string(*e.serialNumber) : std::string(),
                                  e.outcome,
                                  std::to_string(e.exitStatus),
                                  seconds,
                                  std::to_string(e.records),
                                  e.chip};
    std::string line;
    for (const std::string& field : fields) {
        if (&field == &fields[std::size(fields) - 1] && !chipColumn) break;
        if (&field != &fields[0]) line += ',';
        line += CsvField(field);
    }
    return line + "\r\n";
}

namespace {

std::string SecondsText(std::chrono::milliseconds time) {
    if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(time.count()) / 1000);
    return text;
}

}  // namespace

bool RunLog::LockWithin(const LogLockWaiting& waiting) {
    if (TryLock()) return true;
    if (waiting.notice)
        waiting.notice("--log " + path_ + ": another program holds it locked; waiting up to " +
                       SecondsText(waiting.limit));
    const auto deadline = std::chrono::steady_clock::now() + waiting.limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (TryLock()) return true;
    }
    return false;
}

bool RunLog::Append(const std::string& line, const LogLockWaiting& waiting, std::string& why) {
    const std::lock_guard<std::mutex> inProcess(mutex_);
    // Held only to decide on the header: the line itself is one append,
    // which other writers can't split.
    if (!LockWithin(waiting)) {
        why = "another program held it locked for " + SecondsText(waiting.limit);
        return false;
    }
    const bool written = WriteLine(line);
    Unlock();
    if (!written) why = "the write failed (a full disk?)";
    return written;
}

std::string LocalTimeIso8601(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{}, utc{};
#ifdef _WIN32
    localtime_s(&local, &t);
    gmtime_s(&utc, &t);
#else
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
#endif
    const std::int64_t offsetMinutes = (SecondsOf(local) - SecondsOf(utc)) / 60;
    const std::int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offsetMinutes < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    return text;
}

}  // namespace korvane::production
