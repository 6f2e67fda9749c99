/*
 * Runs whole command lines against a modelled modem and checks the exit code, both output streams
 * and the bytes sent. A case builds a sim::ModemPeer for a family, changes its registers with
 * preset or its behaviour with faults, and passes it with the arguments to Cli::run. Output is
 * that of the latest run, but the port's sent text grows over the runs of one Cli, so later runs
 * are cut out with sentSince. The modem keeps its state between runs, which the round trips rely
 * on. Exit codes are 0 for success, 1 for a modem that fails or differs, 2 for bad input, 3 for
 * the port, and 128 plus the signal number for an interrupt.
 */
#include "cli/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "by_name.h"
#include "cli/help.h"
#include "cli_run.h"
#include "emulated_modem.h"
#include "link/port_names.h"
#include "malformed_replies.h"
#include "modem_peer.h"
#include "sim.h"

// The command line against the modem model on virtual time: what it prints, what it
// sends and how it exits.

namespace vextan::cli {
namespace {

using vextan::test::ByName;
using vextan::test::Cli;
using vextan::test::contains;
using vextan::test::modemOf;
using vextan::test::TempFile;

using Json = nlohmann::json;
using emulator::Family;

// --- at ---------------------------------------------------------------------------

TEST(CliAt, OneSessionPrintsEachReplyOnItsOwnLine) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"at", "ATID", "ATPL"}), 0) << cli.err;
    EXPECT_EQ(cli.out, "7FFF\n4\n");
    EXPECT_EQ(cli.err, "");
    // Both commands share one entry into command mode. The escape goes out without a carriage
    // return, and the closing ATCN is added by the program, so its reply is not printed.
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATID\rATPL\rATCN\r");
    EXPECT_FALSE(peer.modem().inCommandMode());
}

// The reply to an ATCN that was typed is printed like other replies. It also ends command mode, so
// the program must send "+++" again before ATID, and it closes that second session itself.
TEST(CliAt, AnAtcnOfTheOperatorsEndsTheSessionAndTheNextEntersAgain) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"at", "ATCN", "ATID"}), 0) << cli.err;
    EXPECT_EQ(cli.out, "OK\n7FFF\n");
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATCN\r+++ATID\rATCN\r");
}

TEST(CliAt, ErrorStopsTheSessionLeavesCommandModeAndExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // An entry of errorOn matches a command by its beginning, as later cases show: "AT" refuses
    // any AT command and "ATID" refuses ATID7FFF.
    peer.modem().faults().errorOn = {"ATXX"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"at", "ATID", "ATXX", "ATPL"}), 1);
    // The refusal is printed as the reply it is, and standard error then names the command. ATPL
    // is not sent, but ATCN is, because a modem that answers can still be told to leave command
    // mode.
    EXPECT_EQ(cli.out, "7FFF\nERROR\n");
    EXPECT_EQ(cli.err, "error: the modem answered \"ERROR\" to ATXX\n");
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATID\rATXX\rATCN\r");
    EXPECT_FALSE(peer.modem().inCommandMode());
}

// After a silence nothing more goes out, neither the next command nor ATCN. That is the difference
// from an ERROR, after which the session is closed properly.
TEST(CliAt, NoReplyExitsOneNamingTheCommand) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    peer.modem().faults().silentOn = {"ATPL"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"at", "ATPL", "ATID"}), 1);
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "error: no reply to ATPL within 2 s\n");
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATPL\r");
}

TEST(CliAt, NoModemExitsOneAfterTheEscape) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // Zero answers means that the modem does not even reply to the escape. The at command stops
    // there, while read goes on to ATHV before it gives up.
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"at", "ATID"}), 1);
    EXPECT_EQ(cli.err, "error: no reply to +++ within 2 s\n");
    EXPECT_EQ(cli.pump.port.sentText(), "+++");
}

TEST(CliAt, TheKeyIsMaskedInTheReplyAndInVerbose) {
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    sim::ModemPeer peer(modemOf(Family::Band868));
    // A modem that answers with the key it heard.
    peer.modem().faults().replyOn = {{"ATKY" + key, "KEY " + key}};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"--verbose", "at", "ATKY" + key}), 0) << cli.err;
    // The mask has 32 asterisks, one for each digit of the key, and keeps the text around the key.
    EXPECT_EQ(cli.out, "KEY " + std::string(32, '*') + "\n");
    EXPECT_FALSE(contains(cli.err, "0011")) << cli.err;
    // Masking concerns what is shown. The port has to carry the key in clear, or the modem would
    // store asterisks.
    EXPECT_TRUE(contains(cli.pump.port.sentText(), "ATKY" + key + "\r"));
}

// A modem with its echo on sends each command back before its reply: the echo is no
// reply, the reply after it decides, and "ATCN" is answered (and obeyed) likewise.
TEST(CliAt, AnEchoIsNoReplyAndAnErrorAfterItExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    peer.modem().faults().echoOn = {"AT"};
    peer.modem().faults().errorOn = {"ATXX"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"at", "ATID", "ATXX", "ATWR"}), 1);
    EXPECT_EQ(cli.out, "7FFF\nERROR\n");
    EXPECT_EQ(cli.err, "error: the modem answered \"ERROR\" to ATXX\n");
    // The echo is recognised and passed over: with the echo taken as the reply, the ERROR behind
    // it would be missed and ATWR sent.
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATID\rATXX\rATCN\r");
    EXPECT_FALSE(peer.modem().inCommandMode());
    // ATWR follows the refused command, so a count of zero confirms that the run stopped before
    // saving.
    EXPECT_EQ(peer.modem().saveCount(), 0U);
}

TEST(CliAt, AnEchoingModemThatAnswersEveryCommandSucceeds) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    peer.modem().faults().echoOn = {"AT"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"at", "ATID", "ATCN", "ATPL"}), 0) << cli.err;
    // The echoes do not appear between the replies, not even for the ATCN in the middle that ends
    // one session and starts another.
    EXPECT_EQ(cli.out, "7FFF\nOK\n4\n");
    EXPECT_FALSE(peer.modem().inCommandMode());
}

// Every spelling that the modem takes as the key's write: case, blanks before,
// between and after the letters of "ATKY", blanks within the key.
struct KeySpelling {
    // The name becomes the last part of the test's name through ByName.
    const char* name;
    std::string before;  // what comes before the key
    bool blanksInKey;
    // GoogleTest finds this function when it prints a parameter. Without it a failure would show
    // the raw bytes of the struct.
    friend void PrintTo(const KeySpelling& k, std::ostream* os) { *os << k.name; }
};

// The class adds nothing to its base; TEST_P needs it to tie the cases to their parameter type.
// The other empty fixtures below serve the same purpose.
class CliAtKeySpelling : public ::testing::TestWithParam<KeySpelling> {};

TEST_P(CliAtKeySpelling, TheModemTakesTheKeyAndNoOutputShowsIt) {
    const KeySpelling& k = GetParam();
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    std::string value = key;
    if (k.blanksInKey) {
        value.clear();
        // Splits the 32 digits into eight groups, "0011 2233" and so on, and removes the blank
        // behind the last group.
        for (std::size_t i = 0; i < key.size(); i += 4) value += key.substr(i, 4) + " ";
        value.pop_back();
    }
    // Looks for any four digits that start at an even position: 0011, 1122, 2233 and on to EEFF,
    // 15 pieces in all. A mask that covers only part of the key is caught this way, and blanks
    // between groups of four cannot hide the digits.
    const auto showsKey = [&key](const std::string& text) {
        for (std::size_t i = 0; i + 4 <= key.size(); i += 2) {
            if (contains(text, key.substr(i, 4))) return true;
        }
        return false;
    };
    {
        // Taken, echoed and answered: the echo is masked as the command is.
        sim::ModemPeer peer(modemOf(Family::Band868));
        // The echo is chosen by the first character. The blank is listed for the spelling that
        // starts with one and would not match "A".
        peer.modem().faults().echoOn = {"A", " "};
        Cli cli;
        EXPECT_EQ(cli.run(peer, {"--verbose", "at", k.before + value}), 0) << cli.err;
        EXPECT_TRUE(peer.modem().keyMatches(key)) << "the modem did not take the key";
        EXPECT_EQ(cli.out, "OK\n");
        EXPECT_FALSE(showsKey(cli.err)) << cli.err;
        // The modem model keeps its own log of commands, and the key must not stand there in clear
        // either.
        for (const auto& e : peer.modem().exchanges()) EXPECT_FALSE(showsKey(e.command));
    }
    {
        // Refused: the error line names the command with its key masked.
        sim::ModemPeer peer(modemOf(Family::Band868));
        // The fault is keyed with the command exactly as typed, blanks included, so the refusal
        // hits the key's write and nothing else.
        peer.modem().faults().replyOn = {{k.before + value, "ERROR"}};
        Cli cli;
        EXPECT_EQ(cli.run(peer, {"--verbose", "at", k.before + value}), 1);
        EXPECT_TRUE(contains(cli.err, "error: the modem answered")) << cli.err;
        EXPECT_FALSE(showsKey(cli.err)) << cli.err;
        EXPECT_FALSE(showsKey(cli.out)) << cli.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliAtKeySpelling,
                         ::testing::Values(KeySpelling{"upper", "ATKY", false},
                                           KeySpelling{"lower", "atky", false},
                                           KeySpelling{"mixed", "At kY", false},
                                           KeySpelling{"blank_after_at", "AT KY", false},
                                           KeySpelling{"blank_before_key", "AT KY ", false},
                                           KeySpelling{"blanks_in_key", "ATKY", true},
                                           KeySpelling{"blanks_everywhere", " A T K Y ", true}),
                         ByName{});

// A command line argument that must not reach the modem, whatever stands before it.
struct UnsafeAt {
    const char* name;
    std::string command;
};

class CliAtUnsafe : public ::testing::TestWithParam<UnsafeAt> {};

// The harmless ATID comes first on purpose. Nothing is sent for it either, which shows that the
// whole list is checked before the session starts.
TEST_P(CliAtUnsafe, IsRefusedBeforeThePortOpens) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"at", "ATID", GetParam().command}), 2);
    EXPECT_EQ(cli.out, "");
    EXPECT_TRUE(contains(cli.err, "nothing was sent")) << cli.err;
    EXPECT_EQ(cli.pump.port.sentText(), "");
}

// The carriage return would make two commands of one argument, the second of them ATWR. The two
// bytes after ATNI are a Greek capital omega in UTF-8, which Windows-1252 does not have. The long
// command has 2 + 97 = 99 characters.
INSTANTIATE_TEST_SUITE_P(Cli, CliAtUnsafe,
                         ::testing::Values(UnsafeAt{"CarriageReturn", "ATID1\rATWR"},
                                           UnsafeAt{"Escape", "+++"},
                                           UnsafeAt{"NotWindows1252", "ATNI\xCE\xA9"},
                                           UnsafeAt{"TooLong", "AT" + std::string(97, '1')}),
                         ByName{});

// --- read -------------------------------------------------------------------------

TEST(CliRead, PrintsTheSettingsInPanelOrder) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    auto& modem = peer.modem();
    modem.setTemperature(25);
    // The model's 100 is printed as 10%, so the duty cycle is held in tenths of a percent.
    modem.setDutyCycle(100);
    // The presets are raw register values. The panel shows list entries by their text: PL 2
    // becomes MEDIUM, D7 7 becomes the RS485 mode and EE 1 becomes ON, while the network ID gets
    // "0x" in front.
    ASSERT_TRUE(modem.preset("ID", "1234"));
    ASSERT_TRUE(modem.preset("PL", "2"));
    ASSERT_TRUE(modem.preset("D7", "7"));
    ASSERT_TRUE(modem.preset("EE", "1"));
    Cli cli;

    ASSERT_EQ(cli.run(peer, {"read"}), 0) << cli.err;

    const auto& id = modem.identity();
    // The serial number is printed as one number, its high part followed directly by its low part.
    // Registers without a preset show the factory values of the family.
    const std::string expected =
        "Model: Bellith\n"
        "Firmware Version: " +
        id.firmwareVersion +
        "\n"
        "Hardware Version: " +
        id.hardwareVersion +
        "\n"
        "Serial Number: " +
        id.serialHigh + id.serialLow +
        "\n"
        "Duty Cycle: 10%\n"
        "Temperature: 25°C\n"
        "Network ID: 0x1234\n"
        "Destination Address High: 0x0\n"
        "Destination Address Low: 0xFFFF\n"
        "RF Transmit Power Level: MEDIUM (100mW:20dBm)\n"
        "Interface Data Rate: 9600\n"
        "Parity: NONE\n"
        "Flow Control: RS485 Mode (RS485 Modem Only)\n"
        "AES Encryption: ON\n";
    EXPECT_EQ(cli.out, expected);
    // The completion message goes to standard error, so redirected output holds the settings and
    // nothing else.
    EXPECT_EQ(cli.err, "Reading modem settings complete!\n");
}

// One modem type with the model name its read reports. The series matters for the 2.4 GHz family;
// the other rows use 0.
struct ReadCase {
    const char* name;
    Family family;
    int series;
    const char* model;
    std::vector<const char*> keys;  // the writable keys, in panel order
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class CliReadJson : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CliReadJson, GivesTheFamilyAndTheModemsValues) {
    const ReadCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family, c.series));
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"read", "--json"}), 0) << cli.err;

    // ordered_json keeps the keys as they were written, which the order check below depends on.
    const auto file = nlohmann::ordered_json::parse(cli.out);
    EXPECT_EQ(file["model"], c.model);
    EXPECT_EQ(file["series"], c.family == Family::Band24 ? c.series : 0);
    EXPECT_EQ(file["ATHV"], peer.modem().identity().hardwareVersion);
    // The encryption key is left out of the file. A later write of this file therefore leaves the
    // modem's key alone.
    EXPECT_FALSE(file.contains("ATKY"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : file.items()) keys.push_back(key);
    // The search position only moves forward. A key that stands before its predecessor is not
    // found again, and the position then stays at the end, so the keys after it fail as well.
    auto at = keys.begin();
    for (const char* key : c.keys) {
        at = std::find(at, keys.end(), key);
        EXPECT_NE(at, keys.end()) << key << " missing or out of order";
    }
    // Hex registers are saved as the text of the register, whereas list registers are saved as an
    // item number: ATPL 4 and, for 9600 baud, ATBD 3.
    EXPECT_EQ(file["ATID"], *peer.modem().value("ID"));
    EXPECT_EQ(file["ATPL"], 4);
    EXPECT_EQ(file["ATBD"], 3);
}

// A reply too long to be a firmware version is shown and saved cut, and says so: its
// first 40 characters would pass for a genuine version.
TEST(CliRead, AReplyCutForShowingIsMarkedInTheTextAndInTheFile) {
    emulator::ModemConfig config = modemOf(Family::Band868);
    config.identity.firmwareVersion = std::string(150, '7');
    // 40 characters of the 150 survive, followed by the mark.
    const std::string cut = std::string(40, '7') + " (cut)";
    {
        sim::ModemPeer peer(config);
        Cli cli;
        ASSERT_EQ(cli.run(peer, {"read", "--json"}), 0) << cli.err;
        EXPECT_EQ(nlohmann::ordered_json::parse(cli.out)["ATVR"], cut);
    }
    sim::ModemPeer peer(config);
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"read"}), 0) << cli.err;
    EXPECT_TRUE(contains(cli.out, "Firmware Version: " + cut + "\n")) << cli.out;
}

// Both series share one list of keys. The 868 MHz family lacks ATCH and ATMY. The 920 MHz family
// has ATHP, ATDT and ATCSRT where the others have a channel, a split address and ATD6D7, and it
// has no ATEE. ATD6D7 and ATCSRT each stand for two registers, which the modem is asked for
// separately.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliReadJson,
    ::testing::Values(ReadCase{"Corvane1",
                               Family::Band24,
                               1,
                               "Corvane - Series 1",
                               {"ATCH", "ATID", "ATDH", "ATDL", "ATMY", "ATPL", "ATBD", "ATNB",
                                "ATD6D7", "ATEE"}},
                      ReadCase{"Corvane3",
                               Family::Band24,
                               3,
                               "Corvane - Series 3",
                               {"ATCH", "ATID", "ATDH", "ATDL", "ATMY", "ATPL", "ATBD", "ATNB",
                                "ATD6D7", "ATEE"}},
                      ReadCase{"Bellith",
                               Family::Band868,
                               0,
                               "Bellith",
                               {"ATID", "ATDH", "ATDL", "ATPL", "ATBD", "ATNB", "ATD6D7", "ATEE"}},
                      ReadCase{"Quenta",
                               Family::Band920,
                               0,
                               "Quenta",
                               {"ATHP", "ATID", "ATDT", "ATPL", "ATBD", "ATNB", "ATCSRT"}}),
    ByName{});

TEST(CliRead, SilentModemExitsOneWithNothingOnStandardOutput) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"read", "--json"}), 1);
    EXPECT_EQ(cli.out, "");
    // The error names ATHV although the escape got no answer either: read does not stop at a
    // missing "OK" and reports the first command that needs a value.
    EXPECT_EQ(cli.err, "Error reading settings!\nerror: no reply to ATHV within 2 s\n");
}

TEST(CliRead, ModemAnsweringErrorExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    peer.modem().faults().errorOn = {"AT"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"read"}), 1);
    EXPECT_EQ(cli.out, "");
    // Without a hardware version the family is unknown, so no further register can be asked for.
    // This text differs from the one for a silent modem.
    EXPECT_EQ(cli.err, "Invalid radio modem type!\nerror: the modem answered \"ERROR\" to ATHV\n");
    // The modem answered, so "ATCN" sends it out of command mode.
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATHV\rATCN\r");
}

TEST(CliRead, ModemThatStopsHalfwayExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // The escape counts as an answer too. The six are "+++", ATHV, ATVR, ATSH, ATSL and ATDC,
    // which leaves ATTP as the first command without a reply.
    peer.modem().faults().silentAfter = 6;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"read"}), 1);
    // Values that had already arrived are dropped; a partial list could be taken for the whole.
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "error: no reply to ATTP within 2 s\n");
}

// One read in which a single register is refused and the others answer.
struct ReadErrorCase {
    std::string name;
    Family family;
    std::string command;  // the read command the modem refuses, without its CR
    friend void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }
};

// Lists what a read asks each family for after the identification, 14, 14 and 11 commands, which
// makes 39 cases. ATHV is left out because its refusal has a different message and is covered
// above. A register added to the read has to be added here by hand.
std::vector<ReadErrorCase> everyReadCommand() {
    const std::vector<std::pair<Family, std::vector<std::string>>> families{
        {Family::Band24,
         {"ATVR", "ATSH", "ATSL", "ATCH", "ATID", "ATDH", "ATDL", "ATMY", "ATPL", "ATBD", "ATNB",
          "ATD6", "ATD7", "ATEE"}},
        {Family::Band868,
         {"ATVR", "ATSH", "ATSL", "ATDC", "ATTP", "ATID", "ATDH", "ATDL", "ATPL", "ATBD", "ATNB",
          "ATD6", "ATD7", "ATEE"}},
        {Family::Band920,
         {"ATVR", "ATSH", "ATSL", "ATHP", "ATID", "ATDT", "ATPL", "ATBD", "ATNB", "ATCS", "ATRT"}},
    };
    std::vector<ReadErrorCase> cases;
    for (const auto& [family, commands] : families) {
        // The family goes into the name because ATVR, ATID and others occur in several families
        // and test names must differ.
        const std::string prefix = family == Family::Band24    ? "Corvane_"
                                   : family == Family::Band868 ? "Bellith_"
                                                               : "Quenta_";
        for (const std::string& command : commands)
            cases.push_back({prefix + command, family, command});
    }
    return cases;
}

class CliReadError : public ::testing::TestWithParam<ReadErrorCase> {};

// An error reply is no value: nothing is printed as settings, the one error line
// names the register, and the modem is sent out of command mode. The labels that are
// only shown (firmware, serial number, duty cycle, temperature) take it as it came,
// and the read completes with it in the file.
TEST_P(CliReadError, ExitsOneNamingTheRegister) {
    const ReadErrorCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    peer.modem().faults().errorOn = {c.command};
    Cli cli;
    // These five are labels and are not written back, so an odd text in them does no harm to a
    // later write.
    const bool shownOnly = c.command == "ATVR" || c.command == "ATSH" || c.command == "ATSL" ||
                           c.command == "ATDC" || c.command == "ATTP";
    if (shownOnly) {
        EXPECT_EQ(cli.run(peer, {"read", "--json"}), 0) << cli.err;
        // The quote in front of ERROR shows that the reply is stored as a JSON string, the value
        // of the label.
        EXPECT_TRUE(contains(cli.out, "\"ERROR")) << cli.out;
        EXPECT_EQ(cli.err, "Reading modem settings complete!\n");
        EXPECT_FALSE(peer.modem().inCommandMode());
        return;
    }
    EXPECT_EQ(cli.run(peer, {"read", "--json"}), 1);
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "error: the modem answered \"ERROR\" to " + c.command + "\n");
    // The modem answered, even if with an error, so it is listening and can be sent out of command
    // mode.
    EXPECT_TRUE(cli.pump.port.sentText().ends_with("ATCN\r"));
    EXPECT_FALSE(peer.modem().inCommandMode());
}

INSTANTIATE_TEST_SUITE_P(Cli, CliReadError, ::testing::ValuesIn(everyReadCommand()), ByName{});

TEST(CliRead, VerboseWritesTheCommunicationWindowAsItHappens) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"--verbose", "read"}), 0);
    // rfind with position 0 can match at the very start only, so a result of 0 means that the
    // output begins with this text. The same idiom is used further down.
    EXPECT_EQ(cli.err.rfind("Reading modem settings...\nEntering Command Mode...\nOK\n"
                            "Reading hardware version...\n",
                            0),
              0u)
        << cli.err;
    // The line stands twice: once from the communication window, and once as the closing message
    // that a run without --verbose prints as well.
    EXPECT_TRUE(contains(cli.err,
                         "Exiting command mode...\nOK\n"
                         "Reading modem settings complete!\n"
                         "Reading modem settings complete!\n"));

    // A second run of the same Cli shows that its output starts afresh and that the quiet form
    // keeps the closing message alone.
    ASSERT_EQ(cli.run(peer, {"read"}), 0);
    EXPECT_EQ(cli.err, "Reading modem settings complete!\n");
}

TEST(CliRead, PortThatCannotBeOpenedExitsThree) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    // The next open fails with this text, and the command passes it on unchanged behind "error: ".
    cli.pump.port.failNextOpen(
        "Unable to open com port (/dev/ttyS0: No such file or directory, errno 2)");
    EXPECT_EQ(cli.run(peer, {"read"}), 3);
    EXPECT_EQ(cli.err,
              "error: Unable to open com port (/dev/ttyS0: No such file or directory, errno 2)\n");
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.pump.port.sentText(), "");
}

TEST(CliRead, PortLostDuringTheReadExitsThree) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    // While the modem's guard time after "+++" runs, before it answers.
    cli.pump.schedule(1500 * sim::kMs, [&cli] { cli.pump.port.lose("device removed"); });
    EXPECT_EQ(cli.run(peer, {"read"}), 3);
    EXPECT_EQ(cli.out, "");
    EXPECT_TRUE(contains(cli.err, "COM port lost: device removed\n")) << cli.err;
}

// A port known to be gone is not waited on: the command ends at once, not after the
// reply's time-out of 2 s, with exit 3 and an error line.
TEST(CliRead, PortLostWhileAReplyIsAwaitedEndsAtOnce) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentOn = {"ATHV"};
    Cli cli;
    const sim::Micros lostAt = 3000 * sim::kMs;
    std::string sentBeforeTheLoss;
    // The sent text is copied at the moment of the loss, so the check below sees the state at that
    // time and not the state at the end of the run.
    cli.pump.schedule(lostAt, [&cli, &sentBeforeTheLoss] {
        sentBeforeTheLoss = cli.pump.port.sentText();
        cli.pump.port.lose("device removed");
    });
    EXPECT_EQ(cli.run(peer, {"read"}), 3);
    // Guards the test itself. If the guard time before ATHV changed and the loss came too early,
    // the run would still exit 3 without having waited for a reply.
    EXPECT_EQ(sentBeforeTheLoss, "+++ATHV\r") << "the loss came before the reply was awaited";
    // 100 ms is far below the reply's time-out of 2 s, so a run that sat the time-out out cannot
    // pass.
    EXPECT_LT(cli.pump.now - lostAt, 100 * sim::kMs) << "waited after the loss";
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "Error reading settings!\nerror: COM port lost: device removed\n");
}

TEST(CliRead, PcSettingsGoToThePort) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    // Register value 5 is 38400 baud. The modem has to use the rate that the command line gives to
    // the PC, or the two would not understand each other.
    ASSERT_TRUE(peer.modem().preset("BD", "5"));
    Cli cli;
    ASSERT_EQ(
        cli.run(peer, {"--port", "/dev/ttyUSB3", "--baud", "38400", "--flow", "hardware", "read"}),
        0)
        << cli.err;
    // A plain read opens the port once. Parity was not given and falls back to none.
    ASSERT_EQ(cli.pump.port.opens().size(), 1u);
    const LineSettings& line = cli.pump.port.opens().front();
    EXPECT_EQ(line.device, "/dev/ttyUSB3");
    EXPECT_EQ(line.baudRate, 38400);
    EXPECT_EQ(line.parity, Parity::None);
    EXPECT_EQ(line.flow, FlowControl::Hardware);
    EXPECT_FALSE(cli.pump.port.isOpen());
}

// --- usage ------------------------------------------------------------------------

struct UsageCase {
    // Arguments that are refused before the port is touched, with the message that follows the
    // program name.
    const char* name;
    std::vector<std::string> args;
    const char* message;
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitsTwoWithoutOpeningThePort) {
    const UsageCase& c = GetParam();
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, c.args), 2);
    // Compares the beginning only, because a hint line may follow the message.
    EXPECT_EQ(cli.err.rfind(std::string("vextan-cli: ") + c.message + "\n", 0), 0u) << cli.err;
    EXPECT_EQ(cli.out, "");
    EXPECT_TRUE(cli.pump.port.opens().empty());
}

// Besides mistakes in the options, a settings file that cannot be read belongs here: it is loaded
// before the port opens, so the modem is left alone.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliUsage,
    ::testing::Values(
        UsageCase{"no_command", {}, "no command given"},
        UsageCase{"bad_option", {"--port", "COM2", "--stop", "read"}, "unknown option: --stop"},
        UsageCase{"baud_not_in_the_list", {"--baud", "14400", "read"}, "Invalid baud rate: 14400"},
        UsageCase{"port_that_names_nothing", {"--port", "LPT1", "read"}, "Invalid COM port: LPT1"},
        UsageCase{"missing_file",
                  {"write", "/nonexistent/modem.json"},
                  "cannot read /nonexistent/modem.json"}),
    ByName{});

TEST(CliUsage, HelpGoesToStandardOutputAndExitsZero) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"--help"}), 0);
    EXPECT_EQ(cli.out, usageText());
    EXPECT_EQ(cli.err, "");
    // Help asked for behind a command gives the text of that command, and neither form needs a
    // modem.
    Cli command;
    EXPECT_EQ(command.run(peer, {"read", "--help"}), 0);
    EXPECT_EQ(command.out, commandUsage("read"));
    EXPECT_EQ(command.err, "");
}

// A mistake is answered by its line and where to look, not by the whole usage,
// which would push the line off the screen.
TEST(CliUsage, AnArgumentErrorGetsItsLineAndAHint) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"frobnicate"}), 2);
    EXPECT_EQ(cli.err,
              "vextan-cli: unknown command: frobnicate\n"
              "Try 'vextan-cli --help' for the usage.\n");
    // The hint depends on how far the arguments were understood. An unknown command leads to the
    // general help, a known one with a missing file to the help of that command.
    Cli write;
    EXPECT_EQ(write.run(peer, {"write"}), 2);
    EXPECT_EQ(write.err,
              "vextan-cli: write needs one settings file\n"
              "Try 'vextan-cli write --help' for its usage.\n");
}

// --- write ------------------------------------------------------------------------

/// Custom settings of a family, as a command would carry them.
void presetCustom(emulator::Modem& modem, Family family) {
    // Value 4 is 19200 baud and NB 2 is odd parity, so a run that follows must use --baud 19200
    // --parity odd to reach the modem.
    const std::vector<std::pair<const char*, const char*>> common{
        {"PL", "1"}, {"BD", "4"}, {"NB", "2"}};
    // GoogleTest's ASSERT macros return from the function they stand in, which is possible because
    // this one returns void.
    for (const auto& [name, value] : common) ASSERT_TRUE(modem.preset(name, value)) << name;
    switch (family) {
        case Family::Band24:
            for (const auto& [n, v] :
                 std::vector<std::pair<const char*, const char*>>{{"CH", "11"},
                                                                  {"ID", "ABCD"},
                                                                  {"DH", "13A200"},
                                                                  {"DL", "40A1B2C3"},
                                                                  {"MY", "7"},
                                                                  {"D6", "1"},
                                                                  {"D7", "1"},
                                                                  {"EE", "1"}}) {
                ASSERT_TRUE(modem.preset(n, v)) << n;
            }
            break;
        case Family::Band868:
            for (const auto& [n, v] : std::vector<std::pair<const char*, const char*>>{
                     {"ID", "12"}, {"DH", "1"}, {"DL", "2"}, {"D7", "4"}}) {
                ASSERT_TRUE(modem.preset(n, v)) << n;
            }
            break;
        // Band920 comes here. Its registers have other names, and flow control is CS instead of
        // D7.
        default:
            for (const auto& [n, v] : std::vector<std::pair<const char*, const char*>>{
                     {"HP", "5"}, {"ID", "7FF0"}, {"DT", "FFFF"}, {"CS", "3"}}) {
                ASSERT_TRUE(modem.preset(n, v)) << n;
            }
            break;
    }
}

// A family with the registers whose saved values are compared after the write.
struct FamilyCase {
    const char* name;
    Family family;
    std::vector<std::string> saved;  // registers that a write must save in the modem
    friend void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }
};

class CliRoundTrip : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(CliRoundTrip, ReadWriteReadGivesTheSameFile) {
    const FamilyCase& c = GetParam();
    sim::ModemPeer source(modemOf(c.family));
    presetCustom(source.modem(), c.family);
    // A second, factory-fresh modem. What it holds at the end can have come from the file alone.
    sim::ModemPeer target(modemOf(c.family));
    Cli cli;

    // The custom baud rate and parity belong to the modem's interface: the PC follows.
    const std::vector<std::string> line{"--baud", "19200", "--parity", "odd"};
    // Puts the line options in front of a command. They are used to read a modem that already has
    // the custom baud rate and parity.
    auto args = [&line](std::vector<std::string> command) {
        std::vector<std::string> all = line;
        all.insert(all.end(), command.begin(), command.end());
        return all;
    };
    ASSERT_EQ(cli.run(source, args({"read", "--json"})), 0) << cli.err;
    const std::string first = cli.out;
    TempFile file(first);

    // The target still has its factory interface, so this run goes without the line options. The
    // write changes its baud rate and parity, and the read below therefore needs them.
    ASSERT_EQ(cli.run(target, {"write", file.path()}), 0) << cli.err;
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "Writing modem settings complete!\n");
    // Compares saved values, not active ones: the write must have ended with a save that the modem
    // carried out.
    for (const auto& name : c.saved) {
        EXPECT_EQ(target.modem().savedValue(name), source.modem().savedValue(name)) << name;
    }

    ASSERT_EQ(cli.run(target, args({"read", "--json"})), 0) << cli.err;
    // Both texts are parsed first, so the comparison is about keys and values and not about
    // layout.
    EXPECT_EQ(Json::parse(cli.out), Json::parse(first));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRoundTrip,
    ::testing::Values(
        FamilyCase{"Corvane",
                   Family::Band24,
                   {"CH", "ID", "DH", "DL", "MY", "PL", "BD", "NB", "D6", "D7", "EE"}},
        FamilyCase{
            "Bellith", Family::Band868, {"ID", "DH", "DL", "PL", "BD", "NB", "D6", "D7", "EE"}},
        FamilyCase{"Quenta", Family::Band920, {"HP", "ID", "DT", "PL", "BD", "NB", "CS", "RT"}}),
    ByName{});

/// A read of a factory-fresh modem of the family, as a file.
std::string factoryFile(Family family) {
    sim::ModemPeer peer(modemOf(family));
    Cli cli;
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(cli.run(peer, {"read", "--json"}), 0) << cli.err;
    return cli.out;
}

/// Every way a command can fail at the modem after the identification: exit 1, and
/// the last line of standard error says where and what the modem said.
struct FailureCase {
    // The three fault lists are copied to the modem as they are; an empty one switches that fault
    // off.
    const char* name;
    Family family;
    std::vector<std::string> args;
    std::vector<std::string> errorOn;
    std::vector<std::string> silentOn;
    std::vector<std::string> echoOn;
    std::string err;  // everything the run writes to standard error
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class CliFailureLine : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliFailureLine, ExitsOneWithOneLineThatSaysWhy) {
    const FailureCase& c = GetParam();
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    Json file = Json::parse(factoryFile(c.family));
    // A key is put into the file so that the write has something to mask. The 920 MHz rows go
    // without one.
    if (c.family != Family::Band920) file["ATKY"] = key;
    TempFile path(file.dump());
    sim::ModemPeer peer(modemOf(c.family));
    auto& faults = peer.modem().faults();
    faults.errorOn = c.errorOn;
    faults.silentOn = c.silentOn;
    faults.echoOn = c.echoOn;
    std::vector<std::string> args = c.args;
    // Only write takes a file. The read and restore rows run with their arguments unchanged.
    if (args.front() == "write") args.push_back(path.path());
    Cli cli;
    EXPECT_EQ(cli.run(peer, args), 1);
    // The whole of standard error is compared, so an extra line fails the case just as a missing
    // one does.
    EXPECT_EQ(cli.err, c.err);
    EXPECT_FALSE(contains(cli.err, key));
}

// The form in which a command with a 32-digit key is shown.
const std::string kMaskedKey = "ATKY" + std::string(32, '*');
// Follows a refusal that comes after accepted settings: the modem may already use them, but they
// are lost when it is switched off.
const std::string kUnsavedNotice =
    "Settings sent before this failure may be active but are not saved: send them again or "
    "power-cycle the modem.\n";

// A refused ATWR brings the notice of unsaved settings. A silent one does not, since without a
// reply it stays open whether the modem saved. In the key row the echo arrives in place of "OK";
// write takes it as the answer and fails, whereas at passes over an echo.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliFailureLine,
    ::testing::Values(FailureCase{"read_exit_refused",
                                  Family::Band24,
                                  {"read"},
                                  {"ATCN"},
                                  {},
                                  {},
                                  "error: the modem answered \"ERROR\" to ATCN\n"},
                      FailureCase{"read_exit_silent",
                                  Family::Band920,
                                  {"read"},
                                  {},
                                  {"ATCN"},
                                  {},
                                  "error: no reply to ATCN within 2 s\n"},
                      FailureCase{"write_save_refused",
                                  Family::Band868,
                                  {"write"},
                                  {"ATWR"},
                                  {},
                                  {},
                                  "error: the modem answered \"ERROR\" to ATWR\n" + kUnsavedNotice},
                      FailureCase{"write_save_silent",
                                  Family::Band920,
                                  {"write"},
                                  {},
                                  {"ATWR"},
                                  {},
                                  "error: no reply to ATWR within 2 s\n"},
                      FailureCase{"write_key_echoed",
                                  Family::Band24,
                                  {"write"},
                                  {},
                                  {},
                                  {"ATKY"},
                                  "error: the modem answered \"" + kMaskedKey + "\" to " +
                                      kMaskedKey + "\n" + kUnsavedNotice},
                      FailureCase{"restore_save_refused",
                                  Family::Band868,
                                  {"restore"},
                                  {"ATWR"},
                                  {},
                                  {},
                                  "Reading modem settings complete!\n"
                                  "error: the modem answered \"ERROR\" to ATWR\n" +
                                      kUnsavedNotice},
                      FailureCase{"restore_save_silent",
                                  Family::Band24,
                                  {"restore"},
                                  {},
                                  {"ATWR"},
                                  {},
                                  "Reading modem settings complete!\n"
                                  "error: no reply to ATWR within 2 s\n"}),
    ByName{});

TEST(CliWrite, TheKeyInTheFileReachesTheModemAndNothingElse) {
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    Json file = Json::parse(factoryFile(Family::Band24));
    file["ATKY"] = key;
    TempFile path(file.dump());
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;

    ASSERT_EQ(cli.run(peer, {"--verbose", "write", path.path()}), 0) << cli.err;
    // The model compares the key it received, because the key cannot be read back through a
    // register.
    EXPECT_TRUE(peer.modem().keyMatches(key));
    // The window prints the carriage return as the two characters backslash and r, followed by a
    // real line break.
    EXPECT_TRUE(contains(cli.err, "ATKY" + std::string(32, '*') + "\\r\n")) << cli.err;
    EXPECT_FALSE(contains(cli.err, key));
    EXPECT_FALSE(contains(cli.out, key));
}

TEST(CliWrite, AKeyEchoedByTheModemIsMaskedInTheVerboseWindow) {
    const std::string key = "0123456789ABCDEF0123456789ABCDEF";
    Json file = Json::parse(factoryFile(Family::Band868));
    file["ATKY"] = key;
    TempFile path(file.dump());
    sim::ModemPeer peer(modemOf(Family::Band868));
    peer.modem().faults().echoOn = {"ATKY"};
    Cli cli;

    // The echo is no "OK", so the write fails, yet the window must still show what came back.
    EXPECT_EQ(cli.run(peer, {"--verbose", "write", path.path()}), 1);
    const std::string masked = "ATKY" + std::string(32, '*');
    // Two masked lines follow each other: the command as sent, with its visible carriage return,
    // and the echo without it.
    EXPECT_TRUE(contains(cli.err, masked + "\\r\n" + masked + "\n")) << cli.err;
    // Half of the key is searched for, so a mask that left 16 digits readable at either end would
    // fail.
    EXPECT_FALSE(contains(cli.err, "0123456789ABCDEF"));
    EXPECT_FALSE(contains(cli.out, "0123456789ABCDEF"));
}

TEST(CliWrite, WithoutAKeyInTheFileTheModemKeepsItsKey) {
    const std::string key = "FFEEDDCCBBAA99887766554433221100";
    TempFile path(factoryFile(Family::Band868));
    sim::ModemPeer peer(modemOf(Family::Band868));
    // The modem gets a key before the write. The file has no ATKY because a read does not put it
    // there, and the write must not clear what it does not mention.
    ASSERT_TRUE(peer.modem().preset("KY", key));
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"write", path.path()}), 0) << cli.err;
    EXPECT_TRUE(peer.modem().keyMatches(key));
}

// The family of the modem is known only after ATHV, so this refusal needs an open port. The
// session is closed before the message, and exit code 2 says that the file and not the modem is at
// fault.
TEST(CliWrite, FileOfAnotherFamilyIsRefusedAfterTheIdentification) {
    TempFile path(factoryFile(Family::Band868));
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"write", path.path()}), 2);
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATHV\rATCN\r");
    EXPECT_EQ(cli.err, "vextan-cli: " + path.path() +
                           " holds settings of the 868 MHz family, but the modem is of the "
                           "2.4 GHz family: nothing written\n");
    // 3332 is the factory network ID of this family; the file's 868 MHz value has not replaced it.
    EXPECT_EQ(peer.modem().savedValue("ID"), "3332");
}

// One way for a write to break off before the save.
struct WriteFailure {
    const char* name;
    int silentAfter;      // -1: answers
    const char* errorOn;  // "" for none
    int code;
    std::string err;
    /// What the run sent after its last register write: "ATCN\r" when the modem,
    /// still listening, was sent out of command mode.
    std::string sentLast;
    friend void PrintTo(const WriteFailure& w, std::ostream* os) { *os << w.name; }
};

class CliWriteFailure : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(CliWriteFailure, ExitsOneAndSavesNothing) {
    const WriteFailure& w = GetParam();
    TempFile path(factoryFile(Family::Band868));
    sim::ModemPeer peer(modemOf(Family::Band868));
    // The file holds the factory power level 4. With 0 in the modem beforehand, a saved value of 0
    // shows that nothing was stored.
    ASSERT_TRUE(peer.modem().preset("PL", "0"));
    if (w.silentAfter >= 0)
        peer.modem().faults().silentAfter = static_cast<unsigned>(w.silentAfter);
    // An empty text stands for no refusal. It must not be put into the list, whose entries are
    // matched by their beginning.
    if (*w.errorOn != '\0') peer.modem().faults().errorOn = {w.errorOn};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"write", path.path()}), w.code);
    EXPECT_EQ(cli.err, w.err);
    EXPECT_EQ(peer.modem().savedValue("PL"), "0");
    EXPECT_FALSE(contains(cli.pump.port.sentText(), "ATWR\r"));
    EXPECT_TRUE(cli.pump.port.sentText().ends_with(w.sentLast)) << cli.pump.port.sentText();
    // A modem that went silent gets no ATCN and may still be in command mode, so the check is
    // limited to the rows where it answers.
    if (w.silentAfter < 0) {
        EXPECT_FALSE(peer.modem().inCommandMode());
    }
}

// The first row fails at the identification and the second at the first setting, ATID. The last
// row fails at ATNB0, after the network ID and others were accepted, and so it brings the notice
// of unsaved settings.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliWriteFailure,
    ::testing::Values(
        WriteFailure{"silent", 0, "", 1, "error: no reply to ATHV within 2 s\n", "ATHV\r"},
        WriteFailure{"silent_after_identification", 3, "", 1,
                     "Error writing network ID!\nError writing settings!\n"
                     "error: no reply to ATID7FFF within 2 s\n",
                     "ATID7FFF\r"},
        // Nothing was set before the first write: no notice of unsaved ones.
        WriteFailure{"first_write_refused", -1, "ATID", 1,
                     "Error writing settings!\n"
                     "error: the modem answered \"ERROR\" to ATID7FFF\n",
                     "ATID7FFF\rATCN\r"},
        WriteFailure{"later_write_refused", -1, "ATNB", 1,
                     "error: the modem answered \"ERROR\" to ATNB0\n" + kUnsavedNotice,
                     "ATNB0\rATCN\r"}),
    ByName{});

// A settings file that is refused as a whole, before its values are looked at one by one.
struct BadFileCase {
    const char* name;
    const char* text;
    const char* message;  // after "vextan-cli: FILE"
    friend void PrintTo(const BadFileCase& b, std::ostream* os) { *os << b.name; }
};

class CliBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(CliBadFile, ExitsTwoBeforeThePortOpens) {
    const BadFileCase& b = GetParam();
    TempFile path(b.text);
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"write", path.path()}), 2);
    // The message rows start with the colon themselves, so path and message are joined without
    // anything between them.
    EXPECT_EQ(cli.err, "vextan-cli: " + path.path() + b.message + "\n");
    EXPECT_TRUE(cli.pump.port.opens().empty());
}

// A file cut off in the middle, one without a family, and one whose family does not know a field.
// The family comes first because it decides which fields are allowed.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliBadFile,
    ::testing::Values(BadFileCase{"not_json", "{\"family\": 24,", ": the file holds no valid JSON"},
                      BadFileCase{"no_family", "{}", ": the settings file names no family"},
                      BadFileCase{"field_of_another_family",
                                  R"({"family":920,"ATHP":"0","ATCH":"C"})",
                                  ": ATCH is no field of the 920 MHz family"}),
    ByName{});

// A file that is complete and valid except for one changed value.
struct BadValueCase {
    const char* name;
    const char* change;   // JSON merged into a file read from a factory-fresh modem
    const char* message;  // after "vextan-cli: FILE: "
    friend void PrintTo(const BadValueCase& b, std::ostream* os) { *os << b.name; }
};

class CliBadValue : public ::testing::TestWithParam<BadValueCase> {};

// The whole file is checked before the port opens: a value the window would refuse,
// or that the modem would take for something else, sends nothing at all. The same
// file is refused by verify.
TEST_P(CliBadValue, ExitsTwoAndSendsNothing) {
    const BadValueCase& b = GetParam();
    Json file = Json::parse(factoryFile(Family::Band24));
    // merge_patch replaces the members named in the change and keeps the rest. A null in the
    // change would remove a member instead of setting it.
    file.merge_patch(Json::parse(b.change));
    TempFile path(file.dump());
    // Each command gets a fresh modem and a fresh Cli, so nothing from write can make verify pass.
    for (const char* command : {"write", "verify"}) {
        SCOPED_TRACE(command);
        sim::ModemPeer peer(modemOf(Family::Band24));
        Cli cli;
        EXPECT_EQ(cli.run(peer, {command, path.path()}), 2);
        EXPECT_EQ(cli.err, "vextan-cli: " + path.path() + ": " + b.message + "\n");
        EXPECT_EQ(cli.out, "");
        EXPECT_TRUE(cli.pump.port.opens().empty());
        EXPECT_EQ(cli.pump.port.sentText(), "");
        EXPECT_EQ(peer.modem().savedValue("ID"), "3332");
    }
}

// Control characters are shown as escapes, "\r" or "\x07", so they do not act on the terminal. A
// long text is cut after 40 characters and marked with dots. The message about the key leaves its
// digits out. ATEE stands last in the file, which shows that the check runs to the end before the
// port opens.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliBadValue,
    ::testing::Values(
        BadValueCase{"control_character_in_a_text", R"({"ATCH":"C\rATWR"})",
                     "ATCH holds a control character: \"C\\rATWR\""},
        BadValueCase{
            "text_of_95_characters",
            R"({"ATCH":"11111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"})",
            "ATCH must be an item of its list (\"C\" to \"17\"), not "
            "\"1111111111111111111111111111111111111111...\""},
        BadValueCase{"command_as_network_id", R"({"ATID":"ATWR"})",
                     "ATID must be 1 to 4 hex digits, without \"0x\", not \"ATWR\""},
        BadValueCase{"key_of_31_digits", R"({"ATKY":"0123456789ABCDEF0123456789ABCDE"})",
                     "ATKY must be exactly 32 hex digits"},
        BadValueCase{"empty_hex", R"({"ATDH":""})",
                     "ATDH must be 1 to 8 hex digits, without \"0x\", not \"\""},
        BadValueCase{"blank_inside_hex", R"({"ATDL":"12 34"})",
                     "ATDL must be 1 to 8 hex digits, without \"0x\", not \"12 34\""},
        BadValueCase{"control_character_in_a_label", R"({"ATVR":"1.0\u0007"})",
                     "ATVR holds a control character: \"1.0\\x07\""},
        BadValueCase{"bad_last_field", R"({"ATEE":7})",
                     "ATEE must be an item number from 0 to 1, or null for no item"}),
    ByName{});

TEST(CliWrite, WhatIsNoRegularFileExitsTwoWithAMessage) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    // The process number keeps test runs that go on at the same time from using the same name.
    const std::string fifo = dir + "/vextan-cli-fifo-" + std::to_string(::getpid());
    // Opening a FIFO for reading blocks until someone writes, so a program that did not look at
    // the file type first would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {dir, dir + " is a directory"},
        {fifo, fifo + " is not a regular file"},
    };
    for (const auto& [path, message] : cases) {
        sim::ModemPeer peer(modemOf(Family::Band24));
        Cli cli;
        // EXPECT lets the loop continue after a failure, so the FIFO is removed at the end in that
        // case too.
        EXPECT_EQ(cli.run(peer, {"write", path}), 2) << path;
        EXPECT_EQ(cli.err, "vextan-cli: " + message + "\n");
        EXPECT_TRUE(cli.pump.port.opens().empty());
    }
    std::remove(fifo.c_str());
}

// A channel that the file's series holds but the modem's does not is found once the
// modem is identified; nothing is written.
TEST(CliWrite, AChannelOutsideTheModemsSeriesIsRefusedAfterTheIdentification) {
    Json file = Json::parse(factoryFile(Family::Band24));
    // The file claims series 3, where channel 19 is accepted, so it passes the check before the
    // port opens. The modem is of series 1, whose list ends at 17.
    file["series"] = 3;
    file["ATCH"] = "19";
    TempFile path(file.dump());
    sim::ModemPeer peer(modemOf(Family::Band24, 1));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"write", path.path()}), 2);
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATHV\rATCN\r");
    EXPECT_EQ(cli.err, "vextan-cli: " + path.path() +
                           ": ATCH must be an item of its list (\"C\" to \"17\"), not \"19\": "
                           "nothing written\n");
}

// --- verify -----------------------------------------------------------------------

struct VerifyCase {
    // The first entry of the change list has a double role: it is one of the values to be written
    // back, and later the single change that verify has to report.
    const char* name;
    Family family;
    int series;
    std::vector<std::pair<const char*, const char*>> change;  // the modem after the read
    std::string difference;  // what verify prints after a change of its first register
    friend void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }
};

class CliVerify : public ::testing::TestWithParam<VerifyCase> {};

// Read, save, change the modem, write the file back with --verify, verify again, read
// again: the file comes back byte for byte. A later change is found.
TEST_P(CliVerify, RoundTripIsVerifiedAndALaterChangeIsFound) {
    const VerifyCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family, c.series));
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"read", "--json"}), 0) << cli.err;
    const std::string saved = cli.out;
    TempFile file(saved);
    // Changed after the file was saved, so the write has something to put right.
    for (const auto& [name, value] : c.change) ASSERT_TRUE(peer.modem().preset(name, value));

    ASSERT_EQ(cli.run(peer, {"write", "--verify", file.path()}), 0) << cli.err;
    EXPECT_EQ(cli.out, "");
    // The first line comes from the write and the second from the verification that follows in the
    // same run.
    EXPECT_EQ(cli.err,
              "Writing modem settings complete!\nThe modem holds the settings of the panel.\n");
    for (const auto& [name, value] : c.change) {
        // Also catches a row whose change equals the factory value, which would prove nothing.
        EXPECT_NE(peer.modem().savedValue(name), value) << name << " was not written back";
    }

    ASSERT_EQ(cli.run(peer, {"verify", file.path()}), 0) << cli.err;
    EXPECT_EQ(cli.out, "");
    ASSERT_EQ(cli.run(peer, {"read", "--json"}), 0) << cli.err;
    EXPECT_EQ(cli.out, saved);

    const auto& [name, value] = c.change.front();
    ASSERT_TRUE(peer.modem().preset(name, value));
    // The sent text still holds the ATWR of the write above. Marking its length limits the last
    // check to what verify sent.
    const std::size_t sentBefore = cli.pump.port.sentText().size();
    EXPECT_EQ(cli.run(peer, {"verify", file.path()}), 1);
    EXPECT_EQ(cli.out, c.difference + "\n");
    EXPECT_EQ(cli.err, "1 setting differs from the panel; see standard output.\n");
    EXPECT_EQ(cli.sentSince(sentBefore).find("ATWR"), std::string::npos) << "verify wrote";
}

// A difference is printed in the words of the panel and not as register values: PL 1 against 4
// reads LOW against HIGHEST, and the network ID gets its "0x". The text names the panel's value
// first and the modem's second.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliVerify,
    ::testing::Values(
        VerifyCase{"Corvane1",
                   Family::Band24,
                   1,
                   {{"CH", "11"}, {"ID", "ABCD"}, {"MY", "7"}, {"D6", "1"}},
                   "Channel Number: panel C, modem 11"},
        VerifyCase{"Corvane3",
                   Family::Band24,
                   3,
                   {{"PL", "1"}, {"DH", "13A200"}, {"EE", "1"}},
                   "RF Transmit Power Level: panel HIGHEST, modem LOW"},
        VerifyCase{"Bellith",
                   Family::Band868,
                   0,
                   {{"ID", "12"}, {"DL", "2"}, {"D7", "7"}},
                   "Network ID: panel 0x7FFF, modem 0x12"},
        VerifyCase{"Quenta",
                   Family::Band920,
                   0,
                   {{"CS", "3"}, {"HP", "5"}, {"DT", "FFFF"}},
                   "Flow Control: panel CTS ONLY (RS232 Modem Only), modem RS485 Mode (RS485 "
                   "Modem Only)"}),
    ByName{});

TEST(CliVerifyFile, OfAnotherFamilyExitsTwoAfterTheHardwareVersion) {
    TempFile path(factoryFile(Family::Band920));
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"verify", path.path()}), 2);
    // One command is enough to see the mismatch. No register is read, and the modem is sent out of
    // command mode.
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATHV\rATCN\r");
    EXPECT_EQ(cli.err,
              "This modem is a 868 MHz modem; the panel holds settings of a 920 MHz modem.\n");
    EXPECT_EQ(cli.out, "");
}

TEST(CliVerifyFile, SilentModemExitsOne) {
    TempFile path(factoryFile(Family::Band24));
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"verify", path.path()}), 1);
    EXPECT_EQ(cli.err, "Error verifying settings!\nerror: no reply to ATHV within 2 s\n");
    EXPECT_EQ(cli.out, "");
}

TEST(CliVerifyFile, AWriteThatFailsIsNotVerified) {
    TempFile path(factoryFile(Family::Band868));
    sim::ModemPeer peer(modemOf(Family::Band868));
    peer.modem().faults().errorOn = {"ATID"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"write", "--verify", path.path()}), 1);
    EXPECT_EQ(cli.err,
              "Error writing settings!\nerror: the modem answered \"ERROR\" to ATID7FFF\n");
    // ATHV is no sign of a verification, since the write sends it to identify the modem. ATVR
    // belongs to the read that a verification makes.
    EXPECT_EQ(cli.pump.port.sentText().find("ATVR"), std::string::npos);
}

TEST(CliVerifyFile, TheKeyIsNotVerifiable) {
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    Json file = Json::parse(factoryFile(Family::Band24));
    file["ATKY"] = key;
    TempFile path(file.dump());
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"--verbose", "write", "--verify", path.path()}), 0) << cli.err;
    EXPECT_TRUE(peer.modem().keyMatches(key));
    // The modem does not give its key back, so the window says that it was not compared. The run
    // still counts as a success.
    EXPECT_TRUE(contains(cli.err, "AES Encryption Key: not verifiable\n")) << cli.err;
    EXPECT_FALSE(contains(cli.err, key));
    EXPECT_EQ(cli.out, "");
}

// The replies come from a table in malformed_replies.h. An entry with an empty difference is no
// value at all; the others are proper values that differ from the file.
class CliMalformedReply : public ::testing::TestWithParam<test::MalformedReply> {};

// A reply that is no value fails read, verify and write --verify alike; one that
// carries a value other than the file's is a difference. Neither is ever "holds".
TEST_P(CliMalformedReply, IsNeverASuccessWithAValueTheModemDoesNotHold) {
    const test::MalformedReply& c = GetParam();
    TempFile path(factoryFile(c.family));
    sim::ModemPeer peer(modemOf(c.family));
    // The command is answered with this text on each request, so the read, the verify and the
    // write below meet the same reply.
    peer.modem().faults().replyOn = {{c.command, c.reply}};
    const bool malformed = c.difference.empty();
    Cli cli;

    const int readCode = cli.run(peer, {"read"});
    if (malformed) {
        EXPECT_EQ(readCode, 1);
        EXPECT_EQ(cli.out, "");
        EXPECT_TRUE(contains(cli.err, "error: the modem answered \"")) << cli.err;
        EXPECT_FALSE(contains(cli.err, "complete")) << cli.err;
        // A quoted reply is cut after 40 characters, so 41 equal digits in a row would mean that
        // it was shown in full.
        EXPECT_FALSE(contains(cli.err, std::string(41, '1'))) << "a reply echoed uncut";
    } else {
        EXPECT_EQ(readCode, 0) << cli.err;
        EXPECT_TRUE(contains(cli.out, "Network ID: 0x12\n")) << cli.out;
    }

    // write --verify sends the file's values first. The modem takes them but goes on giving the
    // fixed reply when asked, so the verification behind the write has to fail too.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"verify", path.path()},
          std::vector<std::string>{"write", "--verify", path.path()}}) {
        SCOPED_TRACE(args.front());
        const std::size_t sentBefore = cli.pump.port.sentText().size();
        EXPECT_EQ(cli.run(peer, args), 1);
        EXPECT_FALSE(contains(cli.err, "holds")) << cli.err;
        if (malformed) {
            EXPECT_EQ(cli.out, "");
            EXPECT_TRUE(contains(cli.err, "error: the modem answered \"")) << cli.err;
        } else {
            EXPECT_EQ(cli.out, c.difference + "\n");
            EXPECT_TRUE(
                cli.err.ends_with("1 setting differs from the panel; see standard output.\n"))
                << cli.err;
        }
        // Whatever the read found, a verification ends with the modem out of command
        // mode.
        const std::string sent = cli.sentSince(sentBefore);
        // "ATCN" and its carriage return are the last five characters of what this run sent.
        EXPECT_EQ(sent.substr(sent.size() - 5), "ATCN\r") << sent;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliMalformedReply, ::testing::ValuesIn(test::malformedReplies()),
                         ByName{});

// --- restore ----------------------------------------------------------------------

TEST(CliRestore, WritesTheFactorySettingsAndKeepsTheInterfaceMode) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    presetCustom(peer.modem(), Family::Band920);
    Cli cli;
    // The line options match the preset interface, without which the read that comes before the
    // restore would get no answer.
    ASSERT_EQ(cli.run(peer, {"--baud", "19200", "--parity", "odd", "restore"}), 0) << cli.err;
    EXPECT_EQ(cli.err, "Reading modem settings complete!\nRestore factory settings complete!\n");
    // The custom values 5, 7FF0 and FFFF for HP, ID and DT are back at the factory ones. CS stays
    // at 3, the preset flow control: resetting it could cut off a modem wired for RS485.
    const auto& modem = peer.modem();
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, const char*>>{{"HP", "0"},
                                                          {"ID", "3332"},
                                                          {"DT", "0"},
                                                          {"PL", "4"},
                                                          {"BD", "3"},
                                                          {"NB", "0"},
                                                          {"CS", "3"},
                                                          {"RT", "0"}}) {
        EXPECT_EQ(modem.savedValue(name), value) << name;
    }
    // The restore changes the modem's baud rate to 9600 without parity. The PC has to reopen its
    // port with the same settings, hence the second open.
    ASSERT_EQ(cli.pump.port.opens().size(), 2u);
    EXPECT_EQ(cli.pump.port.opens().back().baudRate, 9600);
    EXPECT_EQ(cli.pump.port.opens().back().parity, Parity::None);
}

TEST(CliRestore, SilentModemExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"restore"}), 1);
    EXPECT_EQ(cli.err, "Error reading settings!\nerror: no reply to ATHV within 2 s\n");
}

TEST(CliRestore, RefusedWriteExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    // The write of the factory channel; the read before it is answered.
    peer.modem().faults().errorOn = {"ATCHC"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"restore"}), 1);
    EXPECT_EQ(cli.err,
              "Reading modem settings complete!\nError restoring factory settings!\n"
              "error: the modem answered \"ERROR\" to ATCHC\n");
}

// --- force modes ------------------------------------------------------------------

struct ForceCase {
    // A forced interface mode for one family, with the commands it takes and the text that reports
    // it.
    const char* name;
    std::vector<std::string> args;
    Family family;
    // The register commands between "+++" and the closing ATWR and ATCN, each with its carriage
    // return.
    std::string commands;  // after "+++"
    const char* complete;
    friend void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.name; }
};

// The 2.4 GHz and 868 MHz families choose the mode with D7, 7 for RS485 and 4 for RS422. The 920
// MHz family uses CS with 3 or 4 and sets RT to 0 as well, so its rows have two commands.
std::vector<ForceCase> forceCases() {
    return {{"rs485_24",
             {"force-rs485", "--family", "24"},
             Family::Band24,
             "ATD77\r",
             "Forcing RS485 Mode complete!"},
            {"rs422_868",
             {"force-rs422", "--family", "868"},
             Family::Band868,
             "ATD74\r",
             "Forcing RS422 Mode complete!"},
            {"rs485_920",
             {"force-rs485", "--family", "920"},
             Family::Band920,
             "ATCS3\rATRT0\r",
             "Forcing RS485 Mode complete!"},
            {"rs422_920",
             {"force-rs422", "--family", "920"},
             Family::Band920,
             "ATCS4\rATRT0\r",
             "Forcing RS422 Mode complete!"}};
}

class CliForce : public ::testing::TestWithParam<ForceCase> {};

TEST_P(CliForce, AnsweringModemExitsZero) {
    const ForceCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    Cli cli;
    EXPECT_EQ(cli.run(peer, c.args), 0) << cli.err;
    // There is no ATHV in the sequence. The modem is not identified, so the family has to come
    // from the command line.
    EXPECT_EQ(cli.pump.port.sentText(), "+++" + c.commands + "ATWR\rATCN\r");
    EXPECT_EQ(cli.err, std::string(c.complete) + "\n");
    EXPECT_EQ(cli.out, "");
}

/// The first command of the step, without its CR.
std::string firstCommand(const ForceCase& c) { return c.commands.substr(0, c.commands.find('\r')); }

/// The completion text with "complete!" replaced by its "not confirmed" form.
std::string notConfirmed(const ForceCase& c) {
    // Cuts the text before " complete!", so "Forcing RS485 Mode complete!" becomes "Forcing RS485
    // Mode not confirmed: ...".
    const std::string complete = c.complete;
    return complete.substr(0, complete.find(" complete!")) +
           " not confirmed: the modem did not answer OK to every command.";
}

TEST_P(CliForce, SilentModemExitsOneThoughTheSequenceRanThrough) {
    const ForceCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, c.args), 1);
    // Other commands stop at the first silence, but this sequence is sent to its end, ATWR
    // included. A modem whose replies do not reach the PC may still take the mode.
    EXPECT_EQ(cli.pump.port.sentText(), "+++" + c.commands + "ATWR\rATCN\r");
    // The error names the first command without a reply, although those after it stayed unanswered
    // as well.
    EXPECT_EQ(cli.err,
              notConfirmed(c) + "\nerror: no reply to " + firstCommand(c) + " within 2 s\n");
}

TEST_P(CliForce, RefusingModemExitsOne) {
    const ForceCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    // The first four characters, "ATD7" or "ATCS", refuse the first command whatever its value. In
    // the 920 MHz rows ATRT0 is still answered, so one refusal is enough for "not confirmed".
    peer.modem().faults().errorOn = {c.commands.substr(0, 4)};
    Cli cli;
    EXPECT_EQ(cli.run(peer, c.args), 1);
    EXPECT_EQ(cli.err, notConfirmed(c) + "\nerror: the modem answered \"ERROR\" to " +
                           firstCommand(c) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cli, CliForce, ::testing::ValuesIn(forceCases()), ByName{});

// --- discover ---------------------------------------------------------------------

TEST(CliDiscover, PrintsTheCombinationFoundAndTheSettings) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // Value 4 is 19200 baud and NB 2 is odd parity, which the search has to find without line
    // options.
    ASSERT_TRUE(peer.modem().preset("BD", "4"));
    ASSERT_TRUE(peer.modem().preset("NB", "2"));  // odd
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"discover"}), 0) << cli.err;
    // The combination found is printed before the settings that were read with it.
    EXPECT_EQ(cli.out.rfind("PC Baud Rate: 19200\nPC Parity: ODD\nModel: Bellith\n", 0), 0u)
        << cli.out;
    EXPECT_TRUE(contains(cli.out, "Interface Data Rate: 19200\nParity: ODD\n")) << cli.out;
    EXPECT_EQ(cli.err, "Reading modem settings complete!\n");
}

TEST(CliDiscover, SilentModemExitsOneAfterEveryCombination) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"discover"}), 1);
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err,
              "Cannot find setttings!\n"
              "error: no \"OK\" to +++ at any baud rate and parity\n");
}

TEST(CliDiscover, ModemAnsweringErrorIsFoundButNotRead) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    // The escape does not begin with "AT" and still gets its "OK", so the search succeeds and the
    // read that follows fails.
    peer.modem().faults().errorOn = {"AT"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"discover"}), 1);
    // The combination is printed even though the command exits 1, because it was found and is of
    // use by itself.
    EXPECT_EQ(cli.out, "PC Baud Rate: 9600\nPC Parity: NONE\n");
    EXPECT_EQ(cli.err, "Invalid radio modem type!\nerror: the modem answered \"ERROR\" to ATHV\n");
}

TEST(CliDiscover, PortThatCannotBeReopenedExitsThree) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    // Ten virtual seconds in, the search is under way and reopens the port for its next
    // combination. That failure ends the search with 3 and is not counted as one more silent
    // attempt.
    cli.pump.schedule(10 * 1000 * sim::kMs, [&cli] {
        cli.pump.port.failNextOpen("Unable to open com port (/dev/ttyS0: busy)");
    });
    EXPECT_EQ(cli.run(peer, {"discover"}), 3);
    EXPECT_EQ(cli.err, "error: Unable to open com port (/dev/ttyS0: busy)\n");
}

// --- interrupts -------------------------------------------------------------------

const std::string kNotInCommandMode =
    "vextan-cli: interrupted: the modem was not in command mode; nothing was changed\n";
// For an interrupt after "+++" but before the answer. The program cannot tell yet that the modem
// listens, so it points to the modem's own time-out.
const std::string kInCommandMode =
    "vextan-cli: interrupted: the modem is still in command mode and leaves it by itself after "
    "its time-out\n";

// The predicates receive everything sent so far and tell when the signal is due. This one holds
// even for an empty text, so the interrupt comes before the first "+++".
std::function<bool(const std::string&)> sentAnything() {
    return [](const std::string&) { return true; };
}
// The text is captured by value because the returned function lives longer than the parameter.
std::function<bool(const std::string&)> sent(std::string text) {
    return [text](const std::string& all) { return all.find(text) != std::string::npos; };
}
// For text that must be the latest sent, so the interrupt falls in the wait for its reply.
std::function<bool(const std::string&)> endsWith(std::string text) {
    return [text](const std::string& all) { return all.ends_with(text); };
}

// One interrupt: the command it hits, the moment it comes and what the command must say about the
// modem's state.
struct InterruptCase {
    const char* name;
    std::vector<std::string> args;  // a "FILE" operand is replaced by a settings file
    int signal;
    std::function<bool(const std::string&)> when;
    // How long the modem takes to answer; it stretches a wait so that the interrupt can fall
    // inside it.
    sim::Micros replyDelay;
    int code;
    std::string lastLine;  // the line that ends standard error
    unsigned saves = 0;    // "ATWR" the modem carried out before the interrupt
    friend void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }
};

class CliInterrupt : public ::testing::TestWithParam<InterruptCase> {};

// An interrupt ends the command at its next wait, closes the port, and exits 128 and
// the signal's number with one line that says what was left unfinished. Nothing the
// command had not saved yet is saved.
TEST_P(CliInterrupt, EndsTheCommandClosesThePortAndSaysWhatIsUnfinished) {
    const InterruptCase& c = GetParam();
    TempFile file(factoryFile(Family::Band868));
    sim::ModemPeer peer(modemOf(Family::Band868));
    // The file holds 7FFF. A saved value that is still 1234 at the end shows that no setting from
    // the file was stored.
    ASSERT_TRUE(peer.modem().preset("ID", "1234"));
    peer.modem().faults().replyDelay = c.replyDelay;
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("FILE"), file.path());
    Cli cli;
    // Cli raises the signal once the predicate holds for the sent text.
    cli.signal = c.signal;
    cli.when = c.when;

    EXPECT_EQ(cli.run(peer, args), c.code) << cli.err;

    EXPECT_TRUE(cli.err.ends_with(c.lastLine)) << cli.err;
    // The first and the last occurrence are the same, so the word stands once. The check above
    // already requires it to be there.
    EXPECT_EQ(cli.err.find("interrupted"), cli.err.rfind("interrupted")) << "one line";
    EXPECT_EQ(cli.out, "");
    EXPECT_FALSE(cli.pump.port.isOpen());
    EXPECT_EQ(peer.modem().saveCount(), c.saves);
    EXPECT_EQ(peer.modem().savedValue("ID"), "1234");
}

// SIGINT has the number 2 and SIGTERM 15, which gives 130 and 143. The last lines follow the
// progress of the command: before command mode, before the answer to the escape, inside a session,
// while writing, and while leaving.
std::vector<InterruptCase> interruptCases() {
    const sim::Micros none = 0;
    return {
        {"ReadDuringTheFirstGuardWait",
         {"read"},
         SIGINT,
         sentAnything(),
         none,
         130,
         kNotInCommandMode},
        {"ReadBeforeTheModemAnswered", {"read"}, SIGINT, sent("+++"), none, 130, kInCommandMode},
        {"ReadWhileIdentifying",
         {"read", "--json"},
         SIGTERM,
         sent("ATHV\r"),
         none,
         143,
         "vextan-cli: interrupted: the modem was sent out of command mode; nothing was "
         "changed\n"},
        {"WriteAfterTheFirstSetting",
         {"write", "FILE"},
         SIGINT,
         [](const std::string& all) {
             // Waits for an ATID with a value behind it, the first setting of the write. "ATID"
             // followed by a carriage return would be a read, and the size check keeps the index
             // within the text.
             const auto at = all.find("ATID");
             return at != std::string::npos && at + 4 < all.size() && all[at + 4] != '\r';
         },
         none,
         130,
         "vextan-cli: interrupted while writing: the settings sent so far are not saved; the "
         "modem was sent out of command mode\n"},
        {"ForceWhileLeavingCommandMode",
         {"force-rs485", "--family", "868"},
         SIGTERM,
         endsWith("ATCN\r"),
         500 * sim::kMs,
         143,
         "vextan-cli: interrupted while the modem was leaving command mode\n",
         1},
        {"DiscoverDuringTheSecondAttempt",
         {"discover"},
         SIGINT,
         sent("++++++"),
         none,
         130,
         kNotInCommandMode},
    };
}

INSTANTIATE_TEST_SUITE_P(Cli, CliInterrupt, ::testing::ValuesIn(interruptCases()), ByName{});

TEST(CliInterrupt, DiscoverOnATerminalShowsEachAttemptUntilTheInterrupt) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    cli.errIsTerminal = true;
    cli.signal = SIGINT;
    cli.when = sent("+++++++++");  // the third attempt's "+++"
    // The search is stopped by the signal during an attempt and does not run through the remaining
    // combinations.
    EXPECT_EQ(cli.run(peer, {"discover"}), 130);
    EXPECT_EQ(cli.err,
              "1200 baud, no parity: 1 of 24\n"
              "2400 baud, no parity: 2 of 24\n"
              "4800 baud, no parity: 3 of 24\n" +
                  kNotInCommandMode);
    EXPECT_EQ(cli.pump.port.sentText(), "+++++++++");
    EXPECT_FALSE(cli.pump.port.isOpen());
}

// The way standard error is connected and the number of progress lines expected from it.
struct ProgressCase {
    const char* name;
    bool terminal;
    std::vector<std::string> args;
    std::size_t lines;  // progress lines
    friend void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
};

class CliDiscoverProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(CliDiscoverProgress, OneLinePerAttemptOnATerminalOrWhenVerbose) {
    const ProgressCase& c = GetParam();
    sim::ModemPeer peer(modemOf(Family::Band24));
    // A silent modem forces the search through all 24 combinations, so the count of lines is
    // fixed.
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    cli.errIsTerminal = c.terminal;
    EXPECT_EQ(cli.run(peer, c.args), 1);
    std::size_t progress = 0;
    // Counts by the end that the progress lines share. Going on one character behind a match is
    // enough to find the next line and not the same one again.
    for (std::size_t at = cli.err.find(" of 24\n"); at != std::string::npos;
         at = cli.err.find(" of 24\n", at + 1)) {
        ++progress;
    }
    EXPECT_EQ(progress, c.lines) << cli.err;
    if (c.lines > 0) {
        // Even parity at the highest rate is the last attempt, so this line shows that the
        // numbering reaches its total.
        EXPECT_TRUE(contains(cli.err, "115200 baud, even parity: 24 of 24\n")) << cli.err;
    }
    EXPECT_TRUE(cli.err.ends_with(
        "Cannot find setttings!\nerror: no \"OK\" to +++ at any baud rate and parity\n"))
        << cli.err;
}

// A quiet run into a pipe prints no progress, which keeps logs and scripts free of it. A terminal
// or --verbose brings all 24 lines.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliDiscoverProgress,
    ::testing::Values(ProgressCase{"PipeQuiet", false, {"discover"}, 0},
                      ProgressCase{"Terminal", true, {"discover"}, 24},
                      ProgressCase{"PipeVerbose", false, {"--verbose", "discover"}, 24}),
    ByName{});

}  // namespace
}  // namespace vextan::cli
