// korvane-image-check FILE.hex DUMP.hex [--eeprom]: does the image a target
// dumped hold exactly what programming FILE.hex should have put there?
#include <cstdio>
#include <exception>
#include <string>

#include "tools/image/hex_image.h"

int main(int argc, char** argv) {
    bool eeprom = false;
    std::string files[2];
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--eeprom")
            eeprom = true;
        else if (n < 2)
            files[n++] = arg;
        else
            n = 3;
    }
    if (n != 2) {
        std::fprintf(stderr, "usage: korvane-image-check FILE.hex DUMP.hex [--eeprom]\n");
        return 2;
    }
    try {
        const auto file = korvane::image::ReadHexImage(files[0]);
        const auto target = korvane::image::ReadHexImage(files[1]);
        const auto differences = korvane::image::CompareProgrammed(file, target, eeprom);
        for (const auto& d : differences) std::printf("%s\n", d.c_str());
        if (!differences.empty()) return 1;
        std::printf("image matches: %zu program words, %zu EEPROM bytes%s, config untouched\n", file.program.size(),
                    eeprom ? file.eeprom.size() : std::size_t{0}, eeprom ? "" : " (EEPROM not written)");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvane-image-check: %s\n", e.what());
        return 2;
    }
}
