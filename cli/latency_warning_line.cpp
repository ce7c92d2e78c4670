#include "cli/latency_warning_line.h"

#include <string>

#include "cli/console.h"
#include "common/shown_text.h"
#include "production/adapter_latency_warning.h"

namespace korvane::cli {

std::unique_ptr<SerialPort> WithAdapterLatencyWarning(std::unique_ptr<SerialPort> port, const PortLookup& lookup,
                                                      std::FILE* err) {
    return production::WithAdapterLatencyWarning(std::move(port), lookup, [err](const std::string& warning) {
        Print(err, "%s\n", ShownEscaped(warning).c_str());
    });
}

}  // namespace korvane::cli
