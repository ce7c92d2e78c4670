// korvane-cli against the catalogue's enhanced mid-range bootloaders in the
// patched gpsim: for every enhanced chip the catalogue ships, its file on the
// internal 16 MHz oscillator at 19200 baud as korvane-cli --bootloader writes
// it; the user's greeter (and its EEPROM byte, where the chip has an EEPROM)
// written word-exact with --chip and greeting after the restart pulse; a run
// killed midway followed by a good one; the files it must refuse refused with
// the bootloader intact, and the enhanced file refused without --chip.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chips/chips.h"
#include "tests/firmware/simulated_pic.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace std::chrono_literals;

namespace {

using korvane::chips::Chip;

// The EUSART's TX and RX pins as gpsim names them
// (firmware/enhanced/chip_settings.inc).
const std::map<std::string, std::string, std::less<>> Pins{
    {"12F1822", "porta0,porta1"}, {"12F1840", "porta0,porta1"}, {"16F1823", "portc4,portc5"},
    {"16F1825", "portc4,portc5"}, {"16F1705", "portc4,portc5"}, {"16F1709", "portb7,portb5"},
    {"16F1827", "portb2,portb1"}, {"16F1847", "portb2,portb1"}, {"16F1788", "portc6,portc7"},
};

constexpr unsigned Baud = 19200;
constexpr std::uint32_t UserIdWord = 0x8000, ConfigWord = 0x8007, EepromWord = 0xF000;

// The enhanced chips the catalogue ships.
std::vector<std::string> CatalogueChips() {
    std::vector<std::string> names;
    for (const Chip& chip : korvane::chips::Chips())
        if (&chip.Map() == &korvane::chips::EnhancedMap && chip.leftOutOfCatalogue.empty())
            names.emplace_back(chip.name);
    return names;
}

std::uint16_t WordAt(const WordImage& image, std::uint32_t address) {
    const auto found = image.find(address);
    return found == image.end() ? 0x3FFF : found->second;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KorvaneCliOnEnhancedChip : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!RunsPatchedGpsim())
            GTEST_SKIP() << "the enhanced chips run only in the patched gpsim (scripts/build-gpsim.sh): KORVANE_GPSIM "
                            "is set, or there is none at "
                         << KORVANE_PATCHED_GPSIM;
        chip_ = korvane::chips::FindChip(GetParam());
        ASSERT_NE(chip_, nullptr);
        ASSERT_TRUE(Pins.contains(chip_->name)) << "no TX/RX pins known for the " << chip_->name;
        bootloaderHex_ = (work_.Path() / "bootloader.hex").string();
        korvane::test::ChildProcess writer(
            KORVANE_CLI, {"--bootloader", std::string(chip_->name), "--crystal", "internal16MHz", "--baud",
                          std::to_string(Baud), "--output", bootloaderHex_});
        ASSERT_EQ(writer.Wait(30s), 0) << writer.Stderr();
        bootloader_ = ReadWordImage(bootloaderHex_);
        greeterHex_ = std::string(KORVANE_FIRMWARE_TEST_DIR) + "/enhanced-greeter-" + chip_->ProcessorName() +
                      "-internal16000000-" + std::to_string(Baud) + ".hex";
        greeter_ = ReadWordImage(greeterHex_);
        SimulatedPicOptions options;
        options.firmwareHex = bootloaderHex_;
        options.processor = chip_->ProcessorName();
        options.pins = Pins.find(chip_->name)->second;
        options.internalClock = true;
        options.xtal = 16000000;
        pic_ = std::make_unique<SimulatedPic>(options);
    }

    // korvane-cli with the modem-line shim, in a folder of its own; its
    // output in cli.log.
    korvane::test::ChildProcess* StartCli(const std::vector<std::string>& extra, const std::string& hexFile) {
        const std::string folder = pic_->Dir() + "/cli";
        std::filesystem::create_directories(folder);
        std::vector<std::string> shell{"-c",
                                       "cd \"$1\" && shift && exec \"$@\"",
                                       "sh",
                                       folder,
                                       KORVANE_CLI,
                                       "--port",
                                       pic_->Port(),
                                       "--baud",
                                       std::to_string(Baud),
                                       "--search-timeout",
                                       "10"};
        shell.insert(shell.end(), extra.begin(), extra.end());
        shell.push_back(hexFile);
        korvane::test::ChildOptions options;
        options.environment = {"LD_PRELOAD=" KORVANE_MODEM_SHIM, "KORVANE_SIM_DIR=" + pic_->Dir()};
        options.outputFile = pic_->Dir() + "/cli.log";
        options.ownProcessGroup = true;
        cli_ = std::make_unique<korvane::test::ChildProcess>("/bin/sh", shell, options);
        return cli_.get();
    }
    int RunCli(const std::vector<std::string>& extra, const std::string& hexFile) {
        const auto status = StartCli(extra, hexFile)->Wait(60s);
        return status ? *status : -1;
    }
    std::string CliLog() const { return FileText(pic_->Dir() + "/cli.log"); }
    std::vector<std::string> WithChip(bool eeprom) const {
        std::vector<std::string> extra{"--chip", std::string(chip_->name)};
        if (eeprom) extra.push_back("--eeprom");
        return extra;
    }
    bool HasEeprom() const { return chip_->eepromBytes > 0; }

    // A HEX file of the image, beside the simulation.
    std::string WriteHexFile(const std::string& name, const WordImage& image) const {
        std::map<std::uint32_t, std::uint8_t> bytes;
        for (const auto& [address, word] : image) {
            bytes[2 * address] = static_cast<std::uint8_t>(word & 0xFF);
            bytes[2 * address + 1] = static_cast<std::uint8_t>(word >> 8);
        }
        const std::string path = pic_->Dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << korvane::intel_hex::HexText(bytes, 16);
        return path;
    }

    // The bootloader's words (0-3 and its pages but the program's relocated
    // words 0-3 at its top) and the configuration words as it was loaded.
    ::testing::AssertionResult BootloaderIntact(const WordImage& dump) const {
        const std::uint32_t first = chip_->BootloaderFirstWord(), userVector = chip_->programWords - 8;
        for (std::uint32_t a = 0; a < chip_->programWords; ++a) {
            const bool own = a < 4 || (a >= first && (a < userVector || a >= userVector + 4));
            if (own && WordAt(dump, a) != WordAt(bootloader_, a))
                return ::testing::AssertionFailure() << "bootloader word " << Hex(a) << " is " << Hex(WordAt(dump, a))
                                                     << ", was " << Hex(WordAt(bootloader_, a));
        }
        for (const std::uint32_t a : {ConfigWord, ConfigWord + 1})
            if (WordAt(dump, a) != (WordAt(bootloader_, a) & 0x3FFF))
                return ::testing::AssertionFailure()
                       << "configuration word " << Hex(a) << " is " << Hex(WordAt(dump, a));
        return ::testing::AssertionSuccess();
    }

    // The file's program words (its words 0-3 at the top of the bootloader's
    // pages) and, where the chip has an EEPROM, its EEPROM bytes; every other
    // EEPROM byte erased.
    ::testing::AssertionResult HoldsProgram(const WordImage& dump, const WordImage& program) const {
        for (const auto& [address, word] : program) {
            if (address >= UserIdWord) continue;
            const std::uint32_t where = address < 4 ? chip_->programWords - 8 + address : address;
            if (WordAt(dump, where) != word)
                return ::testing::AssertionFailure()
                       << "program word " << Hex(address) << " (at " << Hex(where) << ") is "
                       << Hex(WordAt(dump, where)) << ", file has " << Hex(word);
        }
        for (std::uint32_t i = 0; i < chip_->eepromBytes; ++i) {
            const std::uint16_t expected =
                program.contains(EepromWord + i) ? (program.at(EepromWord + i) & 0xFF) : 0xFF;
            if ((WordAt(dump, EepromWord + i) & 0xFF) != expected)
                return ::testing::AssertionFailure()
                       << "EEPROM byte " << i << " is " << Hex(WordAt(dump, EepromWord + i) & 0xFF) << ", expected "
                       << Hex(expected);
        }
        return ::testing::AssertionSuccess();
    }

    const Chip* chip_ = nullptr;
    korvane::test::TempDir work_;
    std::string bootloaderHex_, greeterHex_;
    WordImage bootloader_, greeter_;
    std::unique_ptr<SimulatedPic> pic_;
    std::unique_ptr<korvane::test::ChildProcess> cli_;
};

// A run killed while it writes leaves the chip to the bootloader; the next
// run writes the greeter word-exact, and after the restart pulse it greets
// with its EEPROM byte (0 on a chip without an EEPROM).
TEST_P(KorvaneCliOnEnhancedChip, AKilledRunIsFollowedByAGoodOneAndTheProgramRuns) {
    korvane::test::ChildProcess* killed = StartCli(WithChip(HasEeprom()), greeterHex_);
    // Killed once the bootloader has answered two write frames (the module
    // logs every byte the PIC sends, "pic E7" for Written).
    const auto written = [&] {
        const std::string events = pic_->Events();
        std::size_t count = 0;
        for (std::size_t at = events.find("pic E7"); at != std::string::npos; at = events.find("pic E7", at + 1))
            ++count;
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < deadline && killed->Running() && written() < 2)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(killed->Running()) << "the run ended before it could be killed:\n" << CliLog();
    ASSERT_GE(written(), 2u) << "no frame written in 40 s:\n" << CliLog();
    killed->Kill(SIGKILL);
    // The bytes the killed run had queued still reach the PIC, and the
    // bootloader may still be writing a row, as from a real port. A user's
    // next run comes later than that: it starts once the link has been
    // quiet for 1.5 s (a reset while row 0 is erased and not yet written
    // back would leave no jump to the bootloader).
    std::size_t seen = 0;
    auto quietSince = std::chrono::steady_clock::now();
    for (const auto limit = quietSince + 30s; std::chrono::steady_clock::now() < limit;) {
        const std::size_t now = pic_->Events().size();
        if (now != seen) {
            seen = now;
            quietSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quietSince > 1500ms) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(BootloaderIntact(pic_->Dump()));

    ASSERT_EQ(RunCli(WithChip(HasEeprom()), greeterHex_), 0)
        << CliLog() << pic_->Events() << FileText(pic_->Dir() + "/gpsim.log");
    EXPECT_TRUE(Greets(*pic_, Baud, {0x4B, static_cast<std::uint8_t>(HasEeprom() ? 0x5A : 0x00), 0x00}));
    const WordImage dump = pic_->Dump();
    EXPECT_TRUE(HoldsProgram(dump, greeter_));
    EXPECT_TRUE(BootloaderIntact(dump));
}

// Refused before anything is written, the bootloader intact: the enhanced
// file without --chip, a file reaching into the bootloader's pages; a file
// with configuration words other than the bootloader's goes in without them.
TEST_P(KorvaneCliOnEnhancedChip, RefusesWhatItMustNotWriteWithTheBootloaderIntact) {
    const WordImage before = pic_->Dump();
    WordImage intoBootloader{{0x0010, 0x3400}, {chip_->BootloaderFirstWord(), 0x0000}};
    WordImage configuration{{0x0010, 0x3400}, {ConfigWord, 0x3FFF}, {ConfigWord + 1, 0x3FFF}};
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        std::string file;
        const char* says;
    };
    const Case cases[] = {
        {"the greeter without --chip", {}, greeterHex_, "64 KB sınırının üstüne düşen kayıt"},
        {"a word on the bootloader's first", WithChip(false), WriteHexFile("into-bootloader.hex", intoBootloader),
         "önyükleyicinin alanına düşen kayıt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(RunCli(c.extra, c.file), 0) << CliLog();
        EXPECT_NE(CliLog().find(c.says), std::string::npos) << CliLog();
        // Nothing written: every word and EEPROM byte as before.
        const WordImage dump = pic_->Dump();
        EXPECT_TRUE(BootloaderIntact(dump));
        EXPECT_EQ(dump, before) << CliLog();
    }
    // Configuration words are never sent: the program goes in, the run warns,
    // the chip keeps the bootloader's words.
    EXPECT_EQ(RunCli(WithChip(false), WriteHexFile("configuration.hex", configuration)), 0) << CliLog();
    EXPECT_NE(CliLog().find("they are never sent: the chip runs with the bootloader's"), std::string::npos) << CliLog();
    const WordImage dump = pic_->Dump();
    EXPECT_TRUE(BootloaderIntact(dump));
    EXPECT_EQ(WordAt(dump, 0x0010), 0x3400);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, KorvaneCliOnEnhancedChip, ::testing::ValuesIn(CatalogueChips()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
