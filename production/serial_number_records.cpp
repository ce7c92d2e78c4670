#include "production/serial_number_records.h"

#include <algorithm>
#include <utility>

#include "chips/memory_map.h"
#include "common/hex_digit.h"
#include "hexfile/hex_fields.h"

namespace korvane::production {

namespace {

constexpr std::size_t DataStart = 9;  // ":LLAAAATT"

void PutPair(std::string& text, std::size_t pos, std::uint8_t value) {
    text[pos] = UpperHexDigit(value >> 4u);
    text[pos + 1] = UpperHexDigit(value);
}

std::string Pair(std::uint8_t value) { return {UpperHexDigit(value >> 4u), UpperHexDigit(value)}; }

std::uint8_t ByteOfNumber(std::uint64_t number, unsigned index) {
    return static_cast<std::uint8_t>(number >> (8 * index));
}

// The EEPROM byte (0..255) that the word at wordAddress holds, if it is one.
std::optional<unsigned> EepromByteAt(std::uint32_t wordAddress) {
    if (wordAddress < chips::ClassicMap.eepromFirstWord || wordAddress >= chips::ClassicMap.EepromEndWord())
        return std::nullopt;
    return wordAddress - chips::ClassicMap.eepromFirstWord;
}

}  // namespace

std::string WithSerialNumber(const std::string& record, SerialNumberPlace place, std::uint64_t number,
                             std::vector<bool>& covered) {
    const std::uint8_t count = PairValue(record, 1);
    if (record.size() < DataStart + 2u * count + 2) return record;
    const std::uint16_t firstWord = WordAddressOf(record);
    std::string patched = record;
    bool changed = false;
    // As the write frame takes them: data byte 2j is the low byte of word
    // firstWord + j, and an EEPROM byte is the low byte of its word. A frame
    // carries whole words only, so a last byte without its pair is never
    // sent and covers nothing.
    for (unsigned j = 0; 2 * j + 1 < count; ++j) {
        const auto eepromByte = EepromByteAt(std::uint32_t{firstWord} + j);
        if (!eepromByte || *eepromByte < place.offset || *eepromByte >= place.offset + place.bytes) continue;
        const unsigned index = *eepromByte - place.offset;
        PutPair(patched, DataStart + 4 * j, ByteOfNumber(number, index));
        covered[index] = true;
        changed = true;
    }
    if (!changed) return record;
    std::uint8_t sum = 0;
    for (std::size_t pos = 1; pos < DataStart + 2u * count; pos += 2)
        sum = static_cast<std::uint8_t>(sum + PairValue(patched, pos));
    PutPair(patched, DataStart + 2u * count, static_cast<std::uint8_t>(-sum));
    return patched;
}

std::vector<std::string> SerialNumberRecordsFor(SerialNumberPlace place, std::uint64_t number,
                                                const std::vector<bool>& covered) {
    std::vector<std::string> records;
    for (unsigned first = 0; first < place.bytes;) {
        if (covered[first]) {
            ++first;
            continue;
        }
        unsigned end = first;
        while (end < place.bytes && !covered[end]) ++end;
        // One word per EEPROM byte: the byte low, 0x00 high.
        const auto address =
            static_cast<std::uint16_t>(chips::HexAddressOf(chips::ClassicMap.eepromFirstWord + place.offset + first));
        const auto count = static_cast<std::uint8_t>(2 * (end - first));
        // Built in steps: MinGW's GCC 12 takes ":" + a string for an overlapping copy.
        std::string record = ":";
        record += Pair(count);
        record += Pair(static_cast<std::uint8_t>(address >> 8));
        record += Pair(static_cast<std::uint8_t>(address));
        record += "00";
        std::uint8_t sum = static_cast<std::uint8_t>(count + (address >> 8) + (address & 0xFF));
        for (unsigned i = first; i < end; ++i) {
            const std::uint8_t byte = ByteOfNumber(number, i);
            record += Pair(byte) + "00";
            sum = static_cast<std::uint8_t>(sum + byte);
        }
        records.push_back(record + Pair(static_cast<std::uint8_t>(-sum)));
        first = end;
    }
    return records;
}

std::uint64_t LargestSerialNumber(unsigned bytes) { return (std::uint64_t{1} << (8 * bytes)) - 1; }

std::optional<std::uint64_t> DecimalOf(const std::string& text) {
    // 19 digits always fit in 64 bits.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(text);
}

SerialNumberRecords::SerialNumberRecords(SerialNumberPlace place, std::function<std::uint64_t()> take)
    : place_(place), take_(std::move(take)), covered_(place.bytes, false) {}

std::uint64_t SerialNumberRecords::TakeNumber() {
    if (!number_) number_ = take_();
    return *number_;
}

std::string SerialNumberRecords::BeforeSending(const std::string& record) {
    // Only a record that carries a byte of the number takes one.
    std::vector<bool> carried(place_.bytes, false);
    WithSerialNumber(record, place_, 0, carried);
    if (std::find(carried.begin(), carried.end(), true) == carried.end()) return record;
    return WithSerialNumber(record, place_, TakeNumber(), covered_);
}

std::vector<std::string> SerialNumberRecords::AfterLastRecord() {
    bool allCovered = true;
    for (const bool c : covered_) allCovered = allCovered && c;
    if (allCovered) return {};
    return SerialNumberRecordsFor(place_, TakeNumber(), covered_);
}

}  // namespace korvane::production
