#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/session.h"
#include "link/event_pump.h"
#include "link/port_names.h"
#include "link/serial_port.h"

// The commands of vextan-cli that work with two modems: compare, pair and
// link-test. Each port has its own PC line settings; both run over one event pump.

namespace vextan::cli {

enum class TwoPortCommand { Compare, Pair, LinkTest };

struct TwoPortOptions {
    TwoPortCommand command = TwoPortCommand::Compare;
    /// The first port (--port, --baud, --parity, --flow) and the second (--to,
    /// --to-baud, --to-parity, --to-flow, each defaulting to the first's setting).
    PcLine first;
    PcLine second;
    /// compare: each a settings file or "port:NAME".
    std::string operandA;
    std::string operandB;
    /// pair: the AES key (--key) or the file that holds it (--key-file).
    std::optional<std::string> key;
    std::optional<std::string> keyFile;
    /// link-test: frames each way (0: --duration decides), seconds, bytes a frame,
    /// frames a second, the loss allowed in percent.
    std::uint64_t count = 0;
    double duration = 0;
    std::size_t size = 32;
    double rate = 10;
    double maxLoss = 0;
    bool json = false;
    bool verbose = false;
};

struct TwoPortParsed {
    std::optional<TwoPortOptions> options;
    std::string error;
    /// --help (or -h) was given for this command: its usage is printed, nothing run.
    std::optional<TwoPortCommand> helpFor;
};

/// Whether the command of `args` is one of the two-port commands.
bool isTwoPortCommand(const std::vector<std::string>& args);

/// Parses the arguments of a two-port command (without the program name).
TwoPortParsed parseTwoPortArguments(const std::vector<std::string>& args);

/// What a two-port run gets from its surroundings.
struct TwoPortConsole {
    /// Standard error is a terminal: the link test shows its counts there, live.
    bool errIsTerminal = false;
    /// As Console::hookInterrupt.
    std::function<void(std::function<void(int)>)> hookInterrupt;
    /// Microseconds on a steady clock; both ports are read on it.
    std::function<std::uint64_t()> clock;
};

/// Runs a parsed two-port command over the ports `a` (the first) and `b` (the
/// second) and one pump, whose tick `hookTick` connects. Returns the exit code.
int runTwoPortCommand(const TwoPortOptions& options, SerialPort& a, SerialPort& b, EventPump& pump,
                      const PortNames& names, const TickHook& hookTick, std::ostream& out,
                      std::ostream& err, const TwoPortConsole& console);

/// The whole command line of a two-port command: parses, prints the usage on a
/// mistake (exit 2), and runs. Returns the exit code.
int runTwoPortCommandLine(const std::vector<std::string>& args, SerialPort& a, SerialPort& b,
                          EventPump& pump, const PortNames& names, const TickHook& hookTick,
                          std::ostream& out, std::ostream& err, const TwoPortConsole& console);

}  // namespace vextan::cli
