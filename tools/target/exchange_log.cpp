#include "tools/target/exchange_log.h"

#include <cstdio>

namespace korvane::target {

namespace {

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string AnswerText(const Reply& reply) {
    if (reply.bytes.empty()) return "no answer";
    std::string text = "answer";
    for (std::size_t i = 0; i < reply.answerLength; ++i) text += " " + Hex(reply.bytes[i], 2);
    if (reply.bytes.size() > reply.answerLength) {
        text += " + " + std::to_string(reply.bytes.size() - reply.answerLength) + " surplus";
    }
    if (reply.secondByteDelay.count() > 0) {
        text += " (second byte after " + std::to_string(reply.secondByteDelay.count()) + " ms)";
    }
    return text;
}

// The chip's self-writes, when a chip is played and it wrote anything.
std::string FlashText(const Exchange& exchange) {
    const FlashWork& flash = exchange.flash;
    if (flash.programWrites == 0 && flash.eepromWrites == 0) return {};
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", static_cast<double>(flash.time.count()) / 1000.0);
    return std::string(exchange.command == Command::End ? "; flash in all: " : "; flash: ") +
           std::to_string(flash.programWrites) + " program writes, " + std::to_string(flash.eepromWrites) +
           " EEPROM writes, " + time + " ms, " + std::to_string(flash.rowWrites) +
           (flash.rowWrites == 1 ? " row written" : " rows written");
}

std::string CommandText(const Exchange& exchange) {
    switch (exchange.command) {
        case Command::Search: return "search";
        case Command::End: return "end";
        case Command::Identify: return "identify";
        case Command::Write: break;
    }
    const ReceivedFrame& frame = exchange.frame;
    std::string text = "write #" + std::to_string(exchange.record) + " at word " + Hex(frame.wordAddress, 4) +
                       ", N=" + std::to_string(frame.count) + ", " + std::to_string(frame.wordCount) +
                       (frame.wordCount == 1 ? " word" : " words");
    if (!frame.ChecksumOk()) {
        text += ", checksum " + Hex(frame.checksum, 2) + " but data sum " + Hex(frame.computedChecksum, 2);
    }
    return text;
}

}  // namespace

std::string DescribeExchange(const Exchange& exchange) {
    std::string text = CommandText(exchange) + ": ";
    text += exchange.vanish ? "closing the port" : AnswerText(exchange.reply);
    if (!exchange.note.empty()) text += " [" + std::string(exchange.note) + "]";
    text += FlashText(exchange);
    return text;
}

}  // namespace korvane::target
