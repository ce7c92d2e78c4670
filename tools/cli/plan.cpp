#include "plan.h"

#include "hex_file.h"
#include "hex_record.h"
#include "protocol.h"

namespace korvane::cli {

bool RecordChecksumOk(const std::string& line) {
    if (line.size() < 11 || (line.size() - 1) % 2 != 0) return false;
    unsigned sum = 0;
    for (std::size_t pos = 1; pos + 1 < line.size(); pos += 2) sum += PairValue(line, pos);
    const std::size_t count = PairValue(line, 1);
    return (sum & 0xFF) == 0 && line.size() == 11 + 2 * count;
}

PlanTotals PrintPlan(const std::string& file, bool eeprom, unsigned baud, std::FILE* out) {
    PlanTotals totals;
    totals.wireBytes = 2 + 2;  // the answered search byte and the end command
    HexFile hex(file);
    hex.Reset();
    std::string line;
    long number = 0;
    while (!hex.Eof()) {
        hex.ReadLine(line);
        ++number;
        const LineKind kind = ClassifyLine(line);
        if (kind == LineKind::Empty || kind == LineKind::NoColon) {
            std::fprintf(out, "line %ld: malformed (%s): the run stops here\n", number,
                         kind == LineKind::Empty ? "empty" : "no colon");
            totals.malformed = true;
            break;
        }
        if (kind == LineKind::EndOfFile) {
            std::fprintf(out, "line %ld: end record: the run reads no further\n", number);
            break;
        }
        if (kind == LineKind::Other) {
            std::fprintf(out, "line %ld: passed over (record type %s)\n", number,
                         line.size() >= 9 ? line.substr(7, 2).c_str() : "missing");
            continue;
        }
        const std::uint16_t word = WordAddressOf(line);
        const char* warning = RecordChecksumOk(line) ? "" : " (warning: record checksum wrong)";
        switch (ClassOf(word)) {
            case AddressClass::Config:
                std::fprintf(out, "line %ld: passed over (config word 0x%04X)%s\n", number, word, warning);
                break;
            case AddressClass::Eeprom:
                if (!eeprom) {
                    std::fprintf(out, "line %ld: passed over (EEPROM without --eeprom)%s\n", number, warning);
                    break;
                }
                [[fallthrough]];
            case AddressClass::Program: {
                const WriteFrame frame = BuildWriteFrame(line);
                ++totals.frames;
                totals.wireBytes += static_cast<long>(frame.length) + 2;
                std::fprintf(out, "line %ld: written (%s, word 0x%04X, %u bytes)%s\n", number,
                             ClassOf(word) == AddressClass::Program ? "program" : "EEPROM", word,
                             static_cast<unsigned>(frame.bytes[3]), warning);
                break;
            }
        }
    }
    hex.Close();
    const double seconds = baud ? totals.wireBytes * 10.0 / baud : 0;
    std::fprintf(out, "%ld write frames, %ld bytes on the wire, %.2f s at %u baud%s\n", totals.frames,
                 totals.wireBytes, seconds, baud, totals.malformed ? " (the run would fail)" : "");
    return totals;
}

}  // namespace korvane::cli
