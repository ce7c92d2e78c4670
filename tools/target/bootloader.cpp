#include "tools/target/bootloader.h"

#include <string>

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
    return exchange;
}

Exchange Bootloader::End() {
    Exchange exchange;
    exchange.command = Command::End;
    if (settings_.faults.wrongAnswer) {
        exchange.reply.bytes = {BOOT_WRITTEN};
        exchange.reply.answerLength = 1;
        exchange.note = "wrong answer";
    } else {
        Answer(exchange, {BOOT_READY});
    }
    return exchange;
}

const char* Bootloader::Refusal(const ReceivedFrame& frame) {
    if (frame.count > MaxFrameDataBytes) return "refused: more than 32 data bytes";
    if (frame.wordCount == 0) return nullptr;
    const std::size_t first = frame.wordAddress;
    const std::size_t last = first + frame.wordCount - 1;
    const chips::MemoryMap& map = chips::ClassicMap;
    static const std::string BeyondEeprom = "refused: beyond the " + std::to_string(map.eepromBytes) + " EEPROM bytes";
    if (first <= map.ConfigLastWord() && last >= map.configFirstWord) return "refused: ID or configuration words";
    if (last >= map.EepromEndWord()) return BeyondEeprom.c_str();
    return nullptr;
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
    reply.latency = settings_.writeLatency;
    return exchange;
}

void Bootloader::Answer(Exchange& exchange, std::initializer_list<std::uint8_t> correct) const {
    Reply& reply = exchange.reply;
    reply.bytes.assign(correct);
    reply.answerLength = correct.size();
    reply.bytes.insert(reply.bytes.end(), settings_.faults.surplus, SurplusByte);
}

}  // namespace korvane::target
