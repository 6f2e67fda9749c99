/*
 * Turns a port name into a device path: absolute paths pass through, COM1 to COM10 become a link
 * in the ports folder or else a /dev/ttyS node, and other text gives an empty string.
 */
#include "port_names.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "numbers.h"
#include "text.h"

namespace vextan {

PortNames::PortNames(std::string portsDir) : m_portsDir(std::move(portsDir)) {}

PortNames PortNames::fromEnvironment() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return PortNames(base + "/vextan/ports");
}

std::string PortNames::resolve(std::string_view name) const {
    if (!name.empty() && name.front() == '/') return std::string(name);
    if (name.size() < 4 || name.size() > 5) return {};
    if (text::upper(name.substr(0, 3)) != "COM") return {};
    const std::optional<std::uint64_t> number =
        numbers::parse(name.substr(3), numbers::Base::Decimal);
    // "COM01" parses to 1 but is refused for its leading zero, so each port has one number
    // spelling.
    if (!number || *number < 1 || number > 10 || name[3] == '0') return {};

    const std::filesystem::path link =
        std::filesystem::path(m_portsDir) / ("com" + std::to_string(*number));
    std::error_code ec;
    // A dangling link fails exists() but passes is_symlink(), so its path is still returned
    // instead of falling back to a ttyS device.
    if (std::filesystem::is_symlink(link, ec) || std::filesystem::exists(link, ec)) {
        return link.string();
    }
    return "/dev/ttyS" + std::to_string(*number - 1);
}

}  // namespace vextan
