// docs/firmware.md's crystal × rate table and counts against the catalogue's rule.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace korvane::catalogue {
namespace {

std::vector<std::string> CellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t start = row.find('|');
    while (start != std::string::npos) {
        const std::size_t end = row.find('|', start + 1);
        if (end == std::string::npos) break;
        std::string cell = row.substr(start + 1, end - start - 1);
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
        start = end;
    }
    return cells;
}

TEST(FirmwareDoc, CrystalRateTableFollowsTheRule) {
    std::ifstream in(KORVANE_FIRMWARE_DOC);
    const std::string doc{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t section = doc.find("\n### Crystal × rate\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t sectionEnd = doc.find("\n#", section + 1);
    std::map<std::string, std::vector<std::string>> rows;
    std::vector<std::string> header;
    std::size_t pos = section;
    while ((pos = doc.find("\n|", pos)) != std::string::npos && pos < sectionEnd) {
        const std::size_t end = doc.find('\n', pos + 1);
        const std::vector<std::string> cells = CellsOf(doc.substr(pos + 1, end - pos - 1));
        pos = end;
        if (cells.empty() || cells[0].starts_with("---")) continue;
        if (cells[0] == "crystal")
            header = cells;
        else
            rows[cells[0]] = std::vector<std::string>(cells.begin() + 1, cells.end());
    }
    ASSERT_EQ(header.size(), Rates().size() + 1);
    for (std::size_t i = 0; i < Rates().size(); ++i) EXPECT_EQ(header[i + 1], std::to_string(Rates()[i]));
    EXPECT_EQ(rows.size(), Crystals().size());
    for (const std::uint32_t crystal : Crystals()) {
        const auto row = rows.find(CrystalName(crystal));
        ASSERT_NE(row, rows.end()) << CrystalName(crystal);
        ASSERT_EQ(row->second.size(), Rates().size()) << CrystalName(crystal);
        for (std::size_t i = 0; i < Rates().size(); ++i) {
            // The 16F87x(A) rule, and where the 16F88x's 16-bit generator
            // differs, theirs after it.
            const std::uint32_t cycles = 10 * crystal / (4 * Rates()[i]);
            const auto text = [cycles](const UsartSetting& usart) {
                const std::string percent = PercentText(usart.errorPercent);
                if (usart.divisor == 0) return std::string("no (no divisor)");
                if (!usart.workable) return "no (" + percent + ")";
                if (!usart.receivable) return "no (" + percent + ", " + std::to_string(cycles) + " cycles a byte)";
                return percent;
            };
            const UsartSetting classic = UsartFor(crystal, Rates()[i], ChipFamily::F87xA);
            const UsartSetting wide = UsartFor(crystal, Rates()[i], ChipFamily::F88x);
            const std::string expected =
                text(classic) + (wide.sixteenBit ? "; 16F88x " + text(wide) + " (BRG16)" : std::string());
            EXPECT_EQ(row->second[i], expected) << CrystalName(crystal) << " at " << Rates()[i];
        }
    }
    const std::string files = std::to_string(BuiltEntries(KORVANE_FIRMWARE_DIR).size()) + " HEX files";
    EXPECT_NE(doc.find(files), std::string::npos) << files;
}

}  // namespace
}  // namespace korvane::catalogue
