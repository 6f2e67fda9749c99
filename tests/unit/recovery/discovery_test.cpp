/*
 * Runs the modem search end to end on a simulated port and checks what it logs, shows, sends and
 * leaves open. Each test prepares a peer and a Rig, starts the search directly or through
 * discover(), and then reads the window, the connection and the port's record of opens and bytes.
 * The search goes through 24 settings, eight baud rates for each of three parities, and reopens
 * the port for each attempt. A hit leads straight into reading the modem's settings. Events
 * scheduled on the pump fail or close the port in the middle of a wait, so their times depend on
 * the wait lengths of the search.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "emulated.h"
#include "pressed.h"
#include "recovery/recovery.h"

// Auto-discovery against the modem model with its line model: at a wrong baud rate
// or parity the modem hears garbage and the PC hears garbage back.

namespace vextan {
namespace {

using emulator::Family;
using test::modemOf;
using test::Rig;

// The order is the search order, since tryingLine() indexes these lists by attempt. The texts are
// those of the log, where the fastest rate is "115.2k", while the PC line holds it as "115200".
const std::vector<std::string> kBaudNames{"1200",  "2400",  "4800",  "9600",
                                          "19200", "38400", "57600", "115.2k"};
const std::vector<std::string> kParityNames{"No", "Odd", "Even"};
const std::string kStart = "Auto Discovering Radio Modems Baud Rate & Parity...";

/// The log line of attempt `n` (0 to 23), restated from the wire order: parity outer,
/// baud rate inner.
std::string tryingLine(std::size_t n) {
    // Attempt 9, for example, gives baud index 9 % 8 = 1 and parity index 9 / 8 = 1, so 2400 with
    // Odd. The indexing is unchecked: an `n` of 24 would ask for parity 3 of a list that ends at
    // 2.
    return "Trying " + kBaudNames[n % 8] + " Baud Rate, 8 Data bits, " + kParityNames[n / 8] +
           " Parity...";
}

// Lines for the first `attempts` attempts, at most 24. A hit at attempt 4 expects the lines for
// `n` from 0 to 3, the successful attempt included.
std::vector<std::string> expectedTrying(std::size_t attempts) {
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < attempts; ++n) lines.push_back(tryingLine(n));
    return lines;
}

std::vector<std::string> tryingLines(const std::vector<std::string>& lines) {
    std::vector<std::string> trying;
    for (const auto& line : lines) {
        // rfind with start position 0 can match only at the front of the line, which makes it a
        // prefix test. Replies and status lines are dropped, and the order of the rest is kept.
        if (line.rfind("Trying ", 0) == 0) trying.push_back(line);
    }
    return trying;
}

// Compares whole lines exactly, so "OK " or "ok" does not count as "OK".
std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

/// Runs discovery as the menu does, through the exchange guard. `ranToEnd` is false
/// when an error of the port layer ended it; the result is whether it found the modem.
bool discover(Rig& rig, bool& ranToEnd) {
    bool found = false;
    // `found` keeps its initial false when a port error cuts the call short before the assignment.
    ranToEnd = rig.core.exchange([&] { found = discoverClicked(rig.core); });
    return found;
}

// One modem setting and where the search must meet it. `attempts` counts from 1 and includes the
// hit. The parity register's numbering differs from the search order: even is register value 1 but
// is tried last, so 115200 with even parity is attempt 2 * 8 + 8 = 24.
struct Found {
    const char* name;
    const char* bd;  // the modem's data rate register
    const char* nb;  // and parity register (0 none, 1 even, 2 odd)
    std::size_t attempts;
    const char* pcBaud;
    const char* pcParity;
    std::int32_t baudRate;
    Parity parity;
    const char* success;
    // GoogleTest picks this function up to print the parameter, so a failure shows the case name
    // rather than raw bytes.
    friend void PrintTo(const Found& f, std::ostream* os) { *os << f.name; }
};

class DiscoveryFoundTest : public ::testing::TestWithParam<Found> {};

TEST_P(DiscoveryFoundTest, FindsTheModemAtItsAttemptAndReadsIt) {
    const Found& f = GetParam();
    sim::ModemPeer peer(modemOf(Family::Band868));
    ASSERT_TRUE(peer.modem().preset("BD", f.bd));
    ASSERT_TRUE(peer.modem().preset("NB", f.nb));
    // Opened by hand further down, so that the edited PC line is already in force at the first
    // open.
    Rig rig(peer, /*connect=*/false);
    // The search works without flow control. Starting from another value proves that it sets
    // "NONE" itself rather than finding it there.
    rig.editPcLine([](PcLine& line) { line.flow = "HARDWARE"; });
    ASSERT_TRUE(rig.core.connection.open());

    bool ranToEnd = false;
    EXPECT_TRUE(discover(rig, ranToEnd));
    EXPECT_TRUE(ranToEnd);

    const auto& lines = rig.win.lines;
    EXPECT_EQ(lines.front(), kStart);
    EXPECT_EQ(tryingLines(lines), expectedTrying(f.attempts));
    const auto success = std::find(lines.begin(), lines.end(), std::string(f.success));
    // Must stop the test on failure, because the lines below dereference the neighbours of
    // `success`.
    ASSERT_NE(success, lines.end());
    EXPECT_EQ(*(success - 1), "OK");
    EXPECT_EQ(*(success + 1), "Reading modem settings...");
    // Before the hit, whatever came back at a wrong setting was not "OK".
    EXPECT_EQ(count({lines.begin(), success}, "OK"), 1U);
    EXPECT_EQ(lines.back(), "Reading modem settings complete!");
    // The hit itself is only logged; the one message comes from the reading that follows it.
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Reading modem settings complete!"});
    EXPECT_TRUE(rig.form.control("panel868").isVisible());

    // The line found is held and shown.
    const PcLine found{"COM1", f.pcBaud, f.pcParity, "NONE"};
    EXPECT_EQ(rig.core.connection.line(), found);
    EXPECT_EQ(rig.win.pcLine, found);
    // A hit at attempt 9 has started two parities, so the sum is 1 + 2 + 9 = 12 opens. The reading
    // after the hit therefore works on the port as the last attempt opened it.
    const auto& opens = rig.pump.port.opens();
    // The first open by the test, then one per parity started and one per attempt.
    EXPECT_EQ(opens.size(), 1 + (f.attempts - 1) / 8 + 1 + f.attempts);
    EXPECT_EQ(opens.back().baudRate, f.baudRate);
    EXPECT_EQ(opens.back().parity, f.parity);
    EXPECT_EQ(opens.back().flow, FlowControl::None);
    EXPECT_TRUE(rig.core.connection.Connected());
}

// The cases cover a hit inside the first parity, the first attempt after a parity change, and the
// very last attempt.
INSTANTIATE_TEST_SUITE_P(
    Modems, DiscoveryFoundTest,
    ::testing::Values(Found{"NoParity9600", "3", "0", 4, "9600", "NONE", 9600, Parity::None,
                            "RF Modems settings are  9600 Baud Rate, 8 Data bits, No Parity"},
                      Found{"Odd1200", "0", "2", 9, "1200", "ODD", 1200, Parity::Odd,
                            "RF Modems settings are  1200 Baud Rate, 8 Data bits, Odd Parity"},
                      Found{"Even115200", "7", "1", 24, "115200", "EVEN", 115200, Parity::Even,
                            "RF Modems settings are  115.2k Baud Rate, 8 Data bits, Even Parity"}),
    test::ByName());

TEST(DiscoveryNotFound, SilentModemGetsAll24AttemptsAndTheListsStayOnTheLast) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    // With 0 the modem is silent from the start, so even the attempt at its true setting fails.
    peer.modem().faults().silentAfter = 0;
    Rig rig(peer, /*connect=*/false);
    rig.editPcLine([](PcLine& line) { line.flow = "HARDWARE"; });
    ASSERT_TRUE(rig.core.connection.open());

    bool ranToEnd = false;
    EXPECT_FALSE(discover(rig, ranToEnd));
    EXPECT_TRUE(ranToEnd);

    // The whole log is compared, so a stray reply or an additional status line would fail the test
    // too.
    std::vector<std::string> lines{kStart};
    const auto trying = expectedTrying(24);
    lines.insert(lines.end(), trying.begin(), trying.end());
    lines.emplace_back("Cannot find setttings!");
    EXPECT_EQ(rig.win.lines, lines);
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Cannot find setttings!"});
    const PcLine last{"COM1", "115200", "EVEN", "NONE"};
    EXPECT_EQ(rig.core.connection.line(), last);
    EXPECT_EQ(rig.win.pcLine, last);
    EXPECT_TRUE(rig.core.connection.Connected());
    EXPECT_TRUE(rig.win.connected);
    EXPECT_EQ(rig.pump.port.opens().size(), 1U + 3U + 24U);
    // Three pluses per attempt and nothing else: 72 bytes, with no command sent after an
    // unanswered probe.
    EXPECT_EQ(rig.pump.port.sentText(), std::string(24 * 3, '+'));
    EXPECT_FALSE(rig.form.control("panel24").isVisible());
    EXPECT_EQ(rig.core.modemFamily, 0);
    // The first attempt waits 1.0-1.1 s of silence after Connect; every later one
    // follows the reply wait of the one before (1.9-2.0 s of silence) and so sends
    // "+++" at once. Each attempt then waits 1.9-2.0 s for a reply.
    EXPECT_GE(rig.seconds(), 1.0 + 24 * 1.9);
    EXPECT_LE(rig.seconds(), 1.1 + 24 * 2.0);
}

struct AlmostOk {
    const char* name;
    const char* reply;
    friend void PrintTo(const AlmostOk& a, std::ostream* os) { *os << a.name; }
};

class DiscoveryAlmostOkTest : public ::testing::TestWithParam<AlmostOk> {};

TEST_P(DiscoveryAlmostOkTest, ReplyThatIsNotExactlyOkDoesNotCount) {
    sim::ScriptedPeer peer;
    // The scripted reply comes back at every setting, so each of the 24 attempts receives the near
    // miss.
    peer.replies = {{"+++", std::string(GetParam().reply) + "\r"}};
    Rig rig(peer);

    EXPECT_FALSE(discoverClicked(rig.core));

    // The reply is logged as it came, neither trimmed nor changed in case, and the search goes on
    // after each one.
    EXPECT_EQ(count(rig.win.lines, GetParam().reply), 24U);
    EXPECT_EQ(tryingLines(rig.win.lines).size(), 24U);
    EXPECT_EQ(rig.win.lines.back(), "Cannot find setttings!");
    // "ATHV" belongs to the reading that follows a hit, so its absence shows that no reply was
    // taken for one.
    EXPECT_EQ(rig.pump.port.sentText().find("ATHV"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Replies, DiscoveryAlmostOkTest,
                         ::testing::Values(AlmostOk{"TrailingBlank", "OK "},
                                           AlmostOk{"LowerCase", "ok"},
                                           AlmostOk{"LeadingBlank", " OK"},
                                           AlmostOk{"Digit", "OK1"}),
                         test::ByName());

TEST(DiscoveryStops, FailedReopenEndsTheSearchWithTheConnectError) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Rig rig(peer);
    // During the third attempt: the fourth attempt's reopen fails.
    rig.pump.schedule(7000 * sim::kMs,
                      [&] { rig.pump.port.failNextOpen("Unable to open com port (busy)"); });

    // Starts opposite to the expected value, so the check below cannot pass on the initial value.
    bool ranToEnd = true;
    EXPECT_FALSE(discover(rig, ranToEnd));
    EXPECT_FALSE(ranToEnd);

    // The fourth line is present although its open failed: an attempt is logged before its port is
    // reopened.
    EXPECT_EQ(tryingLines(rig.win.lines), expectedTrying(4));
    EXPECT_EQ(rig.win.lines.back(), tryingLine(3));
    EXPECT_EQ(rig.win.errors, std::vector<std::string>{"Unable to open com port (busy)"});
    EXPECT_TRUE(rig.win.messages.empty());
    EXPECT_FALSE(rig.core.connection.Connected());
}

TEST(DiscoveryStops, FailedFirstReopenLogsNoAttempt) {
    sim::ScriptedPeer peer;
    Rig rig(peer);
    // The first reopen is the one that starts a parity, and it comes before the first attempt is
    // logged. That is why only the start line is expected here.
    rig.pump.port.failNextOpen("Unable to open com port (gone)");

    bool ranToEnd = true;
    EXPECT_FALSE(discover(rig, ranToEnd));
    EXPECT_FALSE(ranToEnd);

    EXPECT_EQ(rig.win.lines, std::vector<std::string>{kStart});
    EXPECT_EQ(rig.win.errors, std::vector<std::string>{"Unable to open com port (gone)"});
    EXPECT_TRUE(rig.pump.port.sent().empty());
}

TEST(DiscoveryStops, PortTextThatNamesNothingEndsTheSearch) {
    sim::ScriptedPeer peer;
    Rig rig(peer);
    // Edited after the Rig has connected, so the bad name is met only when the search reopens the
    // port.
    rig.editPcLine([](PcLine& line) { line.port = "nowhere"; });

    EXPECT_FALSE(discoverClicked(rig.core));

    EXPECT_EQ(rig.win.lines, std::vector<std::string>{kStart});
    // A bad name is reported as a message and a plain false result, not as a port error. The port
    // that was open before is closed by then.
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Invalid COM port: nowhere"});
    EXPECT_FALSE(rig.core.connection.Connected());
}

TEST(DiscoveryOperator, DisconnectDuringAReplyWaitOnlyMissesThatAttempt) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Rig rig(peer);
    // At 2.0 s the first "+++" has gone out, after 1.0 to 1.1 s, and its reply wait still runs.
    // The next attempt reopens the port, which undoes the disconnect.
    rig.pump.schedule(2000 * sim::kMs,
                      [&] { rig.core.guarded([&] { rig.core.connection.close(); }); });

    bool ranToEnd = false;
    EXPECT_FALSE(discover(rig, ranToEnd));
    EXPECT_TRUE(ranToEnd);

    EXPECT_EQ(tryingLines(rig.win.lines).size(), 24U);
    EXPECT_EQ(rig.win.lines.back(), "Cannot find setttings!");
    EXPECT_TRUE(rig.win.errors.empty());
    EXPECT_TRUE(rig.core.connection.Connected());
}

TEST(DiscoveryOperator, DisconnectDuringAGuardWaitEndsTheSearchAtTheProbe) {
    sim::ScriptedPeer peer;
    Rig rig(peer);
    // At 0.5 s the first guard wait is still running, so the probe itself meets the closed port,
    // and no reopen comes in between to repair it.
    rig.pump.schedule(500 * sim::kMs,
                      [&] { rig.core.guarded([&] { rig.core.connection.close(); }); });

    bool ranToEnd = true;
    EXPECT_FALSE(discover(rig, ranToEnd));
    EXPECT_FALSE(ranToEnd);

    EXPECT_EQ(tryingLines(rig.win.lines), expectedTrying(1));
    EXPECT_EQ(rig.win.errors.size(), 1U);
    EXPECT_TRUE(rig.pump.port.sent().empty());
    EXPECT_TRUE(rig.win.messages.empty());
}

TEST(DiscoveryPrecondition, ClosedPortShowsOnlyTheMessage) {
    sim::ScriptedPeer peer;
    Rig rig(peer, /*connect=*/false);
    rig.editPcLine([](PcLine& line) { line.flow = "HARDWARE"; });

    EXPECT_FALSE(discoverClicked(rig.core));

    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"First connect to COM Port!"});
    EXPECT_TRUE(rig.win.lines.empty());
    // The check for an open port comes before any change: nothing is opened, and the flow setting
    // stays as the operator left it.
    EXPECT_TRUE(rig.pump.port.opens().empty());
    EXPECT_EQ(rig.core.connection.line().flow, "HARDWARE");
    EXPECT_TRUE(rig.win.pcLines.empty());
}

}  // namespace
}  // namespace vextan
