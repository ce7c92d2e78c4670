// korvane-firmware-catalogue: assembles the bootloader for every entry of
// the catalogue with gpasm and puts the HEX files and their index in one
// folder. Run by the build:
//   korvane-firmware-catalogue GPASM FIRMWARE_FOLDER WORK_FOLDER OUTPUT_FOLDER
// Each family is assembled from its own source in FIRMWARE_FOLDER; a family
// whose source is not there yet is left out, and said so.
// Fails, naming the file, when gpasm refuses an entry or writes a HEX file
// that can't be read back; files of earlier builds that are no longer in the
// catalogue, and files a killed run left half written, are removed from the
// output folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/gpasm.h"
#include "chips/chips.h"
#include "tools/intel_hex/pic16_words.h"

using namespace korvane;
using namespace korvane::catalogue;
namespace fs = std::filesystem;

namespace {

// The reset words (0-3) hold the jump into the bootloader; the rest of the
// chip's program words in the file are the bootloader itself.
bool MeasureBootloader(const std::string& hex, const chips::Chip& chip, BuiltBootloader& built, std::string& error) {
    intel_hex::WordImage image;
    try {
        image = intel_hex::ReadWordImage(hex);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    built = {};
    for (const auto& [word, value] : image) {
        if (word < chip.Facts().relocatedWords || chip.Map().ClassOf(word) != chips::AddressClass::Program) continue;
        if (built.words == 0) built.firstWord = static_cast<std::uint16_t>(word);
        ++built.words;
    }
    if (built.words == 0) {
        error = hex + ": no program words above the reset words";
        return false;
    }
    return true;
}

// Written under a temporary name and renamed, so a reader never sees half a file.
bool WriteWhole(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RemoveAssemblerFiles(const std::string& hex) {
    const std::string stem = hex.substr(0, hex.size() - 4);
    for (const char* extension : {".hex", ".cod", ".lst", ".err"}) {
        std::error_code ec;
        fs::remove(stem + extension, ec);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: korvane-firmware-catalogue GPASM FIRMWARE_FOLDER WORK_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string gpasm = argv[1];
    const fs::path firmware = argv[2];
    const fs::path work = argv[3];
    const fs::path output = argv[4];
    std::error_code ec;
    fs::create_directories(work, ec);
    fs::create_directories(output, ec);

    std::vector<std::pair<Entry, BuiltBootloader>> built;
    std::set<std::string> names;
    for (const chips::Family& family : chips::Families())
        if (!fs::is_regular_file(firmware / family.bootloaderSource, ec))
            std::printf("korvane-firmware-catalogue: the %s left out: no %s yet\n", std::string(family.name).c_str(),
                        (firmware / family.bootloaderSource).c_str());
    for (const chips::Chip& chip : chips::Chips())
        if (!chip.leftOutOfCatalogue.empty())
            std::printf("korvane-firmware-catalogue: the %s left out: %s\n", std::string(chip.name).c_str(),
                        std::string(chip.leftOutOfCatalogue).c_str());
    for (const Entry& entry : BuiltEntries(firmware.string())) {
        const std::string source = (firmware / entry.chip->Facts().bootloaderSource).string();
        const Assembly assembly = AssembleBootloader(gpasm, firmware.string(), source, entry, work.string());
        const std::string hex = AssembledHexPath(entry, work.string());
        if (!assembly.assembled) {
            std::fprintf(stderr, "korvane-firmware-catalogue: gpasm refused %s:\n%s", FileNameOf(entry).c_str(),
                         assembly.messages.c_str());
            return 1;
        }
        BuiltBootloader bootloader;
        std::string error;
        if (!MeasureBootloader(hex, *entry.chip, bootloader, error) ||
            !WriteWhole(output / FileNameOf(entry), ReadWhole(hex))) {
            std::fprintf(
                stderr, "korvane-firmware-catalogue: %s\n",
                error.empty() ? ("cannot write " + (output / FileNameOf(entry)).string()).c_str() : error.c_str());
            return 1;
        }
        RemoveAssemblerFiles(hex);
        built.emplace_back(entry, bootloader);
        names.insert(FileNameOf(entry));
    }
    for (const fs::directory_entry& file : fs::directory_iterator(output, ec)) {
        const std::string name = file.path().filename().string();
        const bool stale = name.starts_with("korvane-bootloader-") && name.ends_with(".hex") && !names.contains(name);
        if (stale || name.ends_with(".new")) fs::remove(file.path(), ec);
    }
    if (!WriteWhole(output / IndexFileName, IndexText(built))) {
        std::fprintf(stderr, "korvane-firmware-catalogue: cannot write %s\n", (output / IndexFileName).c_str());
        return 1;
    }
    std::printf("%zu bootloaders in %s\n", built.size(), output.c_str());
    return 0;
}
