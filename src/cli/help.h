#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The help of vextan-cli: one usage text per command, which `help COMMAND` and
// `COMMAND --help` both print, the overall usage built from the same entries, and
// the short form a usage error takes.

namespace vextan::cli {

/// Every command word, in the order the usage lists them.
std::vector<std::string_view> commandNames();

/// The usage text of one command, ending in a newline; nothing for a word that is
/// no command.
std::optional<std::string> commandUsage(std::string_view command);

/// A usage error as the command line reports it: "vextan-cli: MESSAGE" and a line
/// that points to the help of `command` (to the overall help when it is empty or
/// no command).
std::string usageError(std::string_view message, std::string_view command = {});

/// Runs the help a command line asks for and returns its exit code: `help` (the
/// overall usage), `help COMMAND` and `COMMAND --help` (that command's usage),
/// `--help` (the overall usage). Nothing for a command line that asks for no help.
std::optional<int> runHelpCommand(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err);

}  // namespace vextan::cli
