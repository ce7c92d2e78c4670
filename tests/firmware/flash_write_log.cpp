#include "tests/firmware/flash_write_log.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "chips/chips.h"

void ForEachLoggedWrite(const std::string& gpsimLog, const std::function<void(const LoggedWrite&)>& take) {
    std::ifstream in(gpsimLog);
    if (!in) throw std::runtime_error("cannot read " + gpsimLog);
    // e.g. "0x0000000000152296 pic 0x1F94 0x008C movwf	eecon1", then
    //      "  Wrote: 0x0086 to eecon1(0x018C) was 0x0084"
    const std::regex instruction(R"(^0x([0-9A-Fa-f]{16}) )");
    const std::regex wrote(R"(Wrote: 0x([0-9A-Fa-f]+) to (\w+)\(0x([0-9A-Fa-f]+)\)(?: was 0x([0-9A-Fa-f]+))?)");
    std::uint64_t cycle = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, instruction)) {
            cycle = std::stoull(m[1], nullptr, 16);
            continue;
        }
        if (!std::regex_search(line, m, wrote)) continue;
        LoggedWrite write{cycle, m[2], static_cast<unsigned>(std::stoul(m[3], nullptr, 16)),
                          static_cast<unsigned>(std::stoul(m[1], nullptr, 16)), std::nullopt};
        if (m[4].matched) write.before = static_cast<unsigned>(std::stoul(m[4], nullptr, 16));
        take(write);
    }
}

std::vector<MemoryWrite> ReadMemoryWrites(const std::string& gpsimLog) {
    unsigned eeadrh = 0, eeadr = 0, eedath = 0, eedata = 0;
    std::vector<MemoryWrite> writes;
    ForEachLoggedWrite(gpsimLog, [&](const LoggedWrite& write) {
        if (!write.before) return;
        const unsigned value = write.value;
        const std::string& reg = write.reg;
        if (reg == "eeadrh")
            eeadrh = value & 0x1F;
        else if (reg == "eeadr")
            eeadr = value & 0xFF;
        else if (reg == "eedath")
            eedath = value & 0x3F;
        else if (reg == "eedata" || reg == "eedat")
            eedata = value & 0xFF;  // gpsim may show EEDATH in the high bits
        else if (reg == "eecon1" && (value & 0x02) && !(*write.before & 0x02)) {
            if (value & 0x80)
                writes.push_back(
                    {write.cycle, false, eeadrh << 8 | eeadr, static_cast<std::uint16_t>(eedath << 8 | eedata)});
            else
                writes.push_back({write.cycle, true, eeadr, static_cast<std::uint16_t>(eedata)});
        }
    });
    return writes;
}

std::vector<ProgramWrite> ReadProgramWrites(const std::string& gpsimLog) {
    std::vector<ProgramWrite> writes;
    for (const auto& write : ReadMemoryWrites(gpsimLog))
        if (!write.eeprom) writes.push_back({write.address, write.value});
    return writes;
}

std::vector<SiliconWrites> SiliconWritesOf(const Chip& chip) {
    switch (chip.rule) {
        case WriteRule::OneWord: return {{WriteRule::OneWord, 1, RowErase::ByFirstBlock}};
        case WriteRule::FourWordLatches: return {{WriteRule::FourWordLatches, 4, RowErase::ByFirstBlock}};
        case WriteRule::LatchesAndSixteenRow:
            return {{WriteRule::LatchesAndSixteenRow, 8, RowErase::ByFirstBlock},
                    {WriteRule::LatchesAndSixteenRow, 4, RowErase::ByFirstBlock}};
    }
    return {};
}

void ApplyAsSilicon(WordImage& flash, const std::vector<ProgramWrite>& writes, const SiliconWrites& silicon) {
    const std::uint32_t rowWords = korvane::chips::FamilyFacts(korvane::chips::ChipFamily::F88x).eraseRowWords;
    const std::uint32_t latchWords = silicon.latchWords;
    std::vector<std::uint16_t> latches(latchWords, UndefinedWord);
    const auto word = [&flash](std::uint32_t address) {
        const auto found = flash.find(address);
        return found == flash.end() ? std::uint16_t{0x3FFF} : found->second;
    };
    for (const auto& write : writes) {
        latches[write.address % latchWords] = write.word;
        if (write.address % latchWords != latchWords - 1) continue;
        // The write of the block's last word commits the block.
        const std::uint32_t block = write.address - (latchWords - 1);
        switch (silicon.rule) {
            case WriteRule::OneWord:
            case WriteRule::FourWordLatches:  // erase, then program the block
                for (std::uint32_t i = 0; i < latchWords; ++i) flash[block + i] = latches[i];
                break;
            case WriteRule::LatchesAndSixteenRow:
                // The row's first block (or, by the other reading, every block)
                // erases the whole row; every block then programs, which only
                // clears bits.
                if (block % rowWords == 0 || silicon.erase == RowErase::ByEveryBlock)
                    for (std::uint32_t i = 0; i < rowWords; ++i) flash[block - block % rowWords + i] = 0x3FFF;
                for (std::uint32_t i = 0; i < latchWords; ++i) {
                    const std::uint16_t before = word(block + i);
                    flash[block + i] = latches[i] == UndefinedWord || before == UndefinedWord
                                           ? UndefinedWord
                                           : static_cast<std::uint16_t>(before & latches[i]);
                }
                break;
        }
        std::fill(latches.begin(), latches.end(), UndefinedWord);
    }
}
