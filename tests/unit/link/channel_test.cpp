/*
 * Drives the command channel against a simulated clock, port and modem, and checks timing,
 * logging, errors and cancelling. The peer answers by looking up the sent text in its replies, so
 * these are set before the command goes out; pump.now gives the simulated time, the port records
 * what was sent, and win records what the operator would see. Waits return when a line is complete
 * or their ticks run out, while a cancel leaves them by unwinding. Core::run and Core::exchange
 * are the outer layer that turns such an exit, or a port error, into a result.
 */
#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"

namespace vextan::test {
namespace {

using sim::kMs;

// The wait counts 20 ticks of 100 ms. The first tick can come at any point of its period, so the
// total lies between 1900 and 2000 ms.
TEST_F(ChannelFixture, ReplyWaitWithoutReplyLastsNineteenToTwentyTicks) {
    connect();
    channel.sendCommand("ATHV\r");
    const auto start = pump.now;
    channel.waitForReply();
    const auto waited = pump.now - start;
    EXPECT_GE(waited, 1900 * kMs);
    EXPECT_LE(waited, 2000 * kMs);
    EXPECT_FALSE(channel.replyReady());
}

TEST_F(ChannelFixture, ReplyWaitEndsWithTheLine) {
    peer.replies["ATHV\r"] = "1D\r";
    peer.delay = 300 * kMs;
    connect();
    const auto start = pump.now;
    channel.sendCommand("ATHV\r");
    channel.waitForReply();
    // The wait ends with the delivery itself and is not rounded up to a tick.
    EXPECT_EQ(pump.now - start, 300 * kMs);
    EXPECT_EQ(channel.replyLine(), "1D");
}

TEST_F(ChannelFixture, WaitOnACompleteLineReturnsWithoutPumping) {
    connect();
    channel.sendCommand("ATHV\r");
    pump.port.deliver(bytes("1D\r"));
    // The line is complete before the wait begins, so an unchanged pump count shows that the wait
    // looked at it first.
    const auto pumps = pump.pumps();
    channel.waitForReply();
    EXPECT_EQ(pump.pumps(), pumps);
}

// The first tick takes the count from 1 to 0, and the second must not take it below.
TEST_F(ChannelFixture, TickAtZeroStaysZero) {
    channel.startCountdown(1);
    channel.onTick();
    channel.onTick();
    EXPECT_EQ(channel.ticksLeft(), 0);
}

TEST_F(ChannelFixture, EnterCommandModeGuardsThenSendsPlusesAndLogsTheReply) {
    peer.replies["+++"] = "OK\r";
    connect();
    const auto start = pump.now;
    channel.enterCommandMode(false);
    // The three plus signs go out as separate writes, so the time of the first one marks the end
    // of the guard silence.
    ASSERT_EQ(pump.port.sent().size(), 3u);
    const auto guard = pump.port.sent().front().at - start;
    EXPECT_GE(guard, 1000 * kMs);
    EXPECT_LE(guard, 1100 * kMs);
    EXPECT_EQ(pump.port.sentText(), "+++");
    EXPECT_EQ(win.lines, (std::vector<std::string>{"Entering Command Mode...", "OK"}));
}

// The "OK" arrives early, but with the fixed wait it neither shortens the 20 ticks nor gets
// logged.
TEST_F(ChannelFixture, EnterCommandModeWithFixedWaitRunsTheFullTwentyTicks) {
    peer.replies["+++"] = "OK\r";
    connect();
    channel.enterCommandMode(true);
    const auto sentAt = pump.port.sent().back().at;
    EXPECT_GE(pump.now - sentAt, 1900 * kMs);
    EXPECT_LE(pump.now - sentAt, 2000 * kMs);
    EXPECT_EQ(win.lines, (std::vector<std::string>{"Entering Command Mode..."}));
}

// The result and the log are separate: a wrong reply is still shown to the operator, and silence
// shows nothing.
struct ProbeCase {
    const char* name;
    const char* reply;  // nullptr: no reply
    bool result;
    bool logged;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeTest : public ChannelFixture, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, OnlyExactlyOkCounts) {
    if (GetParam().reply) peer.replies["+++"] = GetParam().reply;
    connect();
    EXPECT_EQ(channel.probeCommandMode(), GetParam().result);
    EXPECT_EQ(win.lines.size(), GetParam().logged ? 1u : 0u);
}

// "\r\nOK\r\n" passes because leading line ends are dropped, while "OK " fails because a trailing
// blank stays part of the line.
INSTANTIATE_TEST_SUITE_P(Replies, ProbeTest,
                         ::testing::Values(ProbeCase{"Ok", "OK\r", true, true},
                                           ProbeCase{"OkCrLf", "\r\nOK\r\n", true, true},
                                           ProbeCase{"LowerCase", "ok\r", false, true},
                                           ProbeCase{"TrailingBlank", "OK \r", false, true},
                                           ProbeCase{"TrailingDigit", "OK1\r", false, true},
                                           ProbeCase{"Garbled", "\xF3\x8B\r", false, true},
                                           ProbeCase{"Silent", nullptr, false, false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(ChannelFixture, ProbeOnAClosedPortReturnsAtOnce) {
    EXPECT_FALSE(channel.probeCommandMode());
    // The clock has not moved, so the closed port is noticed before the guard wait, and without an
    // exception.
    EXPECT_EQ(pump.now, 0u);
    EXPECT_TRUE(pump.port.sent().empty());
}

TEST_F(ChannelFixture, SaveToEepromWithoutAModem) {
    connect();
    const auto start = pump.now;
    // The result is false only once the whole reply wait has passed without a line.
    EXPECT_FALSE(channel.saveToEeprom());
    EXPECT_EQ(win.lines, (std::vector<std::string>{"Saving settings to EEPROM..."}));
    EXPECT_EQ(pump.port.sentText(), "ATWR\r");
    EXPECT_GE(pump.now - start, 1900 * kMs);
    EXPECT_LE(pump.now - start, 2000 * kMs);
}

TEST_F(ChannelFixture, SaveAndExitTakeAnyReplyAsSuccess) {
    peer.replies["ATWR\r"] = "ERROR\r";
    peer.replies["ATCN\r"] = "OK\r";
    connect();
    // Even "ERROR" gives true: the result says that the modem answered, not that it saved. Whoever
    // needs to know must read the line.
    EXPECT_TRUE(channel.saveToEeprom());
    EXPECT_TRUE(channel.exitCommandMode());
    EXPECT_EQ(win.lines, (std::vector<std::string>{"Saving settings to EEPROM...", "ERROR",
                                                   "Exiting command mode...", "OK"}));
    EXPECT_EQ(pump.port.sentText(), "ATWR\rATCN\r");
}

// Sending first clears the port, so on a closed one the clearing step fails and names the error,
// before anything is written.
TEST_F(ChannelFixture, SendCommandOnAClosedPortFailsAtClearing) {
    try {
        channel.sendCommand("ATHV\r");
        FAIL() << "no error";
    } catch (const PortError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("PurgeComm function failed", 0), 0u);
    }
}

// Unlike sendCommand(), a single byte neither throws nor leaves a trace.
TEST_F(ChannelFixture, SendByteOnAClosedPortDropsSilently) {
    channel.sendByte('A');
    EXPECT_TRUE(pump.port.sent().empty());
}

// The port closes 500 ms into the wait. The wait itself returns without an exception, and the loss
// surfaces at the next command.
TEST_F(ChannelFixture, PortClosedDuringAWaitMakesTheNextCommandFail) {
    connect();
    pump.schedule(500 * kMs, [this] { core.connection.close(); });
    channel.sendCommand("ATVR\r");
    channel.waitForReply();
    EXPECT_FALSE(pump.port.isOpen());
    EXPECT_THROW(channel.sendCommand("ATSH\r"), PortError);
}

// Reading skips an optional 0x and stops at the first character that is no hex digit, so "1G2"
// gives 1 and " 1A" gives 0. Only the low 32 bits are kept: nine digits push the first one out,
// and "123456789" becomes 0x23456789.
TEST(hexToInt, Table) {
    const struct {
        std::string text;
        std::uint32_t value;
    } cases[] = {{"1A", 26},
                 {"0x1a", 26},
                 {"0X1A", 26},
                 {"ff\r", 255},
                 {"", 0},
                 {" 1A", 0},
                 {"0x", 0},
                 {"1G2", 1},
                 {"123456789", 0x23456789},
                 {"FFFFFFFF", 0xFFFFFFFF},
                 {"x1", 0},
                 {std::string("1\0"
                              "2",
                              3),
                  1},
                 {"0019", 25}};
    for (const auto& c : cases) {
        EXPECT_EQ(CommandChannel::hexToInt(c.text), c.value) << "text: " << c.text;
    }
}

TEST_F(ChannelFixture, SecondExchangeIsRefusedWhileOneRuns) {
    ExchangeGuard first(channel);
    ASSERT_TRUE(first);
    EXPECT_TRUE(channel.busy());
    {
        ExchangeGuard second(channel);
        EXPECT_FALSE(second);
    }
    EXPECT_TRUE(channel.busy());  // the refused guard leaves the first one running
    bool ran = false;
    // The refused exchange returns false without calling its function.
    EXPECT_FALSE(core.exchange([&] { ran = true; }));
    EXPECT_FALSE(ran);
    // The single entry is the first guard's start; refused attempts report neither a start nor an
    // end.
    EXPECT_EQ(win.running, (std::vector<bool>{true}));
}

// The port was never opened, so the command throws inside the exchange, which catches the error,
// shows it and still releases the guard.
TEST_F(ChannelFixture, ExchangeShowsAPortErrorInTheErrorBoxAndEndsTheGuard) {
    EXPECT_FALSE(core.exchange([&] { channel.sendCommand("ATHV\r"); }));
    ASSERT_EQ(win.errors.size(), 1u);
    EXPECT_EQ(win.errors[0], "PurgeComm function failed (the port is not open)");
    EXPECT_FALSE(channel.busy());
    EXPECT_EQ(win.running, (std::vector<bool>{true, false}));
}

struct CancelWait {
    // More than a label: the test compares it with "guard wait" to choose when the cancel comes,
    // so a renamed case changes its timing.
    const char* name;
    std::function<void(CommandChannel&)> wait;
};

// Every kind of wait checks for a cancel each time the pump returns: a request made at
// 500 ms by an event of the pump ends the wait right there, through Core::run, as
// Cancelled, with nothing shown and the request gone with the exchange.
TEST_F(ChannelFixture, CancelEndsEveryKindOfWaitAtTheNextPass) {
    // The guard wait first, while the line has not been quiet since Connect.
    const CancelWait waits[] = {
        {"guard wait", [](CommandChannel& c) { c.enterCommandMode(false); }},
        {"reply wait",
         [](CommandChannel& c) {
             c.sendCommand("ATHV\r");
             c.waitForReply();
         }},
        {"reply wait after +++", [](CommandChannel& c) { c.probeCommandMode(); }},
        {"fixed wait", [](CommandChannel& c) { c.enterCommandMode(true); }},
        {"tick wait", [](CommandChannel& c) { c.tickWait(50); }},
    };
    connect();
    for (const CancelWait& w : waits) {
        SCOPED_TRACE(w.name);
        // The cancel must land inside the wait under test: 500 ms falls within the guard of at
        // least 1000 ms, and 1600 ms within a reply or fixed wait of at least 1900 ms. The tick
        // wait of 50 ticks lasts about 5 seconds.
        const sim::Micros start = pump.now;
        // The guard wait has counted its silence by now: the waits after "+++" are met.
        pump.schedule(start + (std::string(w.name) == "guard wait" ? 500 : 1600) * kMs,
                      [this] { channel.requestCancel(); });
        win.errors.clear();
        // Stays false when the cancel leaves the wait by unwinding, since a normal return would
        // reach the assignment.
        bool returned = false;
        const Outcome outcome = core.run([&] {
            w.wait(channel);
            returned = true;
            return Outcome::completed();
        });
        EXPECT_EQ(outcome.kind(), Outcome::Kind::Cancelled);
        EXPECT_FALSE(returned);
        EXPECT_EQ(pump.now - start, (std::string(w.name) == "guard wait" ? 500 : 1600) * kMs);
        EXPECT_TRUE(win.errors.empty());
        // A request left standing would also end the next wait, starting with the quiet period at
        // the foot of this loop.
        EXPECT_FALSE(channel.cancelRequested());
        EXPECT_FALSE(channel.busy());
        if (std::string(w.name) == "guard wait") {
            EXPECT_TRUE(pump.port.sent().empty()) << "\"+++\" went out before the guard wait";
        }
        // Quiet again before the next case's guard wait.
        pump.port.clearSent();
        // Twenty ticks are at least 1900 ms of silence, more than the guard needs.
        channel.tickWait(20);
    }
}

TEST_F(ChannelFixture, CancelMadeBeforeAWaitEndsItWithoutPumping) {
    connect();
    const std::size_t pumps = pump.pumps();
    bool sent = false;
    const Outcome outcome = core.run([&] {
        channel.requestCancel();
        channel.sendCommand("ATHV\r");
        sent = true;
        channel.waitForReply();
        return Outcome::completed();
    });
    EXPECT_EQ(outcome.kind(), Outcome::Kind::Cancelled);
    EXPECT_TRUE(sent) << "a cancel ends waits, not sends";
    // An equal count shows that the wait checks for a cancel before its first pass.
    EXPECT_EQ(pump.pumps(), pumps);
}

// A cancel and a port error both make exchange() return false, but only the error opens the box.
TEST_F(ChannelFixture, CancelEndsAnExchangeHandlerQuietly) {
    connect();
    pump.schedule(pump.now + 300 * kMs, [this] { channel.requestCancel(); });
    bool finished = false;
    EXPECT_FALSE(core.exchange([&] {
        channel.tickWait(20);
        finished = true;
    }));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(win.errors.empty());
}

// The account of where the modem stands, which tells an interrupted operator what was
// left unfinished.
TEST_F(ChannelFixture, ModemModeFollowsTheCommandsSent) {
    // Every command used in the first half is answered, so each change of mode below comes from
    // the command and not from a timeout.
    peer.replies = {{"+++", "OK\r"},
                    {"ATID1\r", "OK\r"},
                    {"ATWR\r", "OK\r"},
                    {"ATCN\r", "OK\r"},
                    {"ATHV\r", "1D\r"}};
    connect();
    EXPECT_EQ(channel.modemMode(), ModemMode::Data);
    EXPECT_TRUE(channel.probeCommandMode());
    EXPECT_EQ(channel.modemMode(), ModemMode::Command);
    channel.sendCommand("ATHV\r");
    channel.waitForReply();
    EXPECT_EQ(channel.modemMode(), ModemMode::Command) << "a read changes nothing";
    // sendSetting() is what marks unsaved changes; sendCommand() above left the mode alone. Saving
    // then takes it from Unsaved back to Command.
    channel.sendSetting("ATID1\r");
    channel.waitForReply();
    EXPECT_EQ(channel.modemMode(), ModemMode::Unsaved);
    channel.saveToEeprom();
    EXPECT_EQ(channel.modemMode(), ModemMode::Command);
    channel.exitCommandMode();
    EXPECT_EQ(channel.modemMode(), ModemMode::Data);

    // Entering goes by "+++" alone; a probe only by its "OK".
    peer.replies.clear();
    channel.enterCommandMode(false);
    EXPECT_EQ(channel.modemMode(), ModemMode::Command);
    // No reply is scripted here either: an exit whose wait runs out still ends in Data, unlike one
    // that is cancelled.
    channel.exitCommandMode();
    EXPECT_EQ(channel.modemMode(), ModemMode::Data);
    peer.replies["+++"] = "ok\r";
    EXPECT_FALSE(channel.probeCommandMode());
    EXPECT_EQ(channel.modemMode(), ModemMode::Data);
}

TEST_F(ChannelFixture, ModemModeIsLeavingWhileTheExitWaits) {
    peer.replies["+++"] = "OK\r";
    connect();
    channel.enterCommandMode(false);
    // "ATCN" has no scripted reply, so the exit would wait about two seconds and the cancel at 500
    // ms falls inside it.
    pump.schedule(pump.now + 500 * kMs, [this] { channel.requestCancel(); });
    EXPECT_EQ(core.run([&] {
                      channel.exitCommandMode();
                      return Outcome::completed();
                  })
                  .kind(),
              Outcome::Kind::Cancelled);
    // The exit command went out but its wait did not finish, so the mode is neither Command nor
    // Data.
    EXPECT_EQ(channel.modemMode(), ModemMode::Leaving);
}

}  // namespace
}  // namespace vextan::test
