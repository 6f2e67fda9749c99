/*
 * Checks the four force items, which switch a modem to RS485 or RS422, by the bytes they send, the
 * log they write and the time they take. Each item waits out a guard time, sends "+++", waits a
 * fixed time without looking at the answer, then sends its own step commands, "ATWR" and "ATCN".
 * Silence or a wrong answer does not stop the sequence; it only turns the final verdict into "not
 * confirmed". A closed port does stop it. The parameterised tests run over forceItems(), and the
 * later ones single out missed replies, command order, nested clicks and a disconnect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "by_register.h"
#include "pressed.h"
#include "recovery/recovery.h"
#include "rig.h"

namespace vextan {
namespace {

using vextan::test::listOf;

using test::Rig;

// One force item with the bytes it must send. `mode` is the text used in the log, so the 920 items
// share theirs with the plain ones and differ only in `step`.
struct ForceItem {
    const char* name;
    std::function<bool(Core&)> click;
    const char* mode;
    std::vector<std::string> step;  // the step's commands, restated from the wire
    friend void PrintTo(const ForceItem& item, std::ostream* os) { *os << item.name; }
};

// The plain items set the mode with one command, the 920 items with two, and the tests derive
// reply counts and durations from the length of `step`.
std::vector<ForceItem> forceItems() {
    return {
        {"RS485", forceRs485, "RS485", {"ATD77\r"}},
        {"RS422", forceRs422, "RS422", {"ATD74\r"}},
        {"RS485_920", forceRs485On920, "RS485", {"ATCS3\r", "ATRT0\r"}},
        {"RS422_920", forceRs422On920, "RS422", {"ATCS4\r", "ATRT0\r"}},
    };
}

// The complete byte stream of one run. "+++" carries no carriage return, unlike the commands after
// it; RS485_920 gives "+++ATCS3\rATRT0\rATWR\rATCN\r".
std::string allCommands(const ForceItem& item) {
    std::string bytes = "+++";
    for (const auto& c : item.step) bytes += c;
    return bytes + "ATWR\rATCN\r";
}

class ForceModeTest : public ::testing::TestWithParam<ForceItem> {};

TEST_P(ForceModeTest, AnsweringModemGetsEveryCommandAndConfirms) {
    const ForceItem& item = GetParam();
    sim::ScriptedPeer peer;
    peer.replies = {{"+++", "OK\r"}, {"ATWR\r", "OK\r"}, {"ATCN\r", "OK\r"}};
    // Keys must match the sent command with its carriage return, which the entries of `step`
    // already include.
    for (const auto& c : item.step) peer.replies[c] = "OK\r";
    Rig rig(peer);

    EXPECT_TRUE(item.click(rig.core));

    EXPECT_EQ(rig.pump.port.sentText(), allCommands(item));
    const std::string mode = item.mode;
    std::vector<std::string> expected{"Forcing " + mode + " Mode...", "Entering Command Mode...",
                                      "Setting " + mode + " bit..."};
    // One "OK" per step command, all under the single "Setting" line, so a 920 item shows two in a
    // row. The "OK" to "+++" is left out because it is not logged.
    for (std::size_t i = 0; i < item.step.size(); ++i) expected.emplace_back("OK");
    for (const char* line :
         {"Saving settings to EEPROM...", "OK", "Exiting command mode...", "OK"}) {
        expected.emplace_back(line);
    }
    expected.push_back("Forcing " + mode + " Mode complete!");
    EXPECT_EQ(rig.win.lines, expected);
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Forcing " + mode + " Mode complete!"});
}

TEST_P(ForceModeTest, WaitAfterPlusRunsFullTwentyTicksEvenWhenModemAnswersAtOnce) {
    const ForceItem& item = GetParam();
    sim::ScriptedPeer peer;
    peer.delay = 1 * sim::kMs;
    // Only "+++" is answered. The verdict does not matter here, so the result of the click is
    // ignored and only the send times are examined.
    peer.replies = {{"+++", "OK\r"}};
    Rig rig(peer);

    item.click(rig.core);

    const sim::Micros plus = rig.sentAt("+++");
    const sim::Micros first = rig.sentAt(item.step.front());
    // Guard wait: 11 ticks of 100 ms, of which the first may come at once.
    EXPECT_GE(plus, 1000 * sim::kMs);
    EXPECT_LE(plus, 1100 * sim::kMs);
    // The fixed wait does not end on the reply that came after 1 ms.
    EXPECT_GE(first - plus, 1900 * sim::kMs);
    EXPECT_LE(first - plus, 2000 * sim::kMs);
    // The reply to "+++" is neither logged nor looked at.
    EXPECT_EQ(rig.win.lines.at(2), "Setting " + std::string(item.mode) + " bit...");
}

TEST_P(ForceModeTest, SilentModemStillGetsEveryCommandButNothingIsClaimed) {
    const ForceItem& item = GetParam();
    sim::ScriptedPeer peer;
    Rig rig(peer);

    EXPECT_FALSE(item.click(rig.core));

    // The same bytes as with an answering modem: no command depends on the reply to the one before
    // it.
    EXPECT_EQ(rig.pump.port.sentText(), allCommands(item));
    const std::string mode = item.mode;
    const std::string notConfirmed =
        "Forcing " + mode + " Mode not confirmed: the modem did not answer OK to every command.";
    EXPECT_EQ(rig.win.lines, (std::vector<std::string>{
                                 "Forcing " + mode + " Mode...", "Entering Command Mode...",
                                 "Setting " + mode + " bit...", "Saving settings to EEPROM...",
                                 "Exiting command mode...", notConfirmed}));
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{notConfirmed});
    // Guard 1.0-1.1 s, fixed wait and each unanswered command 1.9-2.0 s.
    const double replyWaits = static_cast<double>(item.step.size() + 2);
    EXPECT_GE(rig.seconds(), 1.0 + 1.9 + 1.9 * replyWaits);
    EXPECT_LE(rig.seconds(), 1.1 + 2.0 + 2.0 * replyWaits);
}

TEST_P(ForceModeTest, ClosedPortShowsOnlyThePrecondition) {
    const ForceItem& item = GetParam();
    sim::ScriptedPeer peer;
    Rig rig(peer, /*connect=*/false);

    EXPECT_FALSE(item.click(rig.core));

    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"First connect to COM Port!"});
    EXPECT_TRUE(rig.win.lines.empty());
    EXPECT_TRUE(rig.pump.port.sent().empty());
}

TEST_P(ForceModeTest, LeavesPanelsFieldsAndPortAlone) {
    const ForceItem& item = GetParam();
    sim::ScriptedPeer peer;
    peer.replies = {{"+++", "OK\r"}, {"ATWR\r", "OK\r"}, {"ATCN\r", "OK\r"}};
    for (const auto& c : item.step) peer.replies[c] = "OK\r";
    Rig rig(peer);
    // The panel and both lists are moved away from their starting state first, so that a reset by
    // the force item would show up.
    rig.form.control("panel868").setVisible(true);
    listOf(rig.form, 868, "ATD6D7").setIndex(2);
    listOf(rig.form, 920, "ATCSRT").setIndex(1);

    item.click(rig.core);

    EXPECT_FALSE(rig.form.control("panel24").isVisible());
    EXPECT_TRUE(rig.form.control("panel868").isVisible());
    EXPECT_FALSE(rig.form.control("panel920").isVisible());
    EXPECT_EQ(listOf(rig.form, 868, "ATD6D7").index(), 2);
    EXPECT_EQ(listOf(rig.form, 920, "ATCSRT").index(), 1);
    // The family stays 0 even for the 920 items, so forcing a mode does not count as identifying
    // the modem.
    EXPECT_EQ(rig.core.modemFamily, 0);
    // The single open is the Rig's own connect; forcing a mode does not reopen the port.
    EXPECT_EQ(rig.pump.port.opens().size(), 1U);
    EXPECT_TRUE(rig.core.connection.Connected());
}

// Every ForceModeTest case runs once per item, which makes 5 * 4 = 20 tests.
INSTANTIATE_TEST_SUITE_P(Items, ForceModeTest, ::testing::ValuesIn(forceItems()), test::ByName());

// One command after another left unanswered, or answered with something that is not
// "OK": every command still goes out, and the verdict is "not confirmed".
struct Miss {
    const char* name;
    std::string command;
    std::string reply;  // empty: no reply at all
    friend void PrintTo(const Miss& miss, std::ostream* os) { *os << miss.name; }
};

class ForceModeMissTest : public ::testing::TestWithParam<Miss> {};

TEST_P(ForceModeMissTest, EveryCommandIsSentAndCompletionIsNotClaimed) {
    const Miss& miss = GetParam();
    sim::ScriptedPeer peer;
    peer.replies = {{"+++", "OK\r"},
                    {"ATCS3\r", "OK\r"},
                    {"ATRT0\r", "OK\r"},
                    {"ATWR\r", "OK\r"},
                    {"ATCN\r", "OK\r"}};
    // Silence needs the entry removed. Storing an empty reply would still send a bare carriage
    // return, which is not the same as no answer.
    if (miss.reply.empty()) {
        peer.replies.erase(miss.command);
    } else {
        peer.replies[miss.command] = miss.reply + "\r";
    }
    Rig rig(peer);

    EXPECT_FALSE(forceRs485On920(rig.core));

    EXPECT_EQ(rig.pump.port.sentText(), "+++ATCS3\rATRT0\rATWR\rATCN\r");
    const std::string notConfirmed =
        "Forcing RS485 Mode not confirmed: the modem did not answer OK to every command.";
    EXPECT_EQ(rig.win.lines.back(), notConfirmed);
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{notConfirmed});
    // A reply that came is logged as received, whatever it says.
    std::size_t okReplies = 0;
    // Four commands are answered "OK" when nothing is missed and the answer to "+++" is not
    // logged, so one miss leaves 3. The comparison is exact, so "OK " and "ok" do not add to it.
    for (const auto& line : rig.win.lines) okReplies += line == "OK" ? 1U : 0U;
    EXPECT_EQ(okReplies, 3U);
    if (!miss.reply.empty()) {
        EXPECT_NE(std::find(rig.win.lines.begin(), rig.win.lines.end(), miss.reply),
                  rig.win.lines.end());
    }
}

// Each of the four commands is missed once by silence. The other cases use an error text or a near
// miss of "OK", which must count as no confirmation either.
INSTANTIATE_TEST_SUITE_P(
    Commands, ForceModeMissTest,
    ::testing::Values(Miss{"FirstSilent", "ATCS3\r", ""}, Miss{"SecondSilent", "ATRT0\r", ""},
                      Miss{"SaveSilent", "ATWR\r", ""}, Miss{"ExitSilent", "ATCN\r", ""},
                      Miss{"FirstError", "ATCS3\r", "ERROR"}, Miss{"SaveError", "ATWR\r", "ERROR"},
                      Miss{"ExitError", "ATCN\r", "ERROR"},
                      Miss{"SecondTrailingBlank", "ATRT0\r", "OK "},
                      Miss{"SecondLowerCase", "ATRT0\r", "ok"}),
    test::ByName());

TEST(ForceModeOrder, SecondCommandOf920StepFollowsAnUnansweredFirstWithoutOwnLogLine) {
    sim::ScriptedPeer peer;
    // Neither "+++" nor "ATCS4" is answered, so the first "OK" in the log can only belong to
    // "ATRT0".
    peer.replies = {{"ATRT0\r", "OK\r"}, {"ATWR\r", "OK\r"}, {"ATCN\r", "OK\r"}};
    Rig rig(peer);

    forceRs422On920(rig.core);

    const sim::Micros first = rig.sentAt("ATCS4\r");
    const sim::Micros second = rig.sentAt("ATRT0\r");
    // Without this check a `first` of 0 would let the difference below pass on the send time of
    // the second command alone.
    ASSERT_NE(first, 0U);
    // The first command's full reply wait ran out before the second went.
    EXPECT_GE(second - first, 1900 * sim::kMs);
    EXPECT_EQ(
        rig.win.lines,
        (std::vector<std::string>{
            "Forcing RS422 Mode...", "Entering Command Mode...", "Setting RS422 bit...", "OK",
            "Saving settings to EEPROM...", "OK", "Exiting command mode...", "OK",
            "Forcing RS422 Mode not confirmed: the modem did not answer OK to every command."}));
}

TEST(ForceModeGuard, OtherExchangesAreRefusedWhileItRuns) {
    sim::ScriptedPeer peer;
    peer.replies = {{"+++", "OK\r"}, {"ATD77\r", "OK\r"}, {"ATWR\r", "OK\r"}, {"ATCN\r", "OK\r"}};
    Rig rig(peer);
    // Starts as true, so the test passes only if the scheduled click really ran and was refused.
    bool nestedRan = true;
    // At 2.5 s "+++" has been sent, after 1.0 to 1.1 s, and the fixed wait of 1.9 to 2.0 s has not
    // ended.
    rig.pump.schedule(2500 * sim::kMs,
                      [&] { nestedRan = rig.core.exchange([&] { forceRs422(rig.core); }); });

    EXPECT_TRUE(rig.core.exchange([&] { forceRs485(rig.core); }));

    EXPECT_FALSE(nestedRan);
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATD77\rATWR\rATCN\r");
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Forcing RS485 Mode complete!"});
}

TEST(ForceModeDisconnect, PortClosedDuringTheWaitEndsItWithoutCompletion) {
    sim::ScriptedPeer peer;
    peer.replies = {{"+++", "OK\r"}, {"ATD77\r", "OK\r"}, {"ATWR\r", "OK\r"}, {"ATCN\r", "OK\r"}};
    Rig rig(peer);
    // The close goes through guarded() rather than exchange(), which would refuse it while the
    // force item runs.
    rig.pump.schedule(2500 * sim::kMs,
                      [&] { rig.core.guarded([&] { rig.core.connection.close(); }); });

    EXPECT_FALSE(rig.core.exchange([&] { forceRs485(rig.core); }));

    EXPECT_EQ(rig.pump.port.sentText(), "+++");
    EXPECT_EQ(rig.win.errors.size(), 1U);
    EXPECT_TRUE(rig.win.messages.empty());
    // The log line is written before its command is sent, so it appears although the send then
    // fails on the closed port.
    EXPECT_EQ(rig.win.lines.back(), "Setting RS485 bit...");
}

}  // namespace
}  // namespace vextan
