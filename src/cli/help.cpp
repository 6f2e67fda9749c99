/*
 * Builds the help texts of the program from one table of commands and answers the command lines
 * that ask for help. entries() makes the table, usageText() lays it out by group through
 * groupUsage() and listing(), and commandUsage() turns one row into a full usage text, except for
 * provision and records, whose texts come from functions of their own. usageError() and
 * runHelpCommand() both take a word for a command when commandUsage() has a text for it. The table
 * is rebuilt whenever it is needed, so no call depends on an earlier one.
 */
#include "cli/help.h"

#include <algorithm>
#include <array>

#include "cli/arguments.h"
#include "cli/options.h"
#include "cli/provision_command.h"
#include "cli/two_port.h"
#include "link/text.h"
#include "registers/tables.h"

namespace vextan::cli {

namespace {

// Used in the lines of usageError(). The usage texts spell the name out in their literals, so a
// new name has to be changed there too.
constexpr std::string_view kProgram = "vextan-cli";
constexpr std::string_view kLineOptions =
    "[--port COMn|DEVICE] [--baud N] [--parity none|odd|even]\n"
    "                  [--flow none|hardware] [--verbose]";
/// The column where the overall usage starts a command's summary.
constexpr std::size_t kSummaryColumn = 36;

// A new group needs a title in groupTitle() and a place in the list in usageText(). Without the
// latter its commands drop out of the overall usage, though commandUsage() still finds them.
enum class Group { OneModem, TwoModems, Station, ThisMachine };

/// One command of the help: how it is written and what it does. `synopsis` follows
/// the PC line options for a command that talks to a modem.
struct Entry {
    // Must view a string literal: commandNames() hands these views out after the table they came
    // from is gone.
    std::string_view name;
    Group group;
    // Decides whether commandUsage() puts kLineOptions before the synopsis and the PC line notes
    // after it. The overall usage does not look at it.
    bool lineOptions;
    // May span lines. hanging() indents the later ones to suit each usage, so a line carries only
    // the extra indent it needs to stand clear of the command word.
    std::string synopsis;
    // Must not be empty, and has no capital or full stop of its own: commandUsage() raises the
    // first letter, joins the lines with spaces and adds the stop.
    std::string summary;      ///< one or more lines, for the overall usage
    std::string detail = {};  ///< more, for the command's own usage
};

// Joins the option texts with '|', so options 24 and 868 give "24|868". The bar goes before an
// option only when something precedes it, so a single family shows none.
std::string familyChoice() {
    std::string choice;
    for (const Family& family : families()) {
        if (!choice.empty()) choice += '|';
        choice += family.option;
    }
    return choice;
}

// Built at run time because the force commands list the families of the register tables. Rows of
// one group stand together, in the order usageText() prints the groups; that is what gives
// commandNames() the order of the usage. A detail text ends in its own newline, since
// commandUsage() appends it as it is.
std::vector<Entry> entries() {
    const std::string family = familyChoice();
    return {
        {"read", Group::OneModem, true, "read [--json]",
         "identify the modem and print its settings",
         "--json prints the settings as a settings file, which write and verify take.\n"},
        {"write", Group::OneModem, true, "write [--verify] FILE",
         "write the settings of a read --json file,\n"
         "then with --verify check the modem holds them"},
        {"verify", Group::OneModem, true, "verify FILE",
         "check that the modem holds the file's settings"},
        {"restore", Group::OneModem, true, "restore", "restore the factory settings"},
        {"export", Group::OneModem, true, "export [-o FILE]",
         "read the modem and print its settings as the\n"
         "canonical settings file, to keep in version control",
         "-o FILE (--output FILE) writes the file instead of standard output. Two exports\n"
         "of one modem are the same bytes. The AES key is never exported.\n"},
        {"plan", Group::OneModem, true, "plan FILE [--port P ...] [--json]",
         "read each modem and print what applying FILE\n"
         "would change; exit 5 when something would",
         "One line per field that would change: present -> new. The AES key shows as\n"
         "\"will be set (cannot be compared)\". Several --port options make a drift\n"
         "report of a fleet; --json prints one object per port, one a line. Nothing is\n"
         "written. Exit 0 when nothing would change on any port, 5 when something\n"
         "would, and a failure code (1, 2, 3) when a port failed.\n"},
        {"apply", Group::OneModem, true, "apply FILE [--key-file FILE]",
         "write only the fields that differ from FILE,\n"
         "save them and read them back, in one session",
         "Nothing to change sends no setting and no ATWR. A file may name its AES key's\n"
         "source, \"ATKY\": \"env:NAME\" or \"file:PATH\"; --key-file FILE takes the\n"
         "place of it. The key is never printed.\n"},
        {"force-rs485", Group::OneModem, true, "force-rs485 --family " + family,
         "force the modem into RS485 mode"},
        {"force-rs422", Group::OneModem, true, "force-rs422 --family " + family,
         "force the modem into RS422 mode"},
        {"discover", Group::OneModem, true, "discover",
         "find the modem's baud rate and parity, read it"},
        {"at", Group::OneModem, true, "at CMD [CMD ...]",
         "send AT commands in one command-mode session\n"
         "and print each reply on a line of its own"},
        {"compare", Group::TwoModems, true, "compare A B",
         "the settings of A and B side by side, each a\n"
         "settings file or port:NAME; exit 1 when the\n"
         "fields that must match differ"},
        {"pair", Group::TwoModems, true,
         "pair --to PORT [--key HEX | --key-file FILE] [--max-loss PERCENT]",
         "make the modem on --to match the one on --port\n"
         "in the fields that must match, write the key to\n"
         "both, verify both and test the link"},
        {"link-test", Group::TwoModems, true,
         "link-test --to PORT [--count N | --duration S] [--size BYTES]\n"
         "          [--rate PER_S] [--max-loss PERCENT] [--json]",
         "send numbered frames both ways over the air",
         "--max-loss is the loss in percent the test allows (default 0). An interrupted\n"
         "test prints its report so far and never counts as passed.\n"},
        {"provision", Group::Station, false, "provision --template FILE --port P [--port P2 ...]",
         "provision one modem on each port at once:\n"
         "write, verify and record each unit"},
        {"records", Group::Station, false, "records [--since DATE] [--format csv|json|jsonl]",
         "print the station's record"},
        {"ports", Group::ThisMachine, false, "ports", "list the serial devices present, no modem"},
        {"doctor", Group::ThisMachine, false, "doctor [--json]",
         "check what keeps the serial ports from working\n"
         "here, and say what to do"},
        {"help", Group::ThisMachine, false, "help [COMMAND]",
         "this text, or the usage of one command"},
    };
}

// The switch has no default, so a compiler that checks enum switches can point out a group without
// a title. The empty result after it serves a value outside the enumerators.
std::string_view groupTitle(Group group) {
    switch (group) {
        case Group::OneModem:
            return "one modem:\n";
        case Group::TwoModems:
            return "two modems (--to-baud, --to-parity, --to-flow set the second port's PC line,\n"
                   "by default as the first's):\n";
        case Group::Station:
            return "a provisioning station:\n";
        case Group::ThisMachine:
            return "this machine:\n";
    }
    return {};
}

/// The text with every line but the first indented to `column`.
std::string hanging(const std::string& text, std::size_t column) {
    // The indent follows a newline even at the very end of the text, so callers pass texts without
    // a final newline and add it afterwards.
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') out += std::string(column, ' ');
    }
    return out;
}

/// The entry's lines in the overall usage: the synopsis, and its summary beside it
/// or, when the synopsis is too long, below it.
std::string listing(const Entry& entry) {
    std::string synopsis = "  " + hanging(entry.synopsis, 2);
    // Only the last line of the synopsis shares its row with the summary. For a single line
    // rfind() gives npos, and npos + 1 wraps to 0, the start of the text.
    const std::size_t lastLine = synopsis.rfind('\n') + 1;
    // The + 1 keeps at least one space before the summary. "plan FILE [--port P ...] [--json]" is
    // 33 characters, 35 with the indent, and 36 is not above 36, so its summary still fits beside
    // it; one character more would move it below.
    if (synopsis.size() - lastLine + 1 > kSummaryColumn) {
        synopsis += "\n" + std::string(kSummaryColumn, ' ');
    } else {
        synopsis.resize(lastLine + kSummaryColumn, ' ');
    }
    return synopsis + hanging(entry.summary, kSummaryColumn) + "\n";
}

const std::string kExitCodes =
    "exit codes: 0 success, 1 the modem did not answer or refused, or differs\n"
    "            from the file (verify),\n"
    "            2 bad usage or a bad file, 3 the port could not be opened or was lost,\n"
    "            4 doctor found something to fix, 5 plan: changes pending,\n"
    "            130 interrupted (SIGINT), 143 terminated (SIGTERM)\n";

std::string groupUsage(Group group) {
    std::string out(groupTitle(group));
    for (const Entry& entry : entries()) {
        if (entry.group == group) out += listing(entry);
    }
    return out;
}

}  // namespace

std::string usageText() {
    std::string out = "usage: vextan-cli " + std::string(kLineOptions) +
                      " COMMAND [ARGS]\n"
                      "       vextan-cli help [COMMAND]\n"
                      "\n"
                      "PC line settings default to COM1, 9600 baud, no parity, no flow control.\n"
                      "\n";
    // Written out because an enum cannot be walked. The order here is the order of the sections.
    for (const Group group :
         {Group::OneModem, Group::TwoModems, Group::Station, Group::ThisMachine}) {
        out += groupUsage(group) + "\n";
    }
    return out +
           "--verbose writes the communication window to standard error.\n"
           "--version prints the version. COMMAND --help prints the usage of one command.\n" +
           kExitCodes;
}

std::vector<std::string_view> commandNames() {
    std::vector<std::string_view> names;
    for (const Entry& entry : entries()) names.push_back(entry.name);
    return names;
}

std::optional<std::string> commandUsage(std::string_view command) {
    // These two have options that their table row leaves out, so the full text comes from the
    // module that parses them. Their rows serve the overall usage and commandNames().
    if (command == "provision") return provisionUsage();
    if (command == "records") return recordsUsage();
    const std::vector<Entry> all = entries();
    const auto entry =
        std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.name == command; });
    if (entry == all.end()) return std::nullopt;
    std::string out = "usage: vextan-cli ";
    if (entry->lineOptions) out += std::string(kLineOptions) + "\n                  ";
    // 18 is the width of "usage: vextan-cli ", so later synopsis lines stand under the first one,
    // with or without the line options before it.
    out += hanging(entry->synopsis, 18) + "\n\n";
    std::string summary = entry->summary;
    std::replace(summary.begin(), summary.end(), '\n', ' ');
    // Turns "identify the modem and print its settings" into "Identify the modem and print its
    // settings", to which the next step adds the full stop.
    summary.front() = text::upper(summary.front());
    out += summary + ".\n";
    if (!entry->detail.empty()) out += entry->detail;
    if (entry->lineOptions) {
        out += "\nPC line settings default to COM1, 9600 baud, no parity, no flow control.\n";
        if (entry->group == Group::TwoModems) {
            out +=
                "--to-baud, --to-parity, --to-flow set the second port's PC line, by default\n"
                "as the first's.\n";
        }
        out += "--verbose writes the communication window to standard error.\n";
    }
    return out;
}

std::string usageError(std::string_view message, std::string_view command) {
    std::string out = std::string(kProgram) + ": " + std::string(message) + "\n";
    // The usage text is built here only to learn whether the word is a command. Without this test
    // the hint could name a help page that does not exist.
    if (!command.empty() && commandUsage(command)) {
        return out + "Try '" + std::string(kProgram) + " " + std::string(command) +
               " --help' for its usage.\n";
    }
    return out + "Try '" + std::string(kProgram) + " --help' for the usage.\n";
}

// Looks at the arguments before any command parser does, so help is given even when the rest of
// the line is unusable. Usage asked for goes to `out` with code 0, a wrong use of help itself to
// `err` with code 2, and a line without help yields nothing so that the caller goes on.
std::optional<int> runHelpCommand(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err) {
    // Every option of every command that takes a value, so that a value is never
    // taken for the command word.
    static constexpr std::array<std::string_view, 23> kValued{
        "--port",     "--baud",      "--parity",  "--flow",     "--family",   "--to",
        "--to-baud",  "--to-parity", "--to-flow", "--key",      "--key-file", "--count",
        "--duration", "--size",      "--rate",    "--max-loss", "--template", "--units",
        "--record",   "--serial",    "--since",   "--format",   "--output"};
    const std::optional<std::string> word = commandWord(args, kValued);
    const bool helpOption = std::any_of(
        args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
    // A missing word also counts as different from "help", so a bare --help comes through here.
    if (word != "help") {
        if (!helpOption) return std::nullopt;
        // COMMAND --help: that command's usage; --help alone or with a word that is no
        // command: the whole usage.
        out << (word ? commandUsage(*word) : std::nullopt).value_or(usageText());
        return 0;
    }
    // Collects what follows the first "help". A second "help" is then an operand, so "help help"
    // prints the usage of help; words and options before the first are passed over.
    std::vector<std::string> words;
    bool seenHelp = false;
    for (const std::string& arg : args) {
        if (!seenHelp && arg == "help") {
            seenHelp = true;
        } else if (seenHelp && arg != "--help" && arg != "-h") {
            words.push_back(arg);
        }
    }
    if (words.empty()) {
        // The dereference relies on the "help" row of the table. "help --help" asks about help
        // itself, plain "help" about the whole program.
        out << (helpOption ? *commandUsage("help") : usageText());
        return 0;
    }
    if (words.size() > 1) {
        err << usageError("help takes one command, not " + std::to_string(words.size()), "help");
        return 2;
    }
    const std::optional<std::string> usage = commandUsage(words.front());
    if (!usage) {
        err << usageError("help: unknown command: " + words.front());
        return 2;
    }
    out << *usage;
    return 0;
}

}  // namespace vextan::cli
