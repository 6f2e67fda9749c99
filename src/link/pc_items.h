#pragma once

#include <string>
#include <vector>

// Items of the four PC communication settings lists, in the order whose indexes
// Connect maps to line settings.

namespace vextan::items {

inline const std::vector<std::string> kPcPorts{"COM1", "COM2", "COM3", "COM4", "COM5",
                                               "COM6", "COM7", "COM8", "COM9", "COM10"};
inline const std::vector<std::string> kPcBaud{"1200",  "2400",  "4800",  "9600",
                                              "19200", "38400", "57600", "115200"};
inline const std::vector<std::string> kPcParity{"NONE", "ODD", "EVEN"};
inline const std::vector<std::string> kPcFlow{"NONE", "HARDWARE"};

}  // namespace vextan::items
