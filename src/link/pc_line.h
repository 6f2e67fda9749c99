#pragma once

#include <string>

namespace vextan {

/// The PC line settings as texts, as the operator types or chooses them in the four
/// PC settings lists; Connect judges them (lineSettings in connection.h).
struct PcLine {
    std::string port = "COM1";  ///< "COM3", "/dev/ttyUSB0"
    std::string baud = "9600";
    std::string parity = "NONE";
    std::string flow = "NONE";

    friend bool operator==(const PcLine&, const PcLine&) = default;
};

}  // namespace vextan
