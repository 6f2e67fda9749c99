#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "emulated.h"
#include "recovery/recovery.h"

// Cancelling auto-discovery on the virtual clock: at every kind of wait of the search
// the search ends at that wait, closes the port, puts the PC line back and says so
// once; and the progress a front end is given.

namespace vextan {
namespace {

using emulator::Family;
using test::modemOf;
using test::Rig;

const std::string kCancelled = "Auto discovery cancelled.";

std::vector<std::string> tryingLines(const std::vector<std::string>& lines) {
    std::vector<std::string> trying;
    for (const auto& line : lines) {
        if (line.rfind("Trying ", 0) == 0) trying.push_back(line);
    }
    return trying;
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

/// A line that no step of the search would leave behind, as the operator typed or
/// picked it: a typed device, 38400 baud, parity typed in lower case, hardware flow
/// control.
const PcLine kOperatorLine{"/dev/ttyUSB7", "38400", " odd", "HARDWARE"};

void chooseUnusualLine(Rig& rig) {
    rig.editPcLine([](PcLine& line) { line = kOperatorLine; });
}

/// Runs discovery as a front end does, through Core::run.
struct Search {
    Outcome outcome = Outcome::completed();
    bool found = false;
};
Search discover(Rig& rig, const DiscoveryProgress& progress = {}) {
    Search run;
    run.outcome = rig.core.run([&] {
        const Discovery discovery = discoverLineSettings(rig.core, progress);
        run.found = discovery.found;
        return discovery.outcome;
    });
    return run;
}

struct CancelCase {
    const char* name;
    sim::Micros at;        ///< when Cancel is clicked
    std::size_t attempts;  ///< "Trying" lines logged by then
    std::size_t probes;    ///< "+++" sent by then
    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

// The first attempt waits 1.0-1.1 s of silence after Connect, then each attempt sends
// "+++" at once and waits 1.9-2.0 s for a reply: attempt n (from 1) sends its "+++"
// between 1.0 + 2.0 (n - 1) and 1.1 + 2.0 (n - 1) seconds, and the times below stand
// at least 0.3 s off every such edge.
class DiscoveryCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(DiscoveryCancel, EndsAtThatWaitWithThePortClosedAndTheLineAsBefore) {
    const CancelCase& c = GetParam();
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Rig rig(peer, /*connect=*/false);
    chooseUnusualLine(rig);
    ASSERT_TRUE(rig.core.connection.open());
    const int closesBefore = rig.pump.port.closeCount();
    sim::Micros closedAt = 0;
    rig.pump.schedule(c.at, [&] { rig.core.channel.requestCancel(); });

    std::size_t progressCalls = 0;
    DiscoveryProgress progress;
    progress.attempt = [&](const DiscoveryAttempt&) { ++progressCalls; };
    progress.ended = [&] { ADD_FAILURE() << "a cancelled search does not end by itself"; };
    const Search run = discover(rig, progress);
    closedAt = rig.pump.now;

    EXPECT_EQ(run.outcome.kind(), Outcome::Kind::Cancelled);
    EXPECT_FALSE(run.found);
    EXPECT_EQ(tryingLines(rig.win.lines).size(), c.attempts);
    EXPECT_EQ(progressCalls, c.attempts);
    EXPECT_EQ(rig.pump.port.sentText(), std::string(3 * c.probes, '+'));
    EXPECT_EQ(rig.win.lines.back(), kCancelled);
    EXPECT_EQ(count(rig.win.lines, kCancelled), 1U);
    EXPECT_TRUE(rig.win.messages.empty());
    EXPECT_TRUE(rig.win.errors.empty());

    // The port is closed, Connect offered again, and the operator's line, typed texts
    // as typed, is held and shown again.
    EXPECT_FALSE(rig.core.connection.Connected());
    EXPECT_GT(rig.pump.port.closeCount(), closesBefore);
    EXPECT_FALSE(rig.win.connected);
    EXPECT_EQ(rig.core.connection.line(), kOperatorLine);
    ASSERT_FALSE(rig.win.pcLines.empty());
    EXPECT_EQ(rig.win.pcLine, kOperatorLine);
    EXPECT_EQ(rig.win.pcLines.size(), 2 + c.attempts + (c.attempts + 7) / 8)
        << "the search's own lines, then the operator's";

    // At the wait that was running: within the tick that follows the click.
    EXPECT_LE(closedAt - c.at, 100 * sim::kMs);
    EXPECT_FALSE(rig.core.channel.busy());
    EXPECT_FALSE(rig.core.channel.cancelRequested());
    EXPECT_EQ(rig.core.channel.modemMode(), ModemMode::Data);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, DiscoveryCancel,
    ::testing::Values(CancelCase{"GuardWaitOfTheFirstAttempt", 500 * sim::kMs, 1, 0},
                      CancelCase{"ReplyWaitOfTheFirstAttempt", 1700 * sim::kMs, 1, 1},
                      CancelCase{"ReplyWaitOfTheFourthAttempt", 8500 * sim::kMs, 4, 4},
                      CancelCase{"ReplyWaitOfTheFirstOddParityAttempt", 17600 * sim::kMs, 9, 9},
                      CancelCase{"ReplyWaitOfTheLastAttempt", 47600 * sim::kMs, 24, 24}),
    test::ByName());

// A cancel requested while no wait runs ends the search at its next wait.
TEST(DiscoveryCancelOutsideAWait, RequestBeforeTheSearchEndsItAtItsFirstWait) {
    sim::ScriptedPeer peer;
    Rig rig(peer, /*connect=*/false);
    chooseUnusualLine(rig);
    ASSERT_TRUE(rig.core.connection.open());

    Search run;
    run.outcome = rig.core.run([&] {
        rig.core.channel.requestCancel();
        const Discovery discovery = discoverLineSettings(rig.core);
        run.found = discovery.found;
        return discovery.outcome;
    });

    EXPECT_EQ(run.outcome.kind(), Outcome::Kind::Cancelled);
    EXPECT_EQ(tryingLines(rig.win.lines).size(), 1U);
    EXPECT_TRUE(rig.pump.port.sent().empty());
    EXPECT_EQ(rig.pump.pumps(), 0U) << "the first wait did not even pump";
    EXPECT_EQ(rig.win.lines.back(), kCancelled);
    EXPECT_FALSE(rig.core.connection.Connected());
    EXPECT_EQ(rig.core.connection.line(), kOperatorLine);
    EXPECT_EQ(rig.win.pcLine, kOperatorLine);
}

TEST(DiscoveryCancelOutsideAWait, RequestWithNoExchangeRunningIsIgnored) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Rig rig(peer);
    rig.core.channel.requestCancel();
    EXPECT_FALSE(rig.core.channel.cancelRequested());

    const Search run = discover(rig);
    EXPECT_TRUE(run.found);
    EXPECT_TRUE(run.outcome.isCompleted());
    EXPECT_EQ(count(rig.win.lines, kCancelled), 0U);
}

TEST(DiscoveryCancelAfterAFind, EndsTheReadAndKeepsWhatWasFound) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    ASSERT_TRUE(peer.modem().preset("BD", "3"));
    ASSERT_TRUE(peer.modem().preset("NB", "0"));
    Rig rig(peer, /*connect=*/false);
    chooseUnusualLine(rig);
    ASSERT_TRUE(rig.core.connection.open());
    // The fourth attempt (9600 baud, no parity) gets "OK"; Read Settings follows, and
    // Cancel comes once it has sent the identification.
    bool ended = false;
    std::function<void()> cancelOnceIdentifying = [&] {
        if (rig.pump.port.sentText().find("ATHV\r") != std::string::npos) {
            rig.core.channel.requestCancel();
            return;
        }
        rig.pump.schedule(rig.pump.now + 10 * sim::kMs, cancelOnceIdentifying);
    };
    DiscoveryProgress progress;
    progress.ended = [&] {
        ended = true;
        cancelOnceIdentifying();
    };

    const Search run = discover(rig, progress);

    EXPECT_TRUE(ended);
    EXPECT_TRUE(run.found);
    EXPECT_EQ(run.outcome.kind(), Outcome::Kind::Cancelled);
    EXPECT_EQ(count(rig.win.lines, kCancelled), 0U);
    EXPECT_NE(std::find(rig.win.lines.begin(), rig.win.lines.end(), "Reading modem settings..."),
              rig.win.lines.end());
    EXPECT_TRUE(rig.win.messages.empty());
    EXPECT_TRUE(rig.core.connection.Connected());
    const PcLine found{kOperatorLine.port, "9600", "NONE", "NONE"};
    EXPECT_EQ(rig.core.connection.line(), found);
    EXPECT_EQ(rig.win.pcLine, found);
    EXPECT_EQ(rig.core.channel.modemMode(), ModemMode::Command);
}

TEST(DiscoveryProgressTest, EachAttemptIsToldBeforeItsReopenAndTheEndBeforeTheResult) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Rig rig(peer);
    std::vector<std::string> texts;
    std::vector<std::string> linesAtEnd;
    std::size_t messagesAtEnd = 99;
    DiscoveryProgress progress;
    progress.attempt = [&](const DiscoveryAttempt& attempt) {
        texts.push_back(attempt.text());
        EXPECT_EQ(attempt.number, texts.size());
        EXPECT_EQ(attempt.total, 24U);
        // Told after the attempt's log line, before its port is reopened.
        EXPECT_EQ(rig.win.lines.back().rfind("Trying ", 0), 0U);
        // The open by the test, one per parity begun, one per attempt before this one.
        const std::size_t n = texts.size();
        EXPECT_EQ(rig.pump.port.opens().size(), 1 + ((n - 1) / 8 + 1) + (n - 1)) << attempt.text();
    };
    progress.ended = [&] {
        linesAtEnd = rig.win.lines;
        messagesAtEnd = rig.win.messages.size();
    };

    const Search run = discover(rig, progress);

    EXPECT_FALSE(run.found);
    std::vector<std::string> expected;
    for (const char* parity : {"no", "odd", "even"}) {
        for (const char* baud :
             {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}) {
            expected.push_back(std::string(baud) + " baud, " + parity +
                               " parity: " + std::to_string(expected.size() + 1) + " of 24");
        }
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(texts[4], "19200 baud, no parity: 5 of 24");
    ASSERT_FALSE(linesAtEnd.empty());
    EXPECT_EQ(linesAtEnd.back(), "Trying 115.2k Baud Rate, 8 Data bits, Even Parity...");
    EXPECT_EQ(messagesAtEnd, 0U);
    EXPECT_EQ(rig.win.lines.back(), "Cannot find setttings!");
}

}  // namespace
}  // namespace vextan
