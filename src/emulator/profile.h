#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vextan::emulator {

/// The modem families, told apart by the first characters of the hardware version.
enum class Family { Band24, Band868, Band920, Unknown };

/// What the modem says about itself: the replies to ATHV, ATVR, ATSH and ATSL.
struct Identity {
    Family family = Family::Band24;
    int series = 1;  ///< 1, 2 or 3 for the 2.4 GHz family; 0 for the others
    std::string hardwareVersion;
    std::string firmwareVersion;
    std::string serialHigh;
    std::string serialLow;
};

/// The identity of a factory-fresh modem of the family and series.
Identity defaultIdentity(Family family, int series = 1);

/// The family and series a hardware-version text stands for, by the same leading
/// codes the configuration program uses; anything else is Family::Unknown.
Identity classify(std::string_view hardwareVersion);

/// "24", "868", "920" or "unknown".
std::string_view familyCode(Family family);

/// What a register holds and how it is read and written.
enum class Kind {
    Setting,   ///< a number of the settings, saved by ATWR; read and written in hex
    Identity,  ///< a fixed text (firmware, hardware version, serial number halves)
    Status,    ///< a number the modem measures (temperature, duty cycle); read only
    Key,       ///< the AES key: written as 32 hex digits, never read back
    Action,    ///< CN and WR: take no parameter
};

/// One register of a family: its name, what it holds, its factory value and the
/// values a write may set.
struct RegisterDef {
    std::string name;  ///< the two letters after "AT"
    Kind kind = Kind::Setting;
    std::uint32_t factory = 0;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::vector<std::uint32_t> allowed;  ///< when not empty, the only values taken
    [[nodiscard]] bool accepts(std::uint32_t value) const;
};

/// The registers of a family (the series decides the channel range), in the order
/// the settings are saved.
std::vector<RegisterDef> registersOf(Family family, int series);

/// Interface data rate register value (0 to 7) to baud rate.
std::uint32_t baudOfIndex(std::uint32_t index);

}  // namespace vextan::emulator
