/*
 * Presses the broadcast handler of each panel on a form that was filled in by hand, with the rig
 * left unconnected. Each test types values into one panel, calls that panel's handler, then checks
 * the address fields that change, the fields that keep their text and one field of another panel.
 * A shared check at the end of each test confirms that the handler did nothing beyond the form.
 */
#include <gtest/gtest.h>

#include <string>

#include "by_register.h"
#include "pressed.h"
#include "procedures/procedures.h"
#include "rig.h"

namespace vextan {
namespace {

using vextan::test::hexOf;
using vextan::test::listOf;

using test::Rig;

class BroadcastTest : public ::testing::Test {
protected:
    sim::ScriptedPeer peer;
    Rig rig{peer, /*connect=*/false};

    // Broadcast is a pure form edit: it logs no line, shows no message and sends no byte, and
    // pump.now stays at 0.
    void expectQuiet() {
        EXPECT_TRUE(rig.win.lines.empty());
        EXPECT_TRUE(rig.win.messages.empty());
        EXPECT_TRUE(rig.pump.port.sent().empty());
        EXPECT_EQ(rig.pump.now, 0U);
    }
};

TEST_F(BroadcastTest, Panel24FillsBothDestinationHalvesAndSourceOnly) {
    hexOf(rig.form, 24, "ATID").setText("0x1234");
    hexOf(rig.form, 24, "ATDH").setText("0xAAAAAAAA");
    hexOf(rig.form, 24, "ATDL").setText("0xBBBBBBBB");
    hexOf(rig.form, 24, "ATMY").setText("0xCCCC");
    listOf(rig.form, 24, "ATCH").setText("1A");

    broadcast24Clicked(rig.core);

    // A hex field pads its text to full width: "0x0" plus seven blanks makes the ten characters of
    // "0x" and eight digits, while ATMY holds four digits and so ends after six.
    EXPECT_EQ(hexOf(rig.form, 24, "ATDH").text(), "0x0       ");
    EXPECT_EQ(hexOf(rig.form, 24, "ATDL").text(), "0xFFFF    ");
    EXPECT_EQ(hexOf(rig.form, 24, "ATMY").text(), "0x0   ");
    EXPECT_EQ(hexOf(rig.form, 24, "ATID").text(), "0x1234");
    EXPECT_EQ(listOf(rig.form, 24, "ATCH").text(), "1A");
    EXPECT_EQ(hexOf(rig.form, 868, "ATDH").text(), "0x        ");
    expectQuiet();
}

TEST_F(BroadcastTest, Panel868FillsBothDestinationHalves) {
    hexOf(rig.form, 868, "ATID").setText("0x7FFF");
    hexOf(rig.form, 868, "ATDH").setText("0x11111111");
    hexOf(rig.form, 868, "ATDL").setText("0x22222222");

    broadcast868Clicked(rig.core);

    EXPECT_EQ(hexOf(rig.form, 868, "ATDH").text(), "0x0       ");
    EXPECT_EQ(hexOf(rig.form, 868, "ATDL").text(), "0xFFFF    ");
    EXPECT_EQ(hexOf(rig.form, 868, "ATID").text(), "0x7FFF");
    EXPECT_EQ(hexOf(rig.form, 24, "ATDL").text(), "0x        ");
    expectQuiet();
}

TEST_F(BroadcastTest, Panel920FillsItsOneAddress) {
    hexOf(rig.form, 920, "ATID").setText("0x3332");
    hexOf(rig.form, 920, "ATDT").setText("0x12");

    broadcast920Clicked(rig.core);

    EXPECT_EQ(hexOf(rig.form, 920, "ATDT").text(), "0xFFFF");
    EXPECT_EQ(hexOf(rig.form, 920, "ATID").text(), "0x3332");
    EXPECT_EQ(hexOf(rig.form, 24, "ATMY").text(), "0x    ");
    expectQuiet();
}

}  // namespace
}  // namespace vextan
