/*
 * Presses Read against a scripted modem that stops answering, or identifies itself as unknown, at
 * different points. The script decides where the read ends: a command without an entry gets no
 * reply. The tests then compare the sent bytes, the window lines, the message box and the panels,
 * which show how far the read got and whether the modem was sent out of command mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "by_register.h"
#include "pressed.h"
#include "procedures/procedures.h"
#include "rig.h"

namespace vextan {
namespace {

using vextan::test::hexOf;
using vextan::test::labelOf;
using vextan::test::listOf;

using test::Rig;

TEST(ReadFailures, SilentModemShowsErrorAfterAboutFiveSeconds) {
    // With an empty script every command goes unanswered.
    sim::ScriptedPeer peer;
    Rig rig(peer);

    EXPECT_FALSE(readClicked(rig.core));

    EXPECT_EQ(rig.win.lines,
              (std::vector<std::string>{"Reading modem settings...", "Entering Command Mode...",
                                        "Reading hardware version..."}));
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Error reading settings!"});
    // The unanswered "+++" does not stop the read, which still tries ATHV. No ATCN follows, since
    // the modem never replied.
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATHV\r");
    // A guard wait of 1.0-1.1 s and two reply waits of 1.9-2.0 s.
    EXPECT_GE(rig.seconds(), 1.0 + 2 * 1.9);
    EXPECT_LE(rig.seconds(), 1.1 + 2 * 2.0);
    EXPECT_FALSE(rig.form.control("panel24").isVisible());
    EXPECT_FALSE(rig.form.control("panel868").isVisible());
    EXPECT_FALSE(rig.form.control("panel920").isVisible());
    // No identification came in, so the family stays at 0 and the model label stays hidden.
    EXPECT_EQ(rig.core.modemFamily, 0);
    EXPECT_FALSE(rig.form.label("modemModelLabel").isVisible());
}

TEST(ReadFailures, UnknownFirstIdentificationReadsNoRegister) {
    sim::ScriptedPeer peer;
    // A well-formed reply that matches none of the three families.
    peer.replies = {{"+++", "OK\r"}, {"ATHV\r", "424D\r"}};
    Rig rig(peer);

    EXPECT_FALSE(readClicked(rig.core));

    // The modem answered, so it is listening in command mode: "ATCN" sends it out.
    EXPECT_EQ(rig.win.lines,
              (std::vector<std::string>{"Reading modem settings...", "Entering Command Mode...",
                                        "OK", "Reading hardware version...", "424D",
                                        "Exiting command mode..."}));
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Invalid radio modem type!"});
    // ATCN is sent but has no scripted reply, which is why the window lines end without an "OK".
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATHV\rATCN\r");
    EXPECT_FALSE(rig.form.control("panel24").isVisible());
    EXPECT_FALSE(rig.form.control("panel868").isVisible());
    EXPECT_FALSE(rig.form.control("panel920").isVisible());
}

TEST(ReadFailures, Modem920StoppingAfterSerialNumberLeavesItsPanelHalfFilled) {
    sim::ScriptedPeer peer;
    // The script ends after the serial number, so ATHP is the first register without an answer.
    peer.replies = {{"+++", "OK\r"},
                    {"ATHV\r", "2301\r"},
                    {"ATVR\r", "107\r"},
                    {"ATSH\r", "13A200\r"},
                    {"ATSL\r", "40A1B2C3\r"}};
    Rig rig(peer);
    // Visible beforehand, so that hiding it can be seen: the panels are switched on
    // identification, before the registers are read.
    rig.form.control("panel24").setVisible(true);
    // Marker values. The read stops at ATHP, so this field and the later network ID must keep
    // them.
    listOf(rig.form, 920, "ATHP").setText("5");
    hexOf(rig.form, 920, "ATID").setText("0x1234");

    EXPECT_FALSE(readClicked(rig.core));

    EXPECT_FALSE(rig.form.control("panel24").isVisible());
    EXPECT_FALSE(rig.form.control("panel868").isVisible());
    EXPECT_TRUE(rig.form.control("panel920").isVisible());
    EXPECT_EQ(labelOf(rig.form, 920, "ATVR").text(), "107");
    // The high part "13A200" and the low part "40A1B2C3" joined into one label.
    EXPECT_EQ(labelOf(rig.form, 920, "ATSHSL").text(), "13A20040A1B2C3");
    EXPECT_EQ(listOf(rig.form, 920, "ATHP").text(), "5");
    EXPECT_EQ(hexOf(rig.form, 920, "ATID").text(), "0x1234");
    // A stop after identification shows no message box, unlike a modem that is silent from the
    // start.
    EXPECT_TRUE(rig.win.messages.empty());
    // The last command is the unanswered ATHP; a modem that has gone silent is not sent ATCN.
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATHV\rATVR\rATSH\rATSL\rATHP\r");
    EXPECT_EQ(rig.win.lines, (std::vector<std::string>{
                                 "Reading modem settings...", "Entering Command Mode...", "OK",
                                 "Reading hardware version...", "2301",
                                 "Reading firmware version...", "107", "Reading serial number...",
                                 "13A200", "40A1B2C3", "Reading hopping channel number..."}));
}

TEST(ReadFailures, SilentExitGivesNoCompletion) {
    sim::ScriptedPeer peer;
    // Answers every command of a 920 read except the final ATCN.
    peer.replies = {{"+++", "OK\r"},      {"ATHV\r", "2301\r"}, {"ATVR\r", "1\r"},
                    {"ATSH\r", "1\r"},    {"ATSL\r", "2\r"},    {"ATHP\r", "3\r"},
                    {"ATID\r", "3332\r"}, {"ATDT\r", "0\r"},    {"ATPL\r", "4\r"},
                    {"ATBD\r", "3\r"},    {"ATNB\r", "0\r"},    {"ATCS\r", "0\r"},
                    {"ATRT\r", "0\r"}};
    Rig rig(peer);

    // All registers arrived, yet the read counts as failed because the exit was not confirmed.
    EXPECT_FALSE(readClicked(rig.core));

    EXPECT_EQ(rig.win.lines.back(), "Exiting command mode...");
    EXPECT_TRUE(rig.win.messages.empty());
    // The values read before the failed exit stay in the panel.
    EXPECT_EQ(listOf(rig.form, 920, "ATHP").text(), "3");
}

}  // namespace
}  // namespace vextan
