// One line of text per exchange, for --log.
#pragma once

#include <string>

#include "tools/target/bootloader.h"

namespace korvane::target {

std::string DescribeExchange(const Exchange& exchange);

}  // namespace korvane::target
