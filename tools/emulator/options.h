#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "emulator/modem.h"

namespace vextan::emulator::tool {

/// What the command line asks for.
struct Options {
    ModemConfig config;
    std::optional<std::uint32_t> baudIndex;  ///< the modem's data rate register value
    std::optional<Parity> parity;
    std::optional<int> temperature;
    std::optional<std::uint32_t> dutyCycle;
    std::string stateFile;
    std::string transcriptFile;
    std::string link;  ///< "com3" for --link COM3; empty for none
    std::string portsDir;
    /// The air to join (--air): a name or a folder; empty for none.
    std::string air;
    double airLossPercent = 0;
    Micros airDelay = 0;
    bool help = false;
    bool version = false;
};

/// Reads the command line. On a mistake returns nothing and puts the reason in
/// `error`.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);

/// The text of --help.
std::string usage();

/// Exit code of a command line the program cannot run.
inline constexpr int kExitUsage = 2;

/// The command line as the program takes it: the options to run with, or, when the
/// program ends at once, the exit code with the usage or the mistake already printed.
struct CommandLine {
    std::optional<Options> options;
    int exitCode = 0;
};

/// Parses the command line; --help goes to `out` (exit 0), a mistake to `err` with a
/// hint to --help (exit kExitUsage).
CommandLine readCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace vextan::emulator::tool
