#include "tools/gpsim/memory_dump.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include <eeprom.h>
#include <pic-processor.h>
#include <registers.h>

namespace {

constexpr unsigned kProgramWords = 0x2000;
constexpr unsigned kConfigWord = 0x2007;
constexpr unsigned kEepromWords = 0x2100;

void write_record(std::ofstream& out, unsigned byte_address, const std::vector<std::uint8_t>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (byte_address >> 8) + (byte_address & 0xFF);
    char field[24];
    std::snprintf(field, sizeof field, ":%02X%04X00", static_cast<unsigned>(data.size()), byte_address);
    out << field;
    for (const auto byte : data) {
        std::snprintf(field, sizeof field, "%02X", byte);
        out << field;
        sum += byte;
    }
    std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    out << field << "\r\n";
}

// Words from first_word on, 8 per record, low byte first.
void write_words(std::ofstream& out, unsigned first_word, const std::vector<unsigned>& words) {
    for (size_t at = 0; at < words.size(); at += 8) {
        std::vector<std::uint8_t> data;
        for (size_t i = at; i < words.size() && i < at + 8; ++i) {
            data.push_back(static_cast<std::uint8_t>(words[i] & 0xFF));
            data.push_back(static_cast<std::uint8_t>(words[i] >> 8));
        }
        write_record(out, 2 * (first_word + static_cast<unsigned>(at)), data);
    }
}

}  // namespace

bool dump_memory_as_hex(pic_processor& cpu, const std::string& path) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        std::vector<unsigned> program(kProgramWords);
        for (unsigned w = 0; w < kProgramWords; ++w) program[w] = cpu.get_program_memory_at_address(w);
        write_words(out, 0, program);
        write_words(out, kConfigWord, {cpu.get_config_word(kConfigWord)});
        if (EEPROM* eeprom = cpu.get_eeprom()) {
            std::vector<unsigned> bytes(eeprom->get_rom_size());
            for (unsigned i = 0; i < bytes.size(); ++i) bytes[i] = eeprom->get_rom()[i]->get_value() & 0xFF;
            write_words(out, kEepromWords, bytes);
        }
        out << ":00000001FF\r\n";
        if (!out.flush()) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}
