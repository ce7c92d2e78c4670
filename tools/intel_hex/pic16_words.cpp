#include "tools/intel_hex/pic16_words.h"

#include <stdexcept>

namespace korvane::intel_hex {

WordImage WordsOf(const ByteMap& bytes) {
    WordImage words;
    for (const auto& [address, byte] : bytes) {
        std::uint16_t& word = words[address / 2];
        word = static_cast<std::uint16_t>(address % 2 == 1 ? (word & 0x00FF) | (byte << 8) : (word & 0xFF00) | byte);
    }
    return words;
}

WordImage ReadWordImage(const std::string& path) {
    const HexContents contents = ReadIntelHexFile(path);
    if (!contents.error.empty()) throw std::runtime_error(contents.error);
    return WordsOf(contents.bytes);
}

}  // namespace korvane::intel_hex
