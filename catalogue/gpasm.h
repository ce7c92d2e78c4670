// Assembling the bootloader for one chip, supply, crystal and rate with gpasm.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"

namespace korvane::catalogue {

struct Assembly {
    bool assembled = false;  // gpasm ended with status 0 and wrote the HEX file
    std::string messages;    // what gpasm printed, or why it could not be run
};

// Runs "gpasm -q -n -p <processor> -I <source folder> -I <firmwareFolder>
// -D XTAL=.. -D BAUD=.. -D SUPPLY_MV=.. -o <workFolder>/<file name> <source>" and
// waits for it: a family's source in a folder of its own takes the includes
// every family shares (the protocol's bytes) from firmwareFolder. gpasm's
// listing and symbol files land in workFolder beside the HEX file.
Assembly AssembleBootloader(const std::string& gpasm, const std::string& firmwareFolder, const std::string& source,
                            const Entry& entry, const std::string& workFolder);

// The HEX file AssembleBootloader writes for entry.
std::string AssembledHexPath(const Entry& entry, const std::string& workFolder);

}  // namespace korvane::catalogue
