#pragma once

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
    bool help = false;
    bool version = false;
};

/// Reads the command line. On a mistake returns nothing and puts the reason in
/// `error`.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);

/// The text of --help.
std::string usage();

}  // namespace vextan::emulator::tool
