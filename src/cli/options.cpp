/*
 * Turns the arguments of a one-modem command, or of ports, into a Parsed that holds options, a
 * special request or an error. Help and version are looked for first; then one walk over the
 * arguments sends plain words to one lambda and options to another, which only collect. Since
 * options may stand before the command, the checks of which option belongs to which command wait
 * until the walk is over. The first check that fails decides the message.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "cli/arguments.h"
#include "cli/two_port.h"
#include "registers/tables.h"

namespace vextan::cli {

namespace {

// Read in both directions: from the typed word to the command during the walk, and from the
// command back to its word for error messages. Identify has no row, so it cannot be typed.
constexpr std::array<CommandName<Command>, 11> kCommands{{{"read", Command::Read},
                                                          {"write", Command::Write},
                                                          {"restore", Command::Restore},
                                                          {"force-rs485", Command::ForceRs485},
                                                          {"force-rs422", Command::ForceRs422},
                                                          {"discover", Command::Discover},
                                                          {"verify", Command::Verify},
                                                          {"at", Command::At},
                                                          {"export", Command::Export},
                                                          {"plan", Command::Plan},
                                                          {"apply", Command::Apply}}};

/// Options that take a value.
constexpr std::array<std::string_view, 7> kValued{"--port",   "--baud",   "--parity",  "--flow",
                                                  "--family", "--output", "--key-file"};

// Leaves `options` empty, which together with the error text marks the arguments as unusable.
Parsed failure(std::string message) {
    Parsed parsed;
    parsed.error = std::move(message);
    return parsed;
}

}  // namespace

Parsed parseArguments(const std::vector<std::string>& args) {
    Options options;
    bool familyGiven = false;
    std::string familyText;

    // Found anywhere, --help wins over --version and over mistakes elsewhere in the line. The
    // program's main answers help before it calls this function, so this serves callers that come
    // here directly.
    if (std::find_if(args.begin(), args.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        }) != args.end()) {
        Parsed parsed;
        parsed.help = true;
        parsed.helpCommand = commandWord(args, kValued).value_or("");
        return parsed;
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        Parsed parsed;
        parsed.version = true;
        return parsed;
    }
    bool ports = false;

    Words<Command> words{kCommands};
    bool outputNext = false;
    bool outputGiven = false;
    // The order of the tests matters. A pending -o takes the next word first, so "export -o ports"
    // writes to a file named ports; only then may the word be -o, the ports command, or something
    // for `words`.
    const auto word = [&](const std::string& arg) -> Result<void> {
        // "-o FILE", export's short form of --output.
        if (outputNext) {
            outputNext = false;
            options.output = arg;
            return {};
        }
        if (arg == "-o") {
            outputNext = true;
            outputGiven = true;
            return {};
        }
        // Kept out of kCommands because ports is no Command. Once a command has been taken,
        // "ports" is an ordinary word again, such as a file name.
        if (!words.command && !ports && arg == "ports") {
            ports = true;
            return {};
        }
        // After "ports" every word is an operand, which ports refuses.
        if (ports && !arg.starts_with("-")) {
            words.operands.push_back(arg);
            return {};
        }
        return words.take(arg);
    };
    const auto take = [&](const Option& option) -> Result<void> {
        const std::string& name = option.name;
        const std::string value = option.value.value_or("");
        // Has three outcomes: an error for a line option with a bad value, true when the option
        // was taken, and false when it is not a PC line option and the names below are tried.
        const Result<bool> line = takeLineOption(option, options.line);
        if (!line) return fail(line.error());
        if (*line || (name == "--" && !option.value)) {
            // Taken, or a lone "--", which is passed over.
        } else if (name == "--port") {
            if (value.empty()) return fail("--port needs a value");
            // With "--port A --port B" the line keeps B, the last one, while the list keeps A and
            // B in order for plan.
            options.line.port = value;
            options.ports.push_back(value);
        } else if (name == "--output") {
            // Recorded apart from the text, so that an empty "--output=" is told from no option at
            // all and gets its own message later.
            outputGiven = true;
            options.output = value;
        } else if (name == "--key-file") {
            if (value.empty()) return fail("--key-file needs a value");
            options.keyFile = value;
        } else if (name == "--family") {
            // The text is compared with the families only once a force command is known to want
            // it.
            familyGiven = true;
            familyText = value;
        } else if (name == "--verbose") {
            options.verbose = true;
        } else if (name == "--json") {
            options.json = true;
        } else if (name == "--verify") {
            options.verify = true;
        } else {
            return fail("unknown option: " + name);
        }
        return {};
    };
    if (const Result<void> walked = eachArgument(args, kValued, word, take); !walked) {
        return failure(walked.error());
    }
    // The walk ended while -o still waited for its file name.
    if (outputNext) return failure("-o needs a value");
    const std::optional<Command> command = words.command;
    const std::vector<std::string>& operands = words.operands;
    options.verbose = options.verbose || words.verbose;

    // Handled before the test for a missing command, since ports leaves `words.command` empty. The
    // local `failure` hides the function of that name and adds the command the error concerns.
    if (ports) {
        const auto failure = [](std::string message) {
            Parsed parsed = cli::failure(std::move(message));
            parsed.command = "ports";
            return parsed;
        };
        if (!operands.empty()) return failure("unexpected argument: " + operands.front());
        if (options.json) return failure("--json belongs to read");
        if (options.verify) return failure("--verify belongs to write");
        if (familyGiven) return failure("--family belongs to force-rs485 and force-rs422");
        Parsed parsed;
        parsed.ports = true;
        return parsed;
    }
    // Still the function of the outer namespace: no command is known, so the error names none.
    if (!command) return failure("no command given");
    options.command = *command;
    // Found for certain as long as the command came from kCommands, and dereferenced on that
    // ground below.
    const auto commandName = std::find_if(kCommands.begin(), kCommands.end(),
                                          [&](const auto& c) { return c.command == *command; });
    const auto failure = [&](std::string message) {
        Parsed parsed = cli::failure(std::move(message));
        parsed.command = std::string(commandName->name);
        return parsed;
    };
    const bool force = *command == Command::ForceRs485 || *command == Command::ForceRs422;

    if (options.json && *command != Command::Read && *command != Command::Plan) {
        return failure("--json belongs to read and plan");
    }
    if (outputGiven && *command != Command::Export) return failure("-o belongs to export");
    if (outputGiven && options.output.empty()) return failure("-o needs a file name");
    if (options.keyFile && *command != Command::Apply)
        return failure("--key-file belongs to apply");
    if (options.ports.size() > 1 && *command != Command::Plan) {
        return failure("only plan takes more than one --port");
    }
    // Lets plan walk the list without a special case: with no --port it holds the one port of the
    // line.
    if (options.ports.empty()) options.ports.push_back(options.line.port);
    if (options.verify && *command != Command::Write) return failure("--verify belongs to write");
    if (familyGiven && !force) return failure("--family belongs to force-rs485 and force-rs422");
    if (force) {
        if (!familyGiven) return failure("--family " + familyCodes() + " is needed");
        const std::span<const Family> all = families();
        const auto named = std::find_if(all.begin(), all.end(),
                                        [&](const Family& f) { return f.option == familyText; });
        if (named == all.end()) {
            return failure("--family must be " + familyCodes() + ", not " + familyText);
        }
        // The option text typed by the operator is exchanged for the numeric code of the same row.
        options.family = named->code;
    }
    // Operands by command: exactly one file for these four, one or more AT commands for at, and
    // none for the others, so "read x" is refused as an unexpected argument.
    if (*command == Command::Write || *command == Command::Verify || *command == Command::Plan ||
        *command == Command::Apply) {
        if (operands.size() != 1) {
            return failure(std::string(commandName->name) + " needs one settings file");
        }
        options.file = operands.front();
    } else if (*command == Command::At) {
        if (operands.empty()) return failure("at needs one or more AT commands");
        options.commands = operands;
    } else if (!operands.empty()) {
        return failure("unexpected argument: " + operands.front());
    }

    Parsed parsed;
    parsed.options = options;
    return parsed;
}

}  // namespace vextan::cli
