#include "tests/firmware/scripted_tool.h"

#include "loader/protocol_bytes.h"

Bytes WriteFrame(std::uint16_t wordAddress, const Words& words, bool oddCount) {
    Bytes data;
    for (const auto word : words) {
        data.push_back(static_cast<std::uint8_t>(word >> 8));
        data.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    std::uint8_t sum = 0;
    for (const auto byte : data) sum = static_cast<std::uint8_t>(sum + byte);
    const auto count = static_cast<std::uint8_t>(data.size() + (oddCount ? 1 : 0));
    if (oddCount) data.push_back(0x00);
    // Built in order into one vector: g++ 12 at -O2 misreads an insert
    // after a braced initialiser as writing out of bounds.
    Bytes frame;
    frame.reserve(5 + data.size());
    for (const std::uint8_t byte : {Write, static_cast<std::uint8_t>(wordAddress >> 8),
                                    static_cast<std::uint8_t>(wordAddress & 0xFF), count, sum})
        frame.push_back(byte);
    for (const std::uint8_t byte : data) frame.push_back(byte);
    return frame;
}

std::vector<std::pair<std::uint16_t, Words>> FramesOf(const WordImage& image, bool withEeprom) {
    std::vector<std::pair<std::uint16_t, Words>> frames;
    for (const auto& [address, word] : image) {
        const bool program = address < korvane::chips::ClassicMap.programWords;
        const bool eeprom = address >= korvane::chips::ClassicMap.eepromFirstWord && withEeprom;
        if (!program && !eeprom) continue;
        auto* last = frames.empty() ? nullptr : &frames.back();
        if (last && last->first + last->second.size() == address && last->second.size() < 8 && (address & 7) != 0)
            last->second.push_back(word);
        else
            frames.push_back({static_cast<std::uint16_t>(address), {word}});
    }
    return frames;
}

bool ScriptedTool::FindBootloader(std::chrono::milliseconds limit, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int sent = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        line.DiscardInput();
        line.Send({Search});
        ++sent;
        const Bytes answer = line.Receive(1, wait);
        if (answer == Bytes{Here}) {
            lateAnswers_ = sent - 1;
            return true;
        }
    }
    return false;
}

Bytes ScriptedTool::Exchange(const Bytes& frame, size_t answerLength) {
    line.DiscardInput();
    line.Send(frame);
    const std::chrono::milliseconds limit(1000 + 100 * static_cast<int>(answerLength));
    Bytes answer = line.Receive(answerLength, limit);
    // The bootloader answers every search it hears, in order, so answers to
    // the searches sent after the first answered one may still come first.
    while (lateAnswers_ > 0 && !answer.empty() && answer.front() == Here) {
        --lateAnswers_;
        answer.erase(answer.begin());
        const Bytes more = line.Receive(1, limit);
        answer.insert(answer.end(), more.begin(), more.end());
    }
    lateAnswers_ = 0;
    return answer;
}

Bytes ScriptedTool::Identify() { return Exchange({korvane::BOOT_IDENTIFY}, korvane::IdentityBlockSize); }

bool ScriptedTool::WriteAll(const WordImage& image, bool withEeprom) {
    for (const auto& [address, words] : FramesOf(image, withEeprom))
        if (WriteWords(address, words) != Bytes{Written, Ready}) return false;
    return true;
}
