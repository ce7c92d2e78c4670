// Each board's serial number in its data EEPROM: the file's EEPROM records
// that cover the number's bytes are sent with those bytes replaced, and a
// record is added for the bytes no record of the file covers. The number
// is taken from the counter just before the first record that carries it is
// sent, so a number whose record went out is never handed out again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loader/record_hook.h"

namespace korvane::production {

// --serial-number OFFSET:BYTES: where in the data EEPROM each board's number goes.
struct SerialNumberPlace {
    unsigned offset = 0;  // first EEPROM byte, 0..255
    unsigned bytes = 0;   // 1..4, least significant first
};

// The largest serial number that fits in bytes bytes.
std::uint64_t LargestSerialNumber(unsigned bytes);

// A number in decimal digits alone, at most 19 of them (so that it fits in
// 64 bits); nothing for any other text.
std::optional<std::uint64_t> DecimalOf(const std::string& text);

// Counts the write frames the bootloader confirmed: the log's "records".
class CountingRecords : public RecordHook {
public:
    void Confirmed() override { ++confirmed_; }
    std::uint64_t ConfirmedRecords() const { return confirmed_; }

private:
    std::uint64_t confirmed_ = 0;
};

class SerialNumberRecords final : public CountingRecords {
public:
    // take hands out the next number, or throws when it can't: the run then
    // ends with that error before the record is sent.
    SerialNumberRecords(SerialNumberPlace place, std::function<std::uint64_t()> take);

    std::string BeforeSending(const std::string& record) override;
    std::vector<std::string> AfterLastRecord() override;

    // The number this board got; empty until one was taken.
    std::optional<std::uint64_t> Number() const { return number_; }

private:
    std::uint64_t TakeNumber();

    const SerialNumberPlace place_;
    std::function<std::uint64_t()> take_;
    std::optional<std::uint64_t> number_;
    std::vector<bool> covered_;  // per byte of the number: a record of the file carried it
};

// The data record with the number's bytes in place of the file's, where it
// covers them; covered marks them. Any other record comes back as it is.
std::string WithSerialNumber(const std::string& record, SerialNumberPlace place, std::uint64_t number,
                             std::vector<bool>& covered);
// Records for the bytes of the number that covered does not mark.
std::vector<std::string> SerialNumberRecordsFor(SerialNumberPlace place, std::uint64_t number,
                                                const std::vector<bool>& covered);

}  // namespace korvane::production
