#include "tools/target/image_dump.h"

#include <functional>
#include <optional>
#include <vector>

#include "chips/memory_map.h"
#include "tools/intel_hex/intel_hex_writer.h"

namespace korvane::target {

using intel_hex::IntelHexWriter;

namespace {

// Hands every run of consecutive written cells to the writer as one block.
void DumpArea(IntelHexWriter& writer, std::uint32_t hexBase, std::size_t cells,
              const std::function<std::optional<std::uint16_t>(std::size_t)>& wordAt) {
    std::vector<std::uint8_t> run;
    std::size_t runStart = 0;
    auto flush = [&] {
        if (!run.empty()) writer.Data(hexBase + static_cast<std::uint32_t>(2 * runStart), run);
        run.clear();
    };
    for (std::size_t i = 0; i < cells; ++i) {
        const std::optional<std::uint16_t> word = wordAt(i);
        if (!word) {
            flush();
            continue;
        }
        if (run.empty()) runStart = i;
        run.push_back(static_cast<std::uint8_t>(*word & 0xFF));
        run.push_back(static_cast<std::uint8_t>(*word >> 8));
    }
    flush();
}

}  // namespace

std::string DumpImage(const TargetMemory& memory) {
    IntelHexWriter writer;
    const chips::MemoryMap& map = memory.Map();
    DumpArea(writer, 0, memory.ProgramWords(), [&](std::size_t i) -> std::optional<std::uint16_t> {
        if (!memory.ProgramWritten(i)) return std::nullopt;
        return memory.ProgramWord(i);
    });
    DumpArea(writer, chips::HexAddressOf(map.configFirstWord), memory.ConfigWords(),
             [&](std::size_t i) -> std::optional<std::uint16_t> {
                 if (!memory.ConfigWritten(i)) return std::nullopt;
                 return memory.ConfigWord(i);
             });
    DumpArea(writer, chips::HexAddressOf(map.eepromFirstWord), memory.EepromBytes(),
             [&](std::size_t i) -> std::optional<std::uint16_t> {
                 if (!memory.EepromWritten(i)) return std::nullopt;
                 return memory.EepromByte(i);
             });
    return writer.Finish();
}

}  // namespace korvane::target
