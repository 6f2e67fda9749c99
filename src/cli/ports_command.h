#pragma once

#include <optional>
#include <ostream>

#include "cli/options.h"
#include "link/serial_ports.h"

// What vextan-cli does without a modem: `ports` and `--version`.

namespace vextan::cli {

/// Prints the serial devices present, one a line: the device, its stable name (its
/// /dev/serial/by-id link, else the device again), the adapter's description and
/// its slot (its /dev/serial/by-path link, else "-"), separated by tabs. With no device, standard
/// output stays empty and standard error says so. Returns the exit code, 0.
int listPorts(const PortEnumerator& enumerator, std::ostream& out, std::ostream& err);

/// Runs what `parsed` asks for when it needs no modem (--version, `ports`) and
/// returns its exit code; nothing when the command line is for a Session.
std::optional<int> runWithoutModem(const Parsed& parsed, const PortEnumerator& enumerator,
                                   std::ostream& out, std::ostream& err);

}  // namespace vextan::cli
