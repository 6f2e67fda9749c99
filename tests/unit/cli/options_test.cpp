/*
 * Tests parseArguments, which turns an argument list into a Parsed that carries options, an error
 * text, or one of the help, ports and version flags. Two tables drive most of the checks: accepted
 * lines are compared with an expected Options field by field, and refused lines with the exact
 * error text. The plain tests below them cover the lists and file names that the first table does
 * not compare, and which flag wins when several stand on one line. No port is opened, since the
 * tests look at the parsed result or the usage text.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "by_name.h"

namespace vextan::cli {
namespace {

using vextan::test::ByName;

// One accepted command line and the options it must give. GoogleTest finds PrintTo through the
// argument's type and prints the case's name in place of its raw bytes.
struct Good {
    const char* name;
    std::vector<std::string> args;
    Options expected;
    friend void PrintTo(const Good& g, std::ostream* os) { *os << g.name; }
};

// Starts from the default Options, so a case sets only what its arguments change and the fields it
// leaves alone are checked against their defaults.
Options with(Command command) {
    Options o;
    o.command = command;
    return o;
}

std::vector<Good> goodCases() {
    std::vector<Good> cases;
    cases.push_back({"defaults", {"read"}, with(Command::Read)});
    {
        // Mixes both spellings, "--parity even" and "--baud=19200", and puts options on both sides
        // of the command word. The expected values show what is normalised: "even" becomes "EVEN"
        // and "Hardware" becomes "HARDWARE", while the baud rate stays text.
        Options o = with(Command::Read);
        o.json = true;
        o.line.port = "/dev/ttyUSB0";
        o.line.baud = "19200";
        o.line.parity = "EVEN";
        o.line.flow = "HARDWARE";
        o.verbose = true;
        cases.push_back({"every_option",
                         {"--port", "/dev/ttyUSB0", "--baud=19200", "--parity", "even",
                          "--flow=Hardware", "--verbose", "read", "--json"},
                         o});
    }
    {
        Options o = with(Command::Write);
        o.file = "modem.json";
        o.line.port = "COM3";
        cases.push_back({"write_file_then_option", {"write", "modem.json", "--port", "COM3"}, o});
    }
    {
        // The family is held as a number, so the argument "920" must arrive as 920.
        Options o = with(Command::ForceRs485);
        o.family = 920;
        cases.push_back({"force_rs485_920", {"force-rs485", "--family", "920"}, o});
    }
    {
        Options o = with(Command::ForceRs422);
        o.family = 24;
        o.verbose = true;
        cases.push_back({"force_rs422_24_short_verbose", {"-v", "force-rs422", "--family=24"}, o});
    }
    {
        // --verify takes no value, so the word after it must be taken as the settings file.
        Options o = with(Command::Write);
        o.file = "modem.json";
        o.verify = true;
        cases.push_back({"write_verify", {"write", "--verify", "modem.json"}, o});
    }
    {
        Options o = with(Command::Verify);
        o.file = "modem.json";
        o.line.port = "/dev/ttyUSB1";
        cases.push_back({"verify_file", {"--port", "/dev/ttyUSB1", "verify", "modem.json"}, o});
    }
    cases.push_back({"restore", {"restore"}, with(Command::Restore)});
    cases.push_back({"discover", {"discover"}, with(Command::Discover)});
    return cases;
}

class GoodArguments : public ::testing::TestWithParam<Good> {};

TEST_P(GoodArguments, ParseToTheirOptions) {
    const Good& g = GetParam();
    const Parsed parsed = parseArguments(g.args);
    // Stops the test before the dereference below and shows the parser's reason when a good line
    // is refused.
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_EQ(o.command, g.expected.command);
    EXPECT_EQ(o.line.port, g.expected.line.port);
    EXPECT_EQ(o.line.baud, g.expected.line.baud);
    EXPECT_EQ(o.line.parity, g.expected.line.parity);
    EXPECT_EQ(o.line.flow, g.expected.line.flow);
    EXPECT_EQ(o.verbose, g.expected.verbose);
    EXPECT_EQ(o.json, g.expected.json);
    EXPECT_EQ(o.file, g.expected.file);
    // Only the fields compared in this test are covered by the table. A field added to Options
    // needs its own line here, or a wrong value in it passes unnoticed.
    EXPECT_EQ(o.family, g.expected.family);
    EXPECT_EQ(o.verify, g.expected.verify);
}

// ValuesIn copies the cases out of the temporary vector, so the references that GetParam returns
// stay valid while the tests run.
INSTANTIATE_TEST_SUITE_P(Cli, GoodArguments, ::testing::ValuesIn(goodCases()), ByName{});

// One refused command line with the whole message it must give; rewording a message in the parser
// means changing it here too.
struct Bad {
    const char* name;
    std::vector<std::string> args;
    const char* error;
    friend void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }
};

class BadArguments : public ::testing::TestWithParam<Bad> {};

TEST_P(BadArguments, AreRefusedWithAReason) {
    const Bad& b = GetParam();
    const Parsed parsed = parseArguments(b.args);
    EXPECT_FALSE(parsed.options.has_value());
    // A refused line must give its reason and not pass as a request for help.
    EXPECT_FALSE(parsed.help);
    EXPECT_EQ(parsed.error, b.error);
}

// An empty value counts as a missing one, so "--port=" and a closing "--port" give the same
// message. An option that belongs to another command is refused and not ignored, also when it
// stands before the command word: in "--family 24 ports" the option is judged against a command
// that comes later. A word that names a command is a plain operand once a command is set, as in
// "read ports".
INSTANTIATE_TEST_SUITE_P(
    Cli, BadArguments,
    ::testing::Values(
        Bad{"nothing", {}, "no command given"},
        Bad{"unknown_command", {"erase"}, "unknown command: erase"},
        Bad{"unknown_option", {"--speed", "read"}, "unknown option: --speed"},
        Bad{"unknown_short_option", {"-x", "read"}, "unknown option: -x"},
        Bad{"missing_value", {"read", "--port"}, "--port needs a value"},
        Bad{"empty_port", {"--port=", "read"}, "--port needs a value"},
        Bad{"bad_parity",
            {"--parity", "mark", "read"},
            "--parity must be none, odd or even, not mark"},
        Bad{"bad_flow", {"--flow", "xon", "read"}, "--flow must be none or hardware, not xon"},
        Bad{"json_on_write", {"write", "f.json", "--json"}, "--json belongs to read and plan"},
        Bad{"flag_with_value", {"read", "--json=yes"}, "--json takes no value"},
        Bad{"write_without_file", {"write"}, "write needs one settings file"},
        Bad{"write_two_files", {"write", "a", "b"}, "write needs one settings file"},
        Bad{"verify_without_file", {"verify"}, "verify needs one settings file"},
        Bad{"verify_flag_on_verify", {"verify", "--verify", "f.json"}, "--verify belongs to write"},
        Bad{"verify_flag_on_read", {"read", "--verify"}, "--verify belongs to write"},
        Bad{"verify_flag_with_value",
            {"write", "--verify=yes", "f.json"},
            "--verify takes no value"},
        Bad{"read_with_operand", {"read", "extra"}, "unexpected argument: extra"},
        Bad{"force_without_family", {"force-rs485"}, "--family 24, 868 or 920 is needed"},
        Bad{"force_bad_family",
            {"force-rs422", "--family", "433"},
            "--family must be 24, 868 or 920, not 433"},
        Bad{"family_on_read",
            {"read", "--family", "24"},
            "--family belongs to force-rs485 and force-rs422"},
        Bad{"ports_with_operand", {"ports", "/dev/ttyUSB0"}, "unexpected argument: /dev/ttyUSB0"},
        Bad{"ports_with_json", {"ports", "--json"}, "--json belongs to read"},
        Bad{"ports_with_family",
            {"--family", "24", "ports"},
            "--family belongs to force-rs485 and force-rs422"},
        Bad{"ports_as_operand", {"read", "ports"}, "unexpected argument: ports"},
        Bad{"at_without_command", {"at"}, "at needs one or more AT commands"},
        Bad{"json_on_at", {"at", "ATID", "--json"}, "--json belongs to read and plan"},
        Bad{"output_on_read", {"read", "-o", "f.json"}, "-o belongs to export"},
        Bad{"output_without_value", {"export", "-o"}, "-o needs a value"},
        Bad{"key_file_on_plan",
            {"plan", "f.json", "--key-file", "k"},
            "--key-file belongs to apply"},
        Bad{"two_ports_on_apply",
            {"apply", "f.json", "--port", "COM1", "--port", "COM2"},
            "only plan takes more than one --port"},
        Bad{"plan_without_file", {"plan"}, "plan needs one settings file"},
        Bad{"apply_two_files", {"apply", "a", "b"}, "apply needs one settings file"},
        Bad{"export_with_operand", {"export", "f.json"}, "unexpected argument: f.json"}),
    ByName{});

TEST(CliArguments, PlanTakesEveryPortInOrderAndExportItsOutputFile) {
    const Parsed plan = parseArguments({"--port", "COM2", "plan", "f.json", "--port=/dev/ttyUSB0"});
    ASSERT_TRUE(plan.options.has_value()) << plan.error;
    EXPECT_EQ(plan.options->command, Command::Plan);
    EXPECT_EQ(plan.options->file, "f.json");
    // Both spellings of --port add to the same list, and the order on the line is kept across the
    // command word and the file name.
    EXPECT_EQ(plan.options->ports, (std::vector<std::string>{"COM2", "/dev/ttyUSB0"}));
    const Parsed one = parseArguments({"plan", "f.json"});
    ASSERT_TRUE(one.options.has_value()) << one.error;
    // Without any --port the list is not empty: it holds the default COM1, so plan still has one
    // port to work on.
    EXPECT_EQ(one.options->ports, std::vector<std::string>{"COM1"});
    const Parsed exported = parseArguments({"export", "-o", "out.json"});
    ASSERT_TRUE(exported.options.has_value()) << exported.error;
    EXPECT_EQ(exported.options->output, "out.json");
    const Parsed applied = parseArguments({"apply", "f.json", "--key-file", "k"});
    ASSERT_TRUE(applied.options.has_value()) << applied.error;
    EXPECT_EQ(applied.options->keyFile, "k");
}

TEST(CliArguments, AtTakesItsCommandsInOrderWithOptionsAnywhere) {
    const Parsed parsed = parseArguments({"at", "ATID", "--port", "COM2", "atpl4", "ATCN"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->command, Command::At);
    EXPECT_EQ(parsed.options->line.port, "COM2");
    // The option and its value are taken out from between the commands, and the commands keep
    // their order and their case: "atpl4" is not turned into capitals here.
    EXPECT_EQ(parsed.options->commands, (std::vector<std::string>{"ATID", "atpl4", "ATCN"}));
}

// The third line holds an unknown option before --help. Alone it would be an error, so the parser
// must not settle on the first fault it meets before it has looked for help.
TEST(CliArguments, HelpWinsOverEverythingElse) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"read", "--bogus", "--help"}}) {
        const Parsed parsed = parseArguments(args);
        EXPECT_TRUE(parsed.help);
        EXPECT_FALSE(parsed.options.has_value());
    }
}

// These lines leave options empty without being errors, so a caller has to look at the ports and
// version flags before it takes empty options for a failure.
TEST(CliArguments, PortsAndVersionNeedNoModem) {
    struct Case {
        std::vector<std::string> args;
        bool ports;
        bool version;
    };
    // The last two lines fix the precedence: --version wins over the ports command, which then
    // reports ports as false, and over an unknown option.
    for (const Case& c : std::vector<Case>{{{"ports"}, true, false},
                                           {{"--port", "COM2", "ports", "--verbose"}, true, false},
                                           {{"--version"}, false, true},
                                           {{"ports", "--version"}, false, true},
                                           {{"read", "--bogus", "--version"}, false, true}}) {
        const Parsed parsed = parseArguments(c.args);
        EXPECT_EQ(parsed.ports, c.ports) << c.args.front();
        EXPECT_EQ(parsed.version, c.version) << c.args.front();
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_FALSE(parsed.help);
        EXPECT_TRUE(parsed.error.empty()) << parsed.error;
    }
    // With both flags on the line help is set, even if --version is there too.
    EXPECT_TRUE(parseArguments({"--help", "--version"}).help);
}

// Looks for fragments and not for the whole text, so the layout may change as long as these
// operand forms and exit codes stay.
TEST(CliArguments, UsageNamesEveryCommandAndExitCode) {
    const std::string usage = usageText();
    for (const char* word :
         {"read [--json]", "write [--verify] FILE", "verify FILE", "restore", "force-rs485",
          "force-rs422", "discover", "at CMD [CMD ...]", "ports", "--version", "--verbose",
          "0 success", "3 the port could not be opened"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace vextan::cli
