#pragma once

#include <filesystem>
#include <vector>

#include "link/serial_ports.h"

namespace vextan {

/// The serial devices the kernel lists in /sys/class/tty that a driver backs (USB
/// adapters, ACM devices, on-board UARTs that exist), each with its by-id name
/// where udev made one and its USB product text and serial number where it has
/// them. Without Qt, for the command line and the Python module.
class SysfsPortEnumerator : public PortEnumerator {
public:
    explicit SysfsPortEnumerator(std::filesystem::path ttyClassDir = "/sys/class/tty",
                                 std::filesystem::path devDir = "/dev",
                                 std::filesystem::path byIdDir = kSerialByIdDir,
                                 std::filesystem::path byPathDir = kSerialByPathDir);
    [[nodiscard]] std::vector<DetectedPort> ports() const override;

private:
    std::filesystem::path m_ttyClassDir;
    std::filesystem::path m_devDir;
    std::filesystem::path m_byIdDir;
    std::filesystem::path m_byPathDir;
};

}  // namespace vextan
