/*
 * Types commands into an AtConsole through the send helper and compares three views of each: the
 * Outcome, the ConsoleExchange that the console fills in, and the bytes that reached the port.
 * Faults set on the modem model beforehand make it echo, answer ERROR or stay silent. The console
 * stays in command mode from one send to the next until ATCN, leave() or a missing reply ends it,
 * so the order of sends within a test matters.
 */
#include "procedures/at_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulated.h"

// The AT console on virtual time against the modem model: one command-mode session
// for many commands, "ATCN" ending it, the safe-command check before anything is
// sent, and the key masked wherever the console or the window shows it.

namespace vextan::test {
namespace {

using emulator::Family;

// Both parts are needed: a command answered with ERROR has a failed outcome and still a reply in
// its exchange, while silence leaves the reply empty.
struct Sent {
    Outcome outcome;
    ConsoleExchange exchange;
};

// Wraps the console's send in a run of the core, which also lets a test call it from inside
// another run. The console fills the exchange by reference, and the caller gets a copy of both
// parts.
Sent send(Rig& rig, AtConsole& console, const std::string& typed) {
    Sent sent{Outcome::completed(), {}};
    sent.outcome = rig.core.run([&] { return console.send(typed, sent.exchange); });
    return sent;
}

TEST(AtConsole, OneCommandModeSessionForManyCommandsUntilAtcn) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Rig rig(peer);
    AtConsole console(rig.core);

    const Sent id = send(rig, console, "ATID");
    ASSERT_TRUE(id.outcome) << id.outcome.message();
    EXPECT_EQ(id.exchange.command, "ATID");
    EXPECT_EQ(id.exchange.reply, "7FFF");
    EXPECT_TRUE(console.inCommandMode());
    // The guard wait before "+++": a second of silence since Connect.
    EXPECT_GE(rig.sentAt("+++"), 1'000'000U);

    const Sent power = send(rig, console, "ATPL");
    ASSERT_TRUE(power.outcome);
    EXPECT_EQ(power.exchange.reply, "4");
    const Sent leave = send(rig, console, "atcn");
    ASSERT_TRUE(leave.outcome);
    EXPECT_EQ(leave.exchange.reply, "OK");
    EXPECT_FALSE(console.inCommandMode());
    EXPECT_FALSE(peer.modem().inCommandMode());
    // Leaving is the channel's own step, in its own spelling.
    EXPECT_EQ(commands(rig.pump.port.sentText()),
              (std::vector<std::string>{"+++", "ATID\r", "ATPL\r", "ATCN\r"}));

    // After "ATCN" the next command enters command mode again.
    const Sent again = send(rig, console, "ATID");
    ASSERT_TRUE(again.outcome);
    EXPECT_EQ(commands(rig.pump.port.sentText()),
              (std::vector<std::string>{"+++", "ATID\r", "ATPL\r", "ATCN\r", "+++", "ATID\r"}));
    // leave() is the other way out of command mode, without a typed ATCN.
    EXPECT_TRUE(console.leave());
    EXPECT_FALSE(peer.modem().inCommandMode());
}

TEST(AtConsole, TheWindowLogsEachCommandAndReply) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Rig rig(peer);
    AtConsole console(rig.core);
    ASSERT_TRUE(send(rig, console, "ATID").outcome);
    ASSERT_TRUE(console.leave());
    // The escape is logged as a sentence and not as "+++". The typed command keeps its carriage
    // return in the log, the reply comes without one.
    EXPECT_EQ(rig.win.lines, (std::vector<std::string>{"Entering Command Mode...", "OK", "ATID\r",
                                                       "7FFF", "Exiting command mode...", "OK"}));
}

// The echo of a command is no reply: the line after it is.
TEST(AtConsole, TheKeyIsMaskedInTheExchangeAndTheWindowAndItsEchoIsNoReply) {
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    sim::ModemPeer peer(modemOf(Family::Band868));
    peer.modem().faults().echoOn = {"ATKY"};
    Rig rig(peer);
    AtConsole console(rig.core);

    const Sent sent = send(rig, console, "ATKY" + key);

    // One star for each of the key's 32 digits: the length can be seen, the digits cannot.
    const std::string masked = "ATKY" + std::string(32, '*');
    EXPECT_EQ(sent.exchange.command, masked);
    ASSERT_TRUE(sent.exchange.reply.has_value());
    EXPECT_EQ(*sent.exchange.reply, "OK");
    EXPECT_TRUE(sent.outcome);
    EXPECT_TRUE(peer.modem().keyMatches(key));
    EXPECT_EQ(sent.outcome.command().find("0011"), std::string::npos);
    // The mask is for display only; the port has to carry the real key, or the modem would store
    // stars.
    EXPECT_NE(rig.pump.port.sentText().find("ATKY" + key + "\r"), std::string::npos);
    for (const auto& line : rig.win.lines) EXPECT_EQ(line.find("00112233"), std::string::npos);
}

// A modem with its echo on: each command comes back before its reply, the reply
// decides, and "ATCN" is answered and obeyed.
TEST(AtConsole, EchoedCommandsAreNoReplies) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // An entry matches the start of a command, so "AT" covers each command typed here, as "ATKY"
    // covered the one with the key behind it.
    peer.modem().faults().echoOn = {"AT"};
    peer.modem().faults().errorOn = {"ATXX"};
    Rig rig(peer);
    AtConsole console(rig.core);

    const Sent id = send(rig, console, "ATID");
    EXPECT_TRUE(id.outcome);
    EXPECT_EQ(id.exchange.reply, std::optional<std::string>("7FFF"));
    const Sent bad = send(rig, console, "ATXX");
    EXPECT_EQ(bad.outcome.kind(), Outcome::Kind::ModemFailed);
    EXPECT_EQ(bad.exchange.reply, std::optional<std::string>("ERROR"));
    EXPECT_TRUE(rig.core.run([&] { return console.leave(); }));
    EXPECT_FALSE(peer.modem().inCommandMode());
    EXPECT_EQ(rig.win.lines.back(), "OK");
}

struct RefusedCase {
    const char* name;
    std::string typed;
};

class AtConsoleRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(AtConsoleRefusal, NothingIsSentAndTheReasonIsGiven) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Rig rig(peer);
    AtConsole console(rig.core);
    // The static check must give a reason from the text alone; the send below then has to refuse
    // the same text before the escape goes out.
    EXPECT_FALSE(AtConsole::refusal(GetParam().typed).empty());

    const Sent sent = send(rig, console, GetParam().typed);

    EXPECT_EQ(sent.outcome.kind(), Outcome::Kind::Refused);
    EXPECT_FALSE(sent.outcome.message().empty());
    EXPECT_TRUE(rig.pump.port.sentText().empty());
    EXPECT_FALSE(console.inCommandMode());
}

// TooLong has 99 characters, one more than the 98 accepted in the test after this. CarriageReturn
// would put two commands on the line in one send, and Undefined holds a byte beyond ASCII.
INSTANTIATE_TEST_SUITE_P(AtConsole, AtConsoleRefusal,
                         ::testing::Values(RefusedCase{"Empty", ""}, RefusedCase{"Blanks", "  "},
                                           RefusedCase{"Escape", "+++"},
                                           RefusedCase{"CarriageReturn", "ATID\rATWR"},
                                           RefusedCase{"Tab", "AT\tID"},
                                           RefusedCase{"Undefined", "ATID\x81"},
                                           RefusedCase{"TooLong", "AT" + std::string(97, 'A')}),
                         ByName());

TEST(AtConsole, TheLongestCommandTheModemTakesIsSent) {
    // "AT" and 96 more make 98 characters. Only the check is asked here, so no modem is needed.
    EXPECT_TRUE(AtConsole::refusal("AT" + std::string(96, 'A')).empty());
}

TEST(AtConsole, ErrorFailsTheCommandAndKeepsCommandMode) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    peer.modem().faults().errorOn = {"ATXX"};
    Rig rig(peer);
    AtConsole console(rig.core);

    const Sent sent = send(rig, console, "ATXX");

    ASSERT_EQ(sent.outcome.kind(), Outcome::Kind::ModemFailed);
    EXPECT_EQ(sent.outcome.command(), "ATXX");
    EXPECT_EQ(sent.outcome.reply(), "ERROR");
    EXPECT_EQ(sent.exchange.reply, "ERROR");
    EXPECT_EQ(AtConsole::failure(sent.outcome), "the modem answered \"ERROR\" to ATXX");
    // ERROR is still an answer, so the modem is known to be in command mode and the session goes
    // on.
    EXPECT_TRUE(console.inCommandMode());
    EXPECT_TRUE(console.leave());
    EXPECT_FALSE(peer.modem().inCommandMode());
}

TEST(AtConsole, NoReplyFailsTheCommandAndTheNextEntersAgain) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    peer.modem().faults().silentOn = {"ATPL"};
    Rig rig(peer);
    AtConsole console(rig.core);

    const Sent sent = send(rig, console, "ATPL");

    ASSERT_EQ(sent.outcome.kind(), Outcome::Kind::ModemFailed);
    EXPECT_FALSE(sent.outcome.reply().has_value());
    EXPECT_FALSE(sent.exchange.reply.has_value());
    EXPECT_EQ(AtConsole::failure(sent.outcome), "no reply to ATPL within 2 s");
    // After silence the modem's state is unknown, so the console counts itself out of command
    // mode. The traffic below shows the result: a new "+++" before the next command and no ATCN in
    // between.
    EXPECT_FALSE(console.inCommandMode());
    ASSERT_TRUE(send(rig, console, "ATID").outcome);
    EXPECT_EQ(commands(rig.pump.port.sentText()),
              (std::vector<std::string>{"+++", "ATPL\r", "+++", "ATID\r"}));
}

TEST(AtConsole, WithoutOkToTheEscapeNoCommandIsSent) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // Zero makes the model silent from the start, so even the escape gets no OK.
    peer.modem().faults().silentAfter = 0;
    Rig rig(peer);
    AtConsole console(rig.core);

    const Sent sent = send(rig, console, "ATID");

    ASSERT_EQ(sent.outcome.kind(), Outcome::Kind::ModemFailed);
    // The outcome names the step that failed, which is the escape and not the typed command.
    EXPECT_EQ(sent.outcome.command(), "+++");
    EXPECT_EQ(AtConsole::failure(sent.outcome), "no reply to +++ within 2 s");
    EXPECT_EQ(rig.pump.port.sentText(), "+++");
    EXPECT_FALSE(console.inCommandMode());
}

TEST(AtConsole, AClosedPortRefusesAndSendsNothing) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // With false the rig starts without an open port.
    Rig rig(peer, false);
    AtConsole console(rig.core);
    const Sent sent = send(rig, console, "ATID");
    EXPECT_EQ(sent.outcome.kind(), Outcome::Kind::Refused);
    EXPECT_EQ(sent.outcome.message(), "First connect to COM Port!");
    EXPECT_TRUE(rig.pump.port.sentText().empty());
}

TEST(AtConsole, NoCommandWhileAnotherExchangeRuns) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Rig rig(peer);
    AtConsole console(rig.core);
    // Starts as completed, so the Refused checked below can only come from the nested call.
    Sent nested{Outcome::completed(), {}};
    (void)rig.core.run([&] {
        // This starts a run inside a run. The inner one has to be refused at once, since waiting
        // for the outer one, which cannot end before it, would never finish.
        nested = send(rig, console, "ATID");
        return Outcome::completed();
    });
    EXPECT_EQ(nested.outcome.kind(), Outcome::Kind::Refused);
    EXPECT_TRUE(rig.pump.port.sentText().empty());
}

}  // namespace
}  // namespace vextan::test
