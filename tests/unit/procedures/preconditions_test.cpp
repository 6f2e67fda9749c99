/*
 * Presses Read, Write and Restore in states where they must refuse, and checks that the refusal
 * leaves modem, panels and PC line as they were. The parameterized test covers a closed port and a
 * missing panel, where nothing may be sent at all. The last test covers an unknown modem family,
 * which is noticed only after command mode has been entered, so the modem must be sent out of it
 * again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pressed.h"
#include "procedures/procedures.h"
#include "rig.h"

namespace vextan {
namespace {

using test::Rig;

struct Precondition {
    const char* name;
    std::function<bool(Core&)> click;
    bool connected;
    bool panelVisible;
    const char* message;
    friend void PrintTo(const Precondition& p, std::ostream* os) { *os << p.name; }
};

class PreconditionTest : public ::testing::TestWithParam<Precondition> {};

TEST_P(PreconditionTest, ShowsItsMessageAndTouchesNothing) {
    const Precondition& c = GetParam();
    sim::ScriptedPeer peer;
    // Replies are ready although none should be used: a handler that wrongly went on would get an
    // answer and show up in the sent bytes.
    peer.replies = {{"+++", "OK\r"}, {"ATHV\r", "1D\r"}};
    Rig rig(peer, c.connected);
    rig.form.control("panel868").setVisible(c.panelVisible);
    // Differs from the 9600 baud without parity that a restore sets, so an unwanted reconnect
    // would be visible.
    rig.editPcLine([](PcLine& line) {
        line.baud = "57600";
        line.parity = "EVEN";
    });
    // Set in the rows without a panel too, which shows that "First read settings!" depends on the
    // visible panel and not on this number.
    rig.core.modemFamily = 868;
    // Depends on the row: the Rig has opened the port in the connected cases and not in the
    // others.
    const std::size_t opens = rig.pump.port.opens().size();

    EXPECT_FALSE(c.click(rig.core));

    EXPECT_EQ(rig.win.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(rig.win.lines.empty());
    EXPECT_TRUE(rig.pump.port.sent().empty());
    // Neither the panels nor the PC side change: a refused restore does not reconnect.
    EXPECT_FALSE(rig.form.control("panel24").isVisible());
    EXPECT_EQ(rig.form.control("panel868").isVisible(), c.panelVisible);
    EXPECT_FALSE(rig.form.control("panel920").isVisible());
    EXPECT_EQ(rig.pump.port.opens().size(), opens);
    EXPECT_EQ(rig.pump.port.closeCount(), 0);
    EXPECT_EQ(rig.core.connection.line().baud, "57600");
    EXPECT_EQ(rig.core.connection.line().parity, "EVEN");
    EXPECT_TRUE(rig.win.pcLines.empty());
    // No simulated time passes, so the refusal comes before any guard wait.
    EXPECT_EQ(rig.pump.now, 0U);
}

// The rows that are both closed and without a panel fix the order of the checks: the port comes
// first. Read has no row for a missing panel because it is the procedure that brings the panel up.
INSTANTIATE_TEST_SUITE_P(
    Handlers, PreconditionTest,
    ::testing::Values(
        Precondition{"ReadClosed", readClicked, false, true, "First connect to COM Port!"},
        Precondition{"WriteClosed", writeClicked, false, true, "First connect to COM Port!"},
        Precondition{"RestoreClosed", restoreClicked, false, true, "First connect to COM Port!"},
        Precondition{"WriteClosedNoPanel", writeClicked, false, false,
                     "First connect to COM Port!"},
        Precondition{"RestoreClosedNoPanel", restoreClicked, false, false,
                     "First connect to COM Port!"},
        Precondition{"WriteNoPanel", writeClicked, true, false, "First read settings!"},
        Precondition{"RestoreNoPanel", restoreClicked, true, false, "First read settings!"}),
    test::ByName());

// A panel is visible but the last identification matched no family: command mode is
// entered, the operator is told, "ATCN" sends the modem out of it, no register is
// written, and a restore leaves the PC side where the modem listens.
TEST(UnknownFamily, WriteAndRestoreSayTheTypeIsUnknownAndLeaveCommandMode) {
    sim::ScriptedPeer peer;
    peer.replies = {{"+++", "OK\r"}, {"ATCN\r", "OK\r"}};
    Rig rig(peer);
    rig.form.control("panel24").setVisible(true);
    rig.editPcLine([](PcLine& line) {
        line.baud = "115200";
        line.parity = "ODD";
    });
    // 0 stands for no known family; the visible panel alone lets the press through.
    rig.core.modemFamily = 0;

    EXPECT_FALSE(writeClicked(rig.core));
    EXPECT_FALSE(restoreClicked(rig.core));

    const std::string unknown =
        "The modem type is unknown (the last Read found no known type): nothing was written.";
    // One pair for the write and one for the restore. Any register command would appear between
    // "+++" and "ATCN".
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATCN\r+++ATCN\r");
    EXPECT_EQ(rig.win.lines,
              (std::vector<std::string>{"Writing modem settings...", "Entering Command Mode...",
                                        "OK", unknown, "Exiting command mode...", "OK",
                                        "Restore factory settings...", "Entering Command Mode...",
                                        "OK", unknown, "Exiting command mode...", "OK"}));
    EXPECT_EQ(rig.win.messages, (std::vector<std::string>{unknown, unknown}));
    // The one open is the Rig's own; the refused restore did not reopen the port.
    EXPECT_EQ(rig.pump.port.opens().size(), 1U);
    EXPECT_EQ(rig.core.connection.line().baud, "115200");
    EXPECT_TRUE(rig.win.pcLines.empty());
}

}  // namespace
}  // namespace vextan
