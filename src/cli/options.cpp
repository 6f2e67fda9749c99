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

constexpr std::array<CommandName<Command>, 8> kCommands{{{"read", Command::Read},
                                                         {"write", Command::Write},
                                                         {"restore", Command::Restore},
                                                         {"force-rs485", Command::ForceRs485},
                                                         {"force-rs422", Command::ForceRs422},
                                                         {"discover", Command::Discover},
                                                         {"verify", Command::Verify},
                                                         {"at", Command::At}}};

/// Options that take a value.
constexpr std::array<std::string_view, 5> kValued{"--port", "--baud", "--parity", "--flow",
                                                  "--family"};

/// A command of the usage text that takes --family, its values from the families.
std::string forceUsage(std::string_view name, std::string_view what) {
    std::string command = std::string(name) + " --family ";
    for (const Family& family : families()) {
        if (family.code != families().front().code) command += '|';
        command += family.option;
    }
    command.resize(std::max<std::size_t>(command.size() + 1, 34), ' ');
    return "  " + command + std::string(what) + "\n";
}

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

    if (std::find_if(args.begin(), args.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        }) != args.end()) {
        Parsed parsed;
        parsed.help = true;
        return parsed;
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        Parsed parsed;
        parsed.version = true;
        return parsed;
    }
    bool ports = false;

    Words<Command> words{kCommands};
    const auto word = [&](const std::string& arg) -> Result<void> {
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
        const Result<bool> line = takeLineOption(option, options.line);
        if (!line) return fail(line.error());
        if (*line || (name == "--" && !option.value)) {
            // Taken, or a lone "--", which is passed over.
        } else if (name == "--port") {
            if (value.empty()) return fail("--port needs a value");
            options.line.port = value;
        } else if (name == "--family") {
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
    const std::optional<Command> command = words.command;
    const std::vector<std::string>& operands = words.operands;
    options.verbose = options.verbose || words.verbose;

    if (ports) {
        if (!operands.empty()) return failure("unexpected argument: " + operands.front());
        if (options.json) return failure("--json belongs to read");
        if (options.verify) return failure("--verify belongs to write");
        if (familyGiven) return failure("--family belongs to force-rs485 and force-rs422");
        Parsed parsed;
        parsed.ports = true;
        return parsed;
    }
    if (!command) return failure("no command given");
    options.command = *command;
    const bool force = *command == Command::ForceRs485 || *command == Command::ForceRs422;

    if (options.json && *command != Command::Read) return failure("--json belongs to read");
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
        options.family = named->code;
    }
    if (*command == Command::Write || *command == Command::Verify) {
        if (operands.size() != 1) {
            return failure(std::string(*command == Command::Write ? "write" : "verify") +
                           " needs one settings file");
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

std::string usageText() {
    return std::string(
               "usage: vextan-cli [--port COMn|DEVICE] [--baud N] [--parity none|odd|even]\n"
               "                  [--flow none|hardware] [--verbose] COMMAND\n"
               "\n"
               "PC line settings default to COM1, 9600 baud, no parity, no flow control.\n"
               "\n"
               "commands:\n"
               "  read [--json]                     identify the modem and print its settings\n"
               "  write [--verify] FILE             write the settings of a read --json file,\n"
               "                                    then with --verify check the modem holds them\n"
               "  verify FILE                       check that the modem holds the file's "
               "settings\n"
               "  restore                           restore the factory settings\n") +
           forceUsage("force-rs485", "force the modem into RS485 mode") +
           forceUsage("force-rs422", "force the modem into RS422 mode") +
           "  discover                          find the modem's baud rate and parity, read it\n"
           "  at CMD [CMD ...]                  send AT commands in one command-mode session\n"
           "                                    and print each reply on a line of its own\n"
           "  ports                             list the serial devices present, no modem\n"
           "\n" +
           twoPortUsageText() +
           "\n"
           "--verbose writes the communication window to standard error.\n"
           "--version prints the version.\n"
           "exit codes: 0 success, 1 the modem did not answer or refused, or differs\n"
           "            from the file (verify),\n"
           "            2 bad usage or a bad file, 3 the port could not be opened or was lost,\n"
           "            130 interrupted (SIGINT), 143 terminated (SIGTERM)\n";
}

}  // namespace vextan::cli
