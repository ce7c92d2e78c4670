// The port a run uses, as the operator chose it: a port name ("COM1", or a
// device path) and the rate in decimal text ("19200").
#pragma once

#include <string>

namespace korvane {

struct PortChoice {
    std::string port = "COM1";
    std::string speed = "19200";
};

}  // namespace korvane
