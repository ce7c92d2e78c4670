#include "tools/target/bootloader.h"

#include <string>
#include <vector>

#include "chips/memory_map.h"
#include "loader/protocol_bytes.h"

namespace korvane::target {

std::optional<Exchange> Bootloader::Feed(std::uint8_t byte, Clock::time_point arrival) {
    std::optional<ParsedCommand> parsed = parser_.Feed(byte, arrival);
    if (!parsed) return std::nullopt;
    Exchange exchange;
    switch (parsed->command) {
        case Command::Search: exchange = Search(); break;
        case Command::End: exchange = End(); break;
        case Command::Write: exchange = Write(parsed->frame); break;
        case Command::Identify: {
            std::optional<Exchange> identity = Identify();
            if (!identity) return std::nullopt;
            exchange = *identity;
            break;
        }
    }
    if (settings_.faults.silent && !exchange.reply.bytes.empty()) {
        exchange.reply = Reply{};
        exchange.note = "silent";
    }
    return exchange;
}

Exchange Bootloader::Search() {
    Exchange exchange;
    exchange.command = Command::Search;
    ++searches_;
    if (searches_ <= settings_.faults.answerSearchAfter) {
        exchange.note = "search ignored";
        return exchange;
    }
    Answer(exchange, {BOOT_HERE});
    listening_ = true;
    return exchange;
}

std::optional<Exchange> Bootloader::Identify() {
    if (settings_.chip == nullptr || !listening_) return std::nullopt;
    const chips::Chip& chip = *settings_.chip;
    const std::uint32_t khz =
        settings_.oscillatorKhz != 0 ? settings_.oscillatorKhz : chip.Facts().fastestCrystalAt5V / 1000;
    const std::uint32_t rate = (settings_.baud != 0 ? settings_.baud : lineBaud_) / 100;
    std::vector<std::uint8_t> block{BOOT_IDENTITY,
                                    IdentityVersion,
                                    static_cast<std::uint8_t>(chip.deviceId >> 8),
                                    static_cast<std::uint8_t>(chip.deviceId & 0xFF),
                                    static_cast<std::uint8_t>(khz >> 8),
                                    static_cast<std::uint8_t>(khz & 0xFF),
                                    static_cast<std::uint8_t>(rate >> 8),
                                    static_cast<std::uint8_t>(rate & 0xFF),
                                    static_cast<std::uint8_t>(chip.Facts().bootloaderRowWords),
                                    static_cast<std::uint8_t>(chip.Facts().largestFrameBytes)};
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : block) sum = static_cast<std::uint8_t>(sum + byte);
    block.push_back(static_cast<std::uint8_t>(0x100 - sum));
    Exchange exchange;
    exchange.command = Command::Identify;
    if (settings_.faults.damagedIdentity) {
        ++block.back();
        exchange.note = "damaged identity";
    }
    exchange.reply.bytes = block;
    exchange.reply.answerLength = block.size();
    return exchange;
}

Exchange Bootloader::End() {
    Exchange exchange;
    exchange.command = Command::End;
    exchange.flash = work_;
    if (settings_.faults.wrongAnswer) {
        exchange.reply.bytes = {BOOT_WRITTEN};
        exchange.reply.answerLength = 1;
        exchange.note = "wrong answer";
    } else {
        Answer(exchange, {BOOT_READY});
    }
    return exchange;
}

const char* Bootloader::Refusal(const ReceivedFrame& frame) const {
    if (frame.count > largestFrame_) return tooLong_.c_str();
    if (frame.wordCount == 0) return nullptr;
    if (settings_.chip) return ChipRefusal(frame);
    const std::size_t first = frame.wordAddress;
    const std::size_t last = first + frame.wordCount - 1;
    const chips::MemoryMap& map = chips::ClassicMap;
    static const std::string BeyondEeprom = "refused: beyond the " + std::to_string(map.eepromBytes) + " EEPROM bytes";
    if (first <= map.ConfigLastWord() && last >= map.configFirstWord) return "refused: ID or configuration words";
    if (last >= map.EepromEndWord()) return BeyondEeprom.c_str();
    return nullptr;
}

// The chip's bootloader takes a frame only when all of its words lie in the
// user's program memory, below its own page, or all in the chip's EEPROM.
const char* Bootloader::ChipRefusal(const ReceivedFrame& frame) const {
    const chips::Chip& chip = *settings_.chip;
    const chips::MemoryMap& map = chip.Map();
    const std::size_t first = frame.wordAddress;
    const std::size_t last = first + frame.wordCount - 1;
    if (last < chip.BootloaderFirstWord()) return nullptr;
    if (first >= map.eepromFirstWord && last < map.eepromFirstWord + chip.eepromBytes) return nullptr;
    if (last < chip.programWords) return "refused: the bootloader's page";
    if (first <= map.ConfigLastWord() && last >= map.configFirstWord) return "refused: ID or configuration words";
    if (first >= map.eepromFirstWord) return "refused: beyond the chip's EEPROM";
    return "refused: beyond the chip's program memory";
}

FlashWork Bootloader::FrameWork(const ReceivedFrame& frame) const {
    FlashWork work;
    if (!settings_.chip || frame.wordCount == 0) return work;
    const chips::Chip& chip = *settings_.chip;
    const chips::Family& family = chip.Facts();
    const std::size_t rowWords = family.bootloaderRowWords;
    const bool eeprom = frame.wordAddress >= chip.Map().eepromFirstWord;
    // Rows in the frame's order; words 0-3 are kept in a row of the
    // bootloader's page, apart from the rest of row 0.
    constexpr std::size_t VectorRow = static_cast<std::size_t>(-1);
    std::vector<std::size_t> changedRows;
    for (std::size_t j = 0; j < frame.wordCount; ++j) {
        const std::size_t address = frame.wordAddress + j;
        const std::uint16_t word = frame.words[j];
        bool same = false;
        if (eeprom) {
            same = memory_.EepromByte(address - chip.Map().eepromFirstWord) == static_cast<std::uint8_t>(word);
        } else {
            same = memory_.ProgramWord(address) == (word & chips::WordMask);
        }
        const std::size_t row = !eeprom && address < family.relocatedWords ? VectorRow : address / rowWords;
        if (!same && (changedRows.empty() || changedRows.back() != row)) changedRows.push_back(row);
    }
    work.rowWrites = changedRows.size();
    if (eeprom) {
        // A differing EEPROM row is written whole, a byte at a time.
        work.eepromWrites = changedRows.size() * rowWords;
        work.time = work.eepromWrites * std::chrono::microseconds(family.eepromWriteMicros);
    } else {
        work.programWrites = changedRows.size() * (rowWords / chip.writeBlockWords);
        work.time = work.programWrites * std::chrono::microseconds(family.programWriteMicros);
    }
    return work;
}

Exchange Bootloader::Write(const ReceivedFrame& frame) {
    const FaultPlan& faults = settings_.faults;
    Exchange exchange;
    exchange.command = Command::Write;
    exchange.frame = frame;
    exchange.record = ++records_;

    if (exchange.record == faults.vanishAtRecord) {
        exchange.vanish = true;
        exchange.note = "vanishing";
        return exchange;
    }
    if (!frame.ChecksumOk()) {
        exchange.note = "checksum wrong";
        return exchange;
    }
    // As the bootloader itself, in its order: a frame longer than its
    // buffer, or with a word among the ID and configuration words or past
    // the EEPROM, is refused whole and nothing of it is written; a frame
    // without a whole word writes nothing and is answered.
    if (const char* refusal = Refusal(frame)) {
        exchange.note = refusal;
        Answer(exchange, {BOOT_WRITTEN, BOOT_REFUSED});
        return exchange;
    }
    const FlashWork work = FrameWork(frame);
    work_ += work;
    exchange.flash = work;
    for (std::size_t j = 0; j < frame.wordCount; ++j) {
        memory_.Write(static_cast<std::uint16_t>(frame.wordAddress + j), frame.words[j]);
    }

    Reply& reply = exchange.reply;
    if (faults.wrongAnswer || exchange.record == faults.failAtRecord) {
        // Both bytes are protocol bytes, in the wrong order.
        reply.bytes = {BOOT_READY, BOOT_WRITTEN};
        reply.answerLength = 2;
        exchange.note = "wrong answer";
    } else if (faults.firstByteOnly) {
        reply.bytes = {BOOT_WRITTEN};
        reply.answerLength = 1;
        exchange.note = "first byte only";
    } else if (faults.lateSecondByte.count() > 0) {
        reply.bytes = {BOOT_WRITTEN, BOOT_READY};
        reply.answerLength = 2;
        reply.secondByteDelay = faults.lateSecondByte;
        exchange.note = "late second byte";
    } else {
        Answer(exchange, {BOOT_WRITTEN, BOOT_READY});
    }
    reply.latency = std::chrono::microseconds(settings_.writeLatency) + work.time;
    return exchange;
}

void Bootloader::Answer(Exchange& exchange, std::initializer_list<std::uint8_t> correct) const {
    Reply& reply = exchange.reply;
    reply.bytes.assign(correct);
    reply.answerLength = correct.size();
    reply.bytes.insert(reply.bytes.end(), settings_.faults.surplus, SurplusByte);
}

}  // namespace korvane::target
