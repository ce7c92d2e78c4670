#include "tests/firmware/intel_hex.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

unsigned hex_byte(const std::string& line, size_t at) {
    if (at + 2 > line.size()) throw std::runtime_error("short HEX record: " + line);
    return static_cast<unsigned>(std::stoul(line.substr(at, 2), nullptr, 16));
}

}  // namespace

WordImage read_intel_hex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::uint32_t upper = 0;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty()) continue;
        if (line[0] != ':') throw std::runtime_error("not a HEX record: " + line);
        const unsigned count = hex_byte(line, 1);
        const unsigned address = hex_byte(line, 3) << 8 | hex_byte(line, 5);
        const unsigned type = hex_byte(line, 7);
        if (type == 0x01) break;
        if (type == 0x04) upper = (hex_byte(line, 9) << 8 | hex_byte(line, 11)) << 16;
        if (type != 0x00) continue;
        for (unsigned i = 0; i < count; ++i) bytes[upper + address + i] = static_cast<std::uint8_t>(hex_byte(line, 9 + 2 * i));
    }
    WordImage words;
    for (const auto& [address, byte] : bytes) {
        std::uint16_t& word = words[address / 2];
        word = static_cast<std::uint16_t>((address & 1) ? (word & 0x00FF) | (byte << 8) : (word & 0xFF00) | byte);
    }
    return words;
}
