#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/connection.h"

// The command line of vextan-cli: PC line settings, then one command.

namespace vextan::cli {

/// `Identify` has no word on the command line: the Python module asks for it.
enum class Command {
    Read,
    Write,
    Restore,
    ForceRs485,
    ForceRs422,
    Discover,
    Verify,
    At,
    Export,
    Plan,
    Apply,
    Identify
};

/// What the operator asked for. The PC settings are the texts that go into the
/// window's PC lists, so that Connect applies its own rules to them.
struct Options {
    PcLine line;
    bool verbose = false;
    Command command = Command::Read;
    bool json = false;                  ///< read: print JSON instead of lines
    std::string file;                   ///< write, verify: the settings file
    bool verify = false;                ///< write: verify the modem against the file afterwards
    int family = 0;                     ///< force-rs485, force-rs422: 24, 868 or 920
    std::vector<std::string> commands;  ///< at: the AT commands, in order
    std::string output;                 ///< export: the file to write (-o); empty: stdout
    /// plan: every --port given, in order (one or more); the others use line.port.
    std::vector<std::string> ports;
    std::optional<std::string> keyFile;  ///< apply: --key-file
};

/// The outcome of parsing: options, a request for the usage text, or an error.
struct Parsed {
    std::optional<Options> options;
    bool help = false;
    bool version = false;     ///< --version: print the version and stop
    bool ports = false;       ///< the `ports` command: list the serial devices, no modem
    std::string error;        ///< set when the arguments are unusable
    std::string command;      ///< with an error: the command it concerns, when known
    std::string helpCommand;  ///< with help: the command word given with --help
};

/// Parses the arguments after the program name. Options may stand before or after
/// the command, as `--name value` or `--name=value`. `ports` takes no operand and
/// none of the modem options; the PC line options are accepted and unused.
Parsed parseArguments(const std::vector<std::string>& args);

/// The usage text of the whole program, every command listed, ending in a newline.
std::string usageText();

}  // namespace vextan::cli
