#include <gtest/gtest.h>

#include <string>

#include "handler_names.h"
#include "procedures/procedures.h"
#include "rig.h"

namespace vextan {
namespace {

using test::Rig;

class BroadcastTest : public ::testing::Test {
protected:
    sim::ScriptedPeer peer;
    Rig rig{peer, /*connect=*/false};

    void expectQuiet() {
        EXPECT_TRUE(rig.win.lines.empty());
        EXPECT_TRUE(rig.win.messages.empty());
        EXPECT_TRUE(rig.pump.port.sent().empty());
        EXPECT_EQ(rig.pump.now, 0U);
    }
};

TEST_F(BroadcastTest, Panel24FillsBothDestinationHalvesAndSourceOnly) {
    rig.form.hex("MaskEdit2").setText("0x1234");
    rig.form.hex("MaskEdit1").setText("0xAAAAAAAA");
    rig.form.hex("MaskEdit3").setText("0xBBBBBBBB");
    rig.form.hex("MaskEdit4").setText("0xCCCC");
    rig.form.list("ComboBox1").setText("1A");

    BitBtn2Click(rig.core);

    EXPECT_EQ(rig.form.hex("MaskEdit1").text(), "0x0       ");
    EXPECT_EQ(rig.form.hex("MaskEdit3").text(), "0xFFFF    ");
    EXPECT_EQ(rig.form.hex("MaskEdit4").text(), "0x0   ");
    EXPECT_EQ(rig.form.hex("MaskEdit2").text(), "0x1234");
    EXPECT_EQ(rig.form.list("ComboBox1").text(), "1A");
    EXPECT_EQ(rig.form.hex("MaskEdit6").text(), "0x        ");
    expectQuiet();
}

TEST_F(BroadcastTest, Panel868FillsBothDestinationHalves) {
    rig.form.hex("MaskEdit5").setText("0x7FFF");
    rig.form.hex("MaskEdit6").setText("0x11111111");
    rig.form.hex("MaskEdit7").setText("0x22222222");

    BitBtn1Click(rig.core);

    EXPECT_EQ(rig.form.hex("MaskEdit6").text(), "0x0       ");
    EXPECT_EQ(rig.form.hex("MaskEdit7").text(), "0xFFFF    ");
    EXPECT_EQ(rig.form.hex("MaskEdit5").text(), "0x7FFF");
    EXPECT_EQ(rig.form.hex("MaskEdit3").text(), "0x        ");
    expectQuiet();
}

TEST_F(BroadcastTest, Panel920FillsItsOneAddress) {
    rig.form.hex("MaskEdit10").setText("0x3332");
    rig.form.hex("MaskEdit11").setText("0x12");

    BitBtn3Click(rig.core);

    EXPECT_EQ(rig.form.hex("MaskEdit11").text(), "0xFFFF");
    EXPECT_EQ(rig.form.hex("MaskEdit10").text(), "0x3332");
    EXPECT_EQ(rig.form.hex("MaskEdit4").text(), "0x    ");
    expectQuiet();
}

}  // namespace
}  // namespace vextan
