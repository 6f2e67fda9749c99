#include "cli/ports_command.h"

#include "cli/console_window.h"
#include "vextan/version.h"

namespace vextan::cli {

int listPorts(const PortEnumerator& enumerator, std::ostream& out, std::ostream& err) {
    const std::vector<DetectedPort> ports = enumerator.ports();
    if (ports.empty()) {
        err << "vextan-cli: no serial devices found" << std::endl;
        return 0;
    }
    for (const DetectedPort& port : ports) {
        // A TAB separates the columns and a newline the devices: names are escaped so
        // that neither they nor an ESC from a device's name reach the terminal raw.
        out << consoleTextUtf8(port.device) << '\t' << consoleTextUtf8(port.stableName) << '\t'
            << consoleTextUtf8(port.description) << '\t'
            << (port.slot.empty() ? std::string("-") : consoleTextUtf8(port.slot)) << '\n';
    }
    out.flush();
    return 0;
}

std::optional<int> runWithoutModem(const Parsed& parsed, const PortEnumerator& enumerator,
                                   std::ostream& out, std::ostream& err) {
    if (parsed.version) {
        out << "vextan-cli " << kVersion << std::endl;
        return 0;
    }
    if (parsed.ports) return listPorts(enumerator, out, err);
    return std::nullopt;
}

}  // namespace vextan::cli
