#include "tests/firmware/flash_write_log.h"

#include <array>
#include <fstream>
#include <regex>
#include <stdexcept>

std::vector<ProgramWrite> ReadProgramWrites(const std::string& gpsimLog) {
    std::ifstream in(gpsimLog);
    if (!in) throw std::runtime_error("cannot read " + gpsimLog);
    // e.g. "  Wrote: 0x0086 to eecon1(0x018C) was 0x0084"
    const std::regex wrote(R"(Wrote: 0x([0-9A-Fa-f]+) to (\w+)\(0x[0-9A-Fa-f]+\) was 0x([0-9A-Fa-f]+))");
    unsigned eeadrh = 0, eeadr = 0, eedath = 0, eedata = 0;
    std::vector<ProgramWrite> writes;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, wrote)) continue;
        const unsigned value = static_cast<unsigned>(std::stoul(m[1], nullptr, 16));
        const unsigned before = static_cast<unsigned>(std::stoul(m[3], nullptr, 16));
        const std::string reg = m[2];
        if (reg == "eeadrh")
            eeadrh = value & 0x1F;
        else if (reg == "eeadr")
            eeadr = value & 0xFF;
        else if (reg == "eedath")
            eedath = value & 0x3F;
        else if (reg == "eedata")
            eedata = value & 0xFF;  // gpsim may show EEDATH in the high bits
        else if (reg == "eecon1") {
            const bool startsWrite = (value & 0x02) && !(before & 0x02);
            const bool programMemory = value & 0x80;
            if (startsWrite && programMemory)
                writes.push_back({eeadrh << 8 | eeadr, static_cast<std::uint16_t>(eedath << 8 | eedata)});
        }
    }
    return writes;
}

void ApplyAsSilicon(WordImage& flash, const std::vector<ProgramWrite>& writes) {
    std::array<std::uint16_t, 4> latches;
    latches.fill(0x3FFF);
    for (const auto& write : writes) {
        latches[write.address & 3] = write.word;
        if ((write.address & 3) != 3) continue;
        for (std::uint32_t i = 0; i < 4; ++i) flash[(write.address & ~3u) + i] = latches[i];
        latches.fill(0x3FFF);
    }
}
