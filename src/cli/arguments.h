#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/connection.h"
#include "link/result.h"

// The pieces every command of vextan-cli splits its arguments with, so that an option
// is spelt, valued and refused alike whichever command it belongs to.

namespace vextan::cli {

/// One option of the command line: its name ("--port") and, for an option that takes
/// one, its value.
struct Option {
    std::string name;
    std::optional<std::string> value;
};

/// The option at `args[i]`: "--name=value" split, or for a name in `valued` the next
/// argument taken as its value, `i` then moved past it. Fails with "--name needs a
/// value" when a valued option ends the line, and "--name takes no value" when any
/// other carries one.
Result<Option> nextOption(const std::vector<std::string>& args, std::size_t& i,
                          std::span<const std::string_view> valued);

/// Walks a command line: each argument that does not begin with "--" goes to
/// `word`, each option (with its value, see nextOption) to `take`. Both return a
/// Result<void>; the first failure ends the walk and is its result.
template <class Word, class Take>
Result<void> eachArgument(const std::vector<std::string>& args,
                          std::span<const std::string_view> valued, Word word, Take take) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i].starts_with("--")) {
            if (Result<void> taken = word(args[i]); !taken) return taken;
            continue;
        }
        const Result<Option> option = nextOption(args, i, valued);
        if (!option) return fail(option.error());
        if (Result<void> taken = take(*option); !taken) return taken;
    }
    return {};
}

/// A command word and what it stands for.
template <class C>
struct CommandName {
    std::string_view name;
    C command;
};

/// The command that `word` names among `commands`; null for none.
template <class C>
const C* findCommand(std::span<const CommandName<C>> commands, std::string_view word) {
    for (const CommandName<C>& c : commands) {
        if (c.name == word) return &c.command;
    }
    return nullptr;
}

/// Takes the PC line options every command shares, `prefix` followed by "baud",
/// "parity" or "flow" ("--baud", or "--to-baud" for a second port), into `line`:
/// true when `option` is one of them, false for another option; the failure of a bad
/// value.
Result<bool> takeLineOption(const Option& option, PcLine& line, std::string_view prefix = "--");

/// The words of a command line that are no long options, read the same way by every
/// command: "-v" is --verbose, any other word that begins with a dash an unknown
/// option, the first other word the command (one of `commands`, else an unknown
/// command), the words after it its operands.
template <class C>
struct Words {
    std::span<const CommandName<C>> commands;
    std::optional<C> command = std::nullopt;
    std::vector<std::string> operands = {};
    bool verbose = false;

    Result<void> take(const std::string& arg) {
        if (arg == "-v") {
            verbose = true;
        } else if (arg.size() > 1 && arg.front() == '-') {
            return fail("unknown option: " + arg);
        } else if (!command) {
            const C* named = findCommand(commands, arg);
            if (named == nullptr) return fail("unknown command: " + arg);
            command = *named;
        } else {
            operands.push_back(arg);
        }
        return {};
    }
};

/// The first argument that is no option nor an option's value: the command word.
std::optional<std::string> commandWord(const std::vector<std::string>& args,
                                       std::span<const std::string_view> valued);

/// The value of a parity option in upper case ("NONE", "ODD", "EVEN"), or "NAME must
/// be none, odd or even, not VALUE".
Result<std::string> parityValue(std::string_view name, const std::string& value);
/// The value of a flow option in upper case ("NONE", "HARDWARE"), or "NAME must be
/// none or hardware, not VALUE".
Result<std::string> flowValue(std::string_view name, const std::string& value);

}  // namespace vextan::cli
