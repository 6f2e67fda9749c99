#pragma once

#include <filesystem>
#include <vector>

#include "link/serial_ports.h"

namespace vextan {

/// The serial devices that Qt's serial port information finds (USB adapters, ACM
/// devices, on-board UARTs that exist), each with its by-id name where udev made
/// one. Needs QtCore only, so the command line can use it without a display.
class QtPortEnumerator : public PortEnumerator {
public:
    explicit QtPortEnumerator(std::filesystem::path byIdDir = kSerialByIdDir,
                              std::filesystem::path byPathDir = kSerialByPathDir);
    [[nodiscard]] std::vector<DetectedPort> ports() const override;

private:
    std::filesystem::path m_byIdDir;
    std::filesystem::path m_byPathDir;
};

}  // namespace vextan
