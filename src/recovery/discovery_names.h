#pragma once

#include <array>
#include <string_view>

namespace vextan {

/// The baud rates as the discovery log lines name them, indexed like the PC baud-rate
/// items of link/pc_items.h ("115200" is logged as "115.2k").
inline constexpr std::array<std::string_view, 8> DiscoveryBaudNames{
    "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115.2k"};

/// The parities as the discovery log lines name them, indexed like the PC parity items
/// of link/pc_items.h ("NONE", "ODD", "EVEN").
inline constexpr std::array<std::string_view, 3> DiscoveryParityNames{"No", "Odd", "Even"};

}  // namespace vextan
