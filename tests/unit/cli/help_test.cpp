/*
 * Tests runHelpCommand on whole argument lists and compares what it prints with usageText,
 * commandUsage and the usage functions of the provision and records commands. The helper gives
 * each call its own pair of string streams, so a test sees the exit code, the output and the error
 * text of that one call. A result without a code means that the arguments did not ask for help.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/provision_command.h"

// The help of vextan-cli: every command listed and each with its own usage, which
// `help COMMAND` prints.

namespace vextan::cli {
namespace {

// The code stays optional so that a line that is not a help request can be told from help that
// ended with 0.
struct HelpRun {
    std::optional<int> code;
    std::string out;
    std::string err;
};

HelpRun help(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> code = runHelpCommand(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(CliHelp, TheUsageListsEveryCommand) {
    const std::string usage = usageText();
    const std::vector<std::string_view> names = commandNames();
    // The names are written out here and not taken from commandNames(), so a command that vanishes
    // from that list fails the test.
    for (const char* name : {"read", "write", "verify", "restore", "export", "plan", "apply",
                             "force-rs485", "force-rs422", "discover", "at", "compare", "pair",
                             "link-test", "provision", "records", "ports", "doctor", "help"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        // The line break, the indent and the blank after the name tie the match to an entry of the
        // list; a bare "at" could be found inside a longer word.
        EXPECT_NE(usage.find("\n  " + std::string(name) + " "), std::string::npos) << name;
    }
    EXPECT_NE(usage.find("4 doctor found something to fix"), std::string::npos);
    EXPECT_NE(usage.find("5 plan: changes pending"), std::string::npos);
}

TEST(CliHelp, HelpPrintsTheUsageOfTheCommandItNames) {
    const HelpRun all = help({"help"});
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.out, usageText());
    for (const std::string_view name : commandNames()) {
        const HelpRun one = help({"help", std::string(name)});
        EXPECT_EQ(one.code, 0) << name;
        // This must stop the test, because the next line dereferences the optional.
        ASSERT_TRUE(commandUsage(name)) << name;
        EXPECT_EQ(one.out, *commandUsage(name));
        // A reverse search from position 0 can match only at the start, so this checks the prefix.
        EXPECT_EQ(one.out.rfind("usage: vextan-cli ", 0), 0U) << one.out;
        EXPECT_NE(one.out.find(std::string(name)), std::string::npos) << one.out;
        EXPECT_EQ(one.err, "");
    }
    EXPECT_EQ(*commandUsage("provision"), provisionUsage());
    EXPECT_EQ(*commandUsage("records"), recordsUsage());
    // The line options stand before the command word, as in any other command line.
    EXPECT_EQ(help({"--port", "COM2", "help", "link-test"}).out, *commandUsage("link-test"));
}

TEST(CliHelp, AnUnknownCommandOrTooManyWordsAreBadUsage) {
    const HelpRun unknown = help({"help", "frobnicate"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err,
              "vextan-cli: help: unknown command: frobnicate\n"
              "Try 'vextan-cli --help' for the usage.\n");
    // Two names are refused even though each is a known command.
    EXPECT_EQ(help({"help", "read", "write"}).code, 2);
}

// Each command's --help prints the same text as help COMMAND, the two-port and
// station commands included, whatever else stands on the line.
TEST(CliHelp, CommandHelpOptionPrintsThatCommandsUsage) {
    for (const std::string_view name : commandNames()) {
        const HelpRun one = help({"--port", "COM2", std::string(name), "--help"});
        EXPECT_EQ(one.code, 0) << name;
        EXPECT_EQ(one.out, *commandUsage(name)) << name;
    }
    EXPECT_EQ(help({"link-test", "--to", "COM3", "-h"}).out, *commandUsage("link-test"));
    EXPECT_EQ(help({"--help"}).out, usageText());
    // With --help an unknown command falls back to the general usage, while "help frobnicate" is
    // an error.
    EXPECT_EQ(help({"frobnicate", "--help"}).out, usageText());
    EXPECT_EQ(help({"help", "--help"}).out, *commandUsage("help"));
}

TEST(CliHelp, OtherCommandLinesAreNotHelp) {
    EXPECT_FALSE(help({"read"}).code);
    // The command word here is "at", so "help" is its operand and not a request for help.
    EXPECT_FALSE(help({"at", "help"}).code);
    EXPECT_FALSE(help({}).code);
}

}  // namespace
}  // namespace vextan::cli
