#include "tests/firmware/scripted_tool.h"

Bytes write_frame(std::uint16_t word_address, const Words& words, bool odd_count) {
    Bytes data;
    for (const auto word : words) {
        data.push_back(static_cast<std::uint8_t>(word >> 8));
        data.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    std::uint8_t sum = 0;
    for (const auto byte : data) sum = static_cast<std::uint8_t>(sum + byte);
    const auto count = static_cast<std::uint8_t>(data.size() + (odd_count ? 1 : 0));
    if (odd_count) data.push_back(0x00);
    // Built in order into one vector: g++ 12 at -O2 misreads an insert
    // after a braced initialiser as writing out of bounds.
    Bytes frame;
    frame.reserve(5 + data.size());
    for (const std::uint8_t byte : {Write, static_cast<std::uint8_t>(word_address >> 8),
                                    static_cast<std::uint8_t>(word_address & 0xFF), count, sum})
        frame.push_back(byte);
    for (const std::uint8_t byte : data) frame.push_back(byte);
    return frame;
}

std::vector<std::pair<std::uint16_t, Words>> frames_of(const WordImage& image, bool with_eeprom) {
    std::vector<std::pair<std::uint16_t, Words>> frames;
    for (const auto& [address, word] : image) {
        const bool program = address < korvane::pic16::ProgramWords;
        const bool eeprom = address >= korvane::pic16::EepromFirstWord && with_eeprom;
        if (!program && !eeprom) continue;
        auto* last = frames.empty() ? nullptr : &frames.back();
        if (last && last->first + last->second.size() == address && last->second.size() < 8 && (address & 7) != 0)
            last->second.push_back(word);
        else
            frames.push_back({static_cast<std::uint16_t>(address), {word}});
    }
    return frames;
}

bool ScriptedTool::search(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        line.discard_input();
        line.send({Search});
        const Bytes answer = line.receive(1, std::chrono::milliseconds(101));
        if (answer == Bytes{Here}) return true;
    }
    return false;
}

Bytes ScriptedTool::exchange(const Bytes& frame, size_t answer_length) {
    line.discard_input();
    line.send(frame);
    return line.receive(answer_length, std::chrono::milliseconds(1000 + 100 * static_cast<int>(answer_length)));
}

bool ScriptedTool::write_all(const WordImage& image, bool with_eeprom) {
    for (const auto& [address, words] : frames_of(image, with_eeprom))
        if (write(address, words) != Bytes{Written, Ready}) return false;
    return true;
}
