#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"

// The pieces every command of vextan-cli splits its arguments with, so that an option
// is spelt, valued and refused alike whichever command it belongs to.

namespace vextan::cli {

/// The text in upper case (ASCII letters only; the options' values are ASCII words).
std::string upper(std::string text);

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
