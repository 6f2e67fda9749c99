/*
 * Runs the command channel in virtual time and checks when the first plus goes out. The port's
 * list of sent bytes gives the moment of writing, which bounds how long the channel waited; the
 * recorder between port and peer gives the silence the modem would have met. Two suites take a
 * history as a function, run it, then enter or probe command mode and measure. Ticks come every
 * 100 ms, so most waits are checked as ranges and not as single values.
 */
#include <functional>
#include <string>
#include <vector>

#include "by_name.h"
#include "core_fixture.h"
#include "line_recorder.h"

// The guard wait before "+++" counts the silence the line has already had: since the
// last byte sent, or since the port was opened by Connect. It waits only for the
// silence still missing, and never lets "+++" follow less than 1.0 s of silence.

namespace vextan::test {
namespace {

using sim::kMs;
using sim::Micros;

struct QuietFixture : ChannelFixture {
    // Refers to `peer`, a member of the base class, which is built before this one.
    LineRecorder recorder{peer};

    // Has to take the peer's place before the port is opened, because the recorder learns the baud
    // rate and the start of the silence from the open.
    QuietFixture() { pump.setPeer(&recorder); }

    /// The operator does nothing for `span`: events run, ticks count.
    void idle(Micros span) {
        // Time moves by events, so the loop may stop at or after this moment. Tests read pump.now
        // afterwards instead of adding up spans.
        const Micros until = pump.now + span;
        while (pump.now < until) pump.pumpOnce();
    }

    /// Virtual time at which the first plus went out.
    Micros plusesAt() const {
        // Gives the time of writing, not the time on the line, and 0 when no plus was sent. Only
        // the first plus ever sent counts, so a test can measure one entry into command mode.
        for (const auto& s : pump.port.sent()) {
            if (s.byte == '+') return s.at;
        }
        return 0;
    }

    // Index 0 is 1200 baud and 5 is 38400. The choice goes through the PC line, so it takes effect
    // at the next open.
    void selectBaud(int index) {
        static const std::vector<std::string> kBauds{"1200",  "2400",  "4800",  "9600",
                                                     "19200", "38400", "57600", "115200"};
        editPcLine(
            [index](PcLine& line) { line.baud = kBauds.at(static_cast<std::size_t>(index)); });
    }

    /// Runs `action` a microsecond before the next tick (ticks come at 50, 150, ...
    /// ms), where a count of ticks since a byte sent is worth the least time.
    void justBeforeTick(const std::function<void()>& action) {
        // Holds because ticks have been counted since time 0: after 30 ticks the next one is due
        // at 3050 ms, and the action runs at 3049.999 ms.
        const Micros nextTick = 50 * kMs + pump.ticks() * 100 * kMs;
        bool done = false;
        // The action may itself wait and run events, so `done` is set only after it returns. The
        // loop below keeps the captured locals alive until then.
        pump.schedule(nextTick - 1, [&] {
            action();
            done = true;
        });
        while (!done) pump.pumpOnce();
    }
};

struct History {
    const char* name;
    std::function<void(QuietFixture&)> before;  // what the line carried before "+++"
    // Both bounds are measured from the moment the history has ended, not from the last byte sent.
    Micros minWait;                             // the guard wait, from its start
    Micros maxWait;
};

void PrintTo(const History& h, std::ostream* os) { *os << h.name; }

class GuardHistoryTest : public QuietFixture, public ::testing::WithParamInterface<History> {};

TEST_P(GuardHistoryTest, WaitsOnlyForTheSilenceStillMissing) {
    const History& h = GetParam();
    // ATXX is left without a reply on purpose; one history needs a command that goes unanswered.
    peer.replies["+++"] = "OK\r";
    peer.replies["ATHV\r"] = "1D01\r";
    h.before(*this);
    const Micros start = pump.now;
    channel.enterCommandMode(false);

    // Upper and lower bounds catch opposite mistakes: too long a wait ignores silence already had,
    // too short a one gives the modem less than it needs.
    const Micros waited = plusesAt() - start;
    EXPECT_GE(waited, h.minWait);
    EXPECT_LE(waited, h.maxWait);
    for (const double silence : recorder.silencesBeforePluses()) EXPECT_GE(silence, 1.0);
    // The loop above passes when nothing was recorded, so the count makes sure that one "+++"
    // really was measured.
    ASSERT_EQ(recorder.silencesBeforePluses().size(), 1U);
    EXPECT_EQ(win.lines, (std::vector<std::string>{"Entering Command Mode...", "OK"}));
}

INSTANTIATE_TEST_SUITE_P(Lines, GuardHistoryTest,
                         ::testing::Values(
                             // Ticks come at 50, 150, ... ms; Connect opens the port at 0.
                             History{"RightAfterConnect", [](QuietFixture& f) { f.connect(); },
                                     1000 * kMs, 1100 * kMs},
                             History{"QuietLongEnough",
                                     [](QuietFixture& f) {
                                         f.connect();
                                         // Two seconds are more than the guard needs, so the
                                         // pluses must go out with no wait at all.
                                         f.idle(2000 * kMs);
                                     },
                                     0, 0},
                             History{"PartlyQuiet",
                                     [](QuietFixture& f) {
                                         f.connect();
                                         // The silence began at 0 and must last 1000 ms. The first
                                         // tick after that comes at 1050 ms, so a wait that ends
                                         // on a tick takes 450 ms from here.
                                         f.idle(600 * kMs);
                                     },
                                     350 * kMs, 450 * kMs},
                             History{"RightAfterACommand",
                                     [](QuietFixture& f) {
                                         f.connect();
                                         f.idle(3000 * kMs);
                                         // The next tick follows a microsecond after the send.
                                         // Counted as a full 100 ms, it would let the pluses go
                                         // too early.
                                         f.justBeforeTick([&f] {
                                             f.channel.sendCommand("ATHV\r");
                                             f.channel.waitForReply();
                                         });
                                     },
                                     1000 * kMs, 1200 * kMs},
                             History{"CommandThenPartlyQuiet",
                                     [](QuietFixture& f) {
                                         f.connect();
                                         f.idle(3000 * kMs);
                                         f.channel.sendCommand("ATHV\r");
                                         f.channel.waitForReply();
                                         // The silence counts from the command, so about 300 ms
                                         // are still missing; the upper bound leaves room for
                                         // ticks.
                                         f.idle(700 * kMs);
                                     },
                                     300 * kMs, 500 * kMs},
                             History{"CommandWithoutReply",
                                     [](QuietFixture& f) {
                                         f.connect();
                                         f.channel.sendCommand("ATXX\r");
                                         // No reply comes, so this wait runs to its own end, by
                                         // which time the line has been silent long enough.
                                         f.channel.waitForReply();
                                     },
                                     0, 0}),
                         ByName());

TEST_F(QuietFixture, LongCommandAtASlowRateWaitsUntilItsBytesHaveLeft) {
    // 37 bytes at 1200 baud take 308 ms on the line; the silence counts from the end.
    const std::string key = "ATKY" + std::string(32, 'A') + "\r";
    peer.replies[key] = "OK\r";
    selectBaud(0);
    connect();
    idle(3000 * kMs);
    // A send just before a tick is the hardest case: the first tick counted is worth almost
    // nothing, and the bytes are still leaving.
    justBeforeTick([&] {
        channel.sendCommand(key);
        channel.waitForReply();
    });
    // Shows that the reply ended the wait, so the command was not simply timed out with enough
    // silence behind it.
    ASSERT_EQ(channel.replyLine(), "OK");
    channel.enterCommandMode(false);

    const auto silences = recorder.silencesBeforePluses();
    ASSERT_EQ(silences.size(), 1U);
    EXPECT_GE(silences[0], 1.0);
    // Allows 200 ms, or two ticks, above the needed second, so the time for the bytes must not be
    // added too generously.
    EXPECT_LE(silences[0], 1.2);
}

TEST_F(QuietFixture, LateReplyOfAnEarlierCommandDoesNotShortenTheSilence) {
    // "ATHV\r" is answered after its wait has ended; the answer lands just after
    // "ATCN\r" went out and ends that wait at once, long before the slow line has
    // carried "ATCN\r" to the modem.
    selectBaud(0);
    connect();
    idle(3000 * kMs);
    channel.sendCommand("ATHV\r");
    channel.waitForReply();
    // No reply is set up for ATHV in this test, so its wait must have ended empty before the next
    // command goes out.
    ASSERT_FALSE(channel.replyReady());
    justBeforeTick([&] {
        channel.sendCommand("ATCN\r");
        // Five bytes of ten bits take about 42 ms at 1200 baud, so this answer arrives some 32 ms
        // before the last of them has left.
        peer.sendAt(pump.now + 10 * kMs, "1D01\r");
        channel.waitForReply();
    });
    // The late answer is taken for the reply to ATCN, which confirms that the wait was cut short
    // as intended.
    ASSERT_EQ(channel.replyLine(), "1D01");
    channel.enterCommandMode(false);

    const auto silences = recorder.silencesBeforePluses();
    ASSERT_EQ(silences.size(), 1U);
    EXPECT_GE(silences[0], 1.0);
}

TEST_F(QuietFixture, ReopenOfTheSameDeviceWithinAnExchangeKeepsTheCount) {
    connect();
    idle(2000 * kMs);
    {
        // The count survives the close only because the reopen falls within the same exchange and
        // names the same device.
        ExchangeGuard exchange(channel);
        core.connection.close();
        // A new baud rate alone must not restart the count.
        selectBaud(5);
        ASSERT_TRUE(core.connection.open());
        const Micros start = pump.now;
        channel.probeCommandMode();
        EXPECT_EQ(plusesAt(), start);
    }
    // The recorder keeps its first open as the start of the silence, so the two idle seconds still
    // count after the reopen.
    EXPECT_GE(recorder.silencesBeforePluses().at(0), 2.0);
}

struct Reopen {
    const char* name;
    std::function<void(QuietFixture&)> reopen;
};

void PrintTo(const Reopen& r, std::ostream* os) { *os << r.name; }

class CountRestartTest : public QuietFixture, public ::testing::WithParamInterface<Reopen> {};

// Each case reopens the port in a way that makes the earlier two seconds worthless. Had they been
// kept, the pluses would go out at once and the lower bound would fail.
TEST_P(CountRestartTest, GuardCountsFromTheNewOpen) {
    connect();
    idle(2000 * kMs);
    GetParam().reopen(*this);
    // An ASSERT inside the reopening function leaves only that function, so the open port is
    // checked again before anything is measured.
    ASSERT_TRUE(core.connection.Connected());
    const Micros opened = pump.now;
    {
        ExchangeGuard exchange(channel);
        channel.probeCommandMode();
    }
    EXPECT_GE(plusesAt() - opened, 1000 * kMs);
    EXPECT_LE(plusesAt() - opened, 1100 * kMs);
}

INSTANTIATE_TEST_SUITE_P(Opens, CountRestartTest,
                         ::testing::Values(
                             // While the port was not held, another program may have used the line.
                             Reopen{"OperatorReconnects",
                                    [](QuietFixture& f) {
                                        f.core.connection.close();
                                        f.idle(100 * kMs);
                                        ASSERT_TRUE(f.core.connection.open());
                                    }},
                             Reopen{"AnotherDeviceWithinAnExchange",
                                    [](QuietFixture& f) {
                                        ExchangeGuard exchange(f.channel);
                                        f.core.connection.close();
                                        // The exchange is the same but the device is not, and the
                                        // silence of one line says nothing about another.
                                        f.editPcLine([](PcLine& line) { line.port = "COM2"; });
                                        ASSERT_TRUE(f.core.connection.open());
                                    }},
                             Reopen{"SameDeviceAfterTheDeviceWasLost",
                                    [](QuietFixture& f) {
                                        ExchangeGuard exchange(f.channel);
                                        // The port goes away without a close() from this program,
                                        // so even the same device in the same exchange starts
                                        // anew.
                                        f.pump.port.lose("the adapter was pulled");
                                        ASSERT_TRUE(f.core.connection.open());
                                    }},
                             Reopen{"SameDeviceClosedInAnEarlierExchange",
                                    [](QuietFixture& f) {
                                        {
                                            // This guard ends before the second one starts. Being
                                            // within some exchange at both moments is not enough;
                                            // it must be the same one.
                                            ExchangeGuard first(f.channel);
                                            f.core.connection.close();
                                        }
                                        f.idle(100 * kMs);
                                        ExchangeGuard second(f.channel);
                                        ASSERT_TRUE(f.core.connection.open());
                                    }}),
                         ByName());

TEST_F(QuietFixture, PortOpenedWithoutConnectGetsTheFullGuardWait) {
    // Opens the port directly, past the connection, so the channel has no known start for the
    // silence and cannot count the three seconds that follow.
    pump.port.open(LineSettings{"/dev/ttyS0", 9600, Parity::None, FlowControl::None});
    idle(3000 * kMs);
    const Micros start = pump.now;
    channel.enterCommandMode(false);
    EXPECT_GE(plusesAt() - start, 1000 * kMs);
    EXPECT_LE(plusesAt() - start, 1100 * kMs);
}

TEST_F(QuietFixture, FixedGuardWaitIgnoresTheSilenceBefore) {
    connect();
    idle(3000 * kMs);
    // With this set the three idle seconds no longer count, and the full wait runs from the moment
    // command mode is asked for.
    channel.setFixedGuardWait(true);
    const Micros start = pump.now;
    channel.enterCommandMode(false);
    EXPECT_GE(plusesAt() - start, 1000 * kMs);
    EXPECT_LE(plusesAt() - start, 1100 * kMs);
}

TEST_F(QuietFixture, FixedWaitAfterThePlusesStaysTwentyTicks) {
    peer.replies["+++"] = "OK\r";
    connect();
    idle(3000 * kMs);
    const Micros start = pump.now;
    // Passing true asks for the fixed wait after the pluses, which the early "OK" must not
    // shorten. From 3000 ms the first tick comes at 3050 and the twentieth at 4950, a wait of 1950
    // ms.
    channel.enterCommandMode(true);
    EXPECT_EQ(plusesAt(), start);
    EXPECT_GE(pump.now - start, 1900 * kMs);
    EXPECT_LE(pump.now - start, 2000 * kMs);
}

}  // namespace
}  // namespace vextan::test
