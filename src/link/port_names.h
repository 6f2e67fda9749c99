#pragma once

#include <string>
#include <string_view>

namespace vextan {

/// Maps what the port list shows or holds to a device path. "COMn" opens the device
/// that the link `comN` in the ports folder points to when that link exists, and
/// /dev/ttyS(n-1) otherwise; a text starting with "/" is a device path and is used
/// as it is. The program never writes to the ports folder.
class PortNames {
public:
    /// `portsDir` is the folder holding the comN links.
    explicit PortNames(std::string portsDir);
    /// The folder $XDG_CONFIG_HOME/vextan/ports, or ~/.config/vextan/ports.
    static PortNames fromEnvironment();

    /// Device path for a port name ("COM1".."COM10", any case) or device path;
    /// empty when the text is neither.
    [[nodiscard]] std::string resolve(std::string_view name) const;
    [[nodiscard]] const std::string& portsDir() const { return m_portsDir; }

private:
    std::string m_portsDir;
};

}  // namespace vextan
