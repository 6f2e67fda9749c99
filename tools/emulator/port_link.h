#pragma once

#include <string>

namespace vextan::emulator::tool {

/// The folder where the configuration program looks for port links: `given` when
/// not empty, else $XDG_CONFIG_HOME/vextan/ports, else ~/.config/vextan/ports.
std::string portsFolder(const std::string& given);

/// A link `name` in a ports folder that points to the emulator's terminal for the
/// length of a run. Removed on destruction, and only while it still points to the
/// terminal, so a link that another run has taken over is left alone.
class PortLink {
public:
    PortLink() = default;
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;
    ~PortLink() { remove(); }

    /// Makes the folder if needed and the link in it. A link of the same name
    /// (left by a run that crashed) is replaced; anything else there is an error.
    bool create(const std::string& folder, const std::string& name, const std::string& target,
                std::string& error);
    void remove();
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_target;
};

}  // namespace vextan::emulator::tool
