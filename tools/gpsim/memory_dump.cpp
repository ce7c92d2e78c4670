#include "tools/gpsim/memory_dump.h"

#include <eeprom.h>
#include <pic-processor.h>
#include <registers.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "chips/memory_map.h"
#include "tools/intel_hex/intel_hex_writer.h"

namespace {

using korvane::intel_hex::IntelHexWriter;
namespace chips = korvane::chips;

// Words from first_word on, low byte first.
void AddWords(IntelHexWriter& writer, unsigned firstWord, const std::vector<unsigned>& words) {
    std::vector<std::uint8_t> bytes;
    for (const unsigned word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    writer.Data(chips::HexAddressOf(firstWord), bytes);
}

// The enhanced mid-range chips' map as gpasm writes it: program memory up to
// 32K words, the configuration words at 0x8007 and 0x8008, the EEPROM's
// bytes from word 0xF000.
constexpr unsigned EnhancedProgramWords = 0x8000, EnhancedConfigWord = 0x8007, EnhancedEepromWord = 0xF000;

}  // namespace

bool DumpMemoryAsHex(pic_processor& cpu, const std::string& path, bool enhanced) {
    IntelHexWriter writer;
    const std::size_t programWords = enhanced ? EnhancedProgramWords : chips::ClassicMap.programWords;
    std::vector<unsigned> program(std::min<std::size_t>(cpu.program_memory_size(), programWords));
    for (unsigned w = 0; w < program.size(); ++w) program[w] = cpu.get_program_memory_at_address(w);
    AddWords(writer, 0, program);
    if (enhanced) {
        AddWords(
            writer, EnhancedConfigWord,
            {cpu.get_config_word(EnhancedConfigWord) & 0x3FFF, cpu.get_config_word(EnhancedConfigWord + 1) & 0x3FFF});
    } else {
        // gpsim keeps no second configuration word (16F88x) from the HEX file.
        AddWords(writer, chips::ClassicMap.configWord, {cpu.get_config_word(chips::ClassicMap.configWord)});
    }
    if (EEPROM* eeprom = cpu.get_eeprom(); eeprom && eeprom->get_rom_size() > 0) {
        std::vector<unsigned> bytes(eeprom->get_rom_size());
        for (unsigned i = 0; i < bytes.size(); ++i) bytes[i] = eeprom->get_rom()[i]->get_value() & 0xFF;
        AddWords(writer, enhanced ? EnhancedEepromWord : chips::ClassicMap.eepromFirstWord, bytes);
    }
    const std::string text = writer.Finish();
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())).flush()) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}
