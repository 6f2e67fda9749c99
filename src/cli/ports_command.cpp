#include "cli/ports_command.h"

#include "vextan/version.h"

namespace vextan::cli {

int listPorts(const PortEnumerator& enumerator, std::ostream& out, std::ostream& err) {
    const std::vector<DetectedPort> ports = enumerator.ports();
    if (ports.empty()) {
        err << "vextan-cli: no serial devices found" << std::endl;
        return 0;
    }
    for (const DetectedPort& port : ports) {
        out << port.device << '\t' << port.stableName << '\t' << port.description << '\n';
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
