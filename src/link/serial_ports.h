#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The serial devices present on the machine, for the port list and `vextan-cli
// ports`. The enumeration itself sits behind an interface so that the window and
// the command line can be tested without devices.

namespace vextan {

/// One serial device found on the machine.
struct DetectedPort {
    std::string device;        ///< the device node, such as /dev/ttyUSB0
    std::string stableName;    ///< a /dev/serial/by-id link to it, else the device itself
    std::string description;   ///< the adapter's product text; may be empty
    std::string serialNumber;  ///< the adapter's serial number; may be empty
    /// The adapter's USB socket: its /dev/serial/by-path link, which names the socket
    /// and so stays when another adapter is plugged in there; empty when none.
    std::string slot = {};

    bool operator==(const DetectedPort&) const = default;
};

/// Lists the serial devices present now. Each call looks again, so that adapters
/// plugged in or pulled out since the last call show.
class PortEnumerator {
public:
    virtual ~PortEnumerator() = default;
    [[nodiscard]] virtual std::vector<DetectedPort> ports() const = 0;
};

/// The folder where udev keeps links named after the adapter (vendor, product,
/// serial number), which keep their name across USB sockets and reboots.
inline const std::filesystem::path kSerialByIdDir = "/dev/serial/by-id";

/// The name under which `device` is best opened: the first (in name order) link in
/// `byIdDir` that leads to the same device, or `device` itself when none does or the
/// folder is missing.
[[nodiscard]] std::string stableNameOf(const std::string& device,
                                       const std::filesystem::path& byIdDir = kSerialByIdDir);

/// The folder where udev keeps links named after the socket an adapter is plugged
/// into (bus, hub ports, interface).
inline const std::filesystem::path kSerialByPathDir = "/dev/serial/by-path";

/// The slot of `device`: the first link in `byPathDir` that leads to it; empty when
/// none does or the folder is missing.
[[nodiscard]] std::string slotOf(const std::string& device,
                                 const std::filesystem::path& byPathDir = kSerialByPathDir);

/// Where a port is: its device node and its slot.
struct PortPlace {
    std::string device;  ///< empty for a slot with nothing plugged in now
    std::string slot;    ///< empty when the device has none
    bool namedBySlot = false;
};

/// Where the port named `path` is. A link in `byPathDir` is a slot: its device is the
/// one plugged in there now. Any other path is the device, its slot as slotOf finds it.
[[nodiscard]] PortPlace placeOf(const std::string& path,
                                const std::filesystem::path& byPathDir = kSerialByPathDir);

/// Puts ports in the order a person expects: by device path, with the numbers in
/// the names compared as numbers (ttyUSB2 before ttyUSB10).
void sortPorts(std::vector<DetectedPort>& ports);

}  // namespace vextan
