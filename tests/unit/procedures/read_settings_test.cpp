#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "by_register.h"
#include "emulated.h"
#include "handler_names.h"

// Complete reads against the modem model: what the communication window shows, in
// order, and what the panel holds afterwards.

namespace vextan {
namespace {

using vextan::test::hexOf;
using vextan::test::labelOf;
using vextan::test::listOf;

using emulator::Family;
using test::modemOf;
using test::Rig;

struct FamilyRead {
    const char* name;
    Family family;
    int series;
    std::vector<std::pair<const char*, const char*>> presets;
    std::function<void(sim::ModemPeer&)> status;
    std::vector<std::string> commands;  // after "+++" and "ATHV\r"
    std::vector<std::string> lines;     // after the hardware-version reply, before completion
    std::function<void(const PlainForm&)> checkPanel;
    friend void PrintTo(const FamilyRead& r, std::ostream* os) { *os << r.name; }
};

std::vector<FamilyRead> familyReads() {
    return {
        {"Series1",
         Family::Band24,
         1,
         {{"CH", "10"},
          {"ID", "1234"},
          {"DH", "13A200"},
          {"DL", "4321"},
          {"MY", "2"},
          {"PL", "2"},
          {"D6", "0"},
          {"D7", "7"},
          {"EE", "1"}},
         nullptr,
         {"ATVR\r", "ATSH\r", "ATSL\r", "ATCH\r", "ATID\r", "ATDH\r", "ATDL\r", "ATMY\r", "ATPL\r",
          "ATBD\r", "ATNB\r", "ATD6\r", "ATD7\r", "ATEE\r", "ATCN\r"},
         {"Reading firmware version...",
          "10CD",
          "Reading serial number...",
          "13A200",
          "40A1B2C3",
          "Reading channel number...",
          "10",
          "Reading network ID...",
          "1234",
          "Reading destination address high...",
          "13A200",
          "Reading destination address low...",
          "4321",
          "Reading source address...",
          "2",
          "Reading power level...",
          "2",
          "Reading interface data rate...",
          "3",
          "Reading parity...",
          "0",
          "Reading flow control...",
          "0",
          "7",
          "Reading AES encryption...",
          "1",
          "Exiting command mode...",
          "OK"},
         [](const PlainForm& f) {
             EXPECT_TRUE(f.control("GroupBox2").isVisible());
             EXPECT_FALSE(f.control("GroupBox4").isVisible());
             EXPECT_FALSE(f.control("GroupBox5").isVisible());
             EXPECT_EQ(f.label("Label37").text(), "Corvane - Series 1");
             EXPECT_EQ(f.label("Label50").text(), "1846");
             EXPECT_EQ(f.label("Label3").text(), "10CD");
             EXPECT_EQ(f.label("Label4").text(), "13A20040A1B2C3");
             EXPECT_EQ(f.list("ComboBox1").text(), "10");
             EXPECT_EQ(f.list("ComboBox1").count(), 12);
             EXPECT_EQ(f.hex("MaskEdit2").text(), "0x1234");
             EXPECT_EQ(f.hex("MaskEdit1").text(), "0x13A200  ");
             EXPECT_EQ(f.hex("MaskEdit3").text(), "0x4321    ");
             EXPECT_EQ(f.hex("MaskEdit4").text(), "0x2   ");
             EXPECT_EQ(f.list("ComboBox2").text(), "MEDIUM");
             EXPECT_EQ(f.list("ComboBox3").text(), "9600");
             EXPECT_EQ(f.list("ComboBox4").text(), "NONE");
             EXPECT_EQ(f.list("ComboBox12").text(), "RS485 Mode (RS485 Modem Only)");
             EXPECT_EQ(f.list("ComboBox8").text(), "ON");
         }},
        {"Series3",
         Family::Band24,
         3,
         {{"CH", "19"}, {"D6", "1"}, {"D7", "1"}},
         nullptr,
         {"ATVR\r", "ATSH\r", "ATSL\r", "ATCH\r", "ATID\r", "ATDH\r", "ATDL\r", "ATMY\r", "ATPL\r",
          "ATBD\r", "ATNB\r", "ATD6\r", "ATD7\r", "ATEE\r", "ATCN\r"},
         {"Reading firmware version...",
          "2064",
          "Reading serial number...",
          "13A200",
          "40A1B2C3",
          "Reading channel number...",
          "19",
          "Reading network ID...",
          "3332",
          "Reading destination address high...",
          "0",
          "Reading destination address low...",
          "0",
          "Reading source address...",
          "0",
          "Reading power level...",
          "4",
          "Reading interface data rate...",
          "3",
          "Reading parity...",
          "0",
          "Reading flow control...",
          "1",
          "1",
          "Reading AES encryption...",
          "0",
          "Exiting command mode...",
          "OK"},
         [](const PlainForm& f) {
             EXPECT_TRUE(f.control("GroupBox2").isVisible());
             EXPECT_EQ(f.label("Label37").text(), "Corvane - Series 3");
             EXPECT_EQ(f.list("ComboBox1").text(), "19");
             EXPECT_EQ(f.list("ComboBox1").count(), 15);
             EXPECT_EQ(f.hex("MaskEdit1").text(), "0x0       ");
             EXPECT_EQ(f.list("ComboBox2").text(), "HIGHEST");
             EXPECT_EQ(f.list("ComboBox12").text(), "RTS&CTS (RS232 Modem Only)");
             EXPECT_EQ(f.list("ComboBox8").text(), "OFF");
         }},
        {"Band868",
         Family::Band868,
         0,
         {{"ID", "1234"}, {"DH", "1"}, {"DL", "FFFE"}, {"PL", "1"}, {"D6", "0"}, {"D7", "4"}},
         [](sim::ModemPeer& peer) {
             peer.modem().setTemperature(-3);
             peer.modem().setDutyCycle(123);
         },
         {"ATVR\r", "ATSH\r", "ATSL\r", "ATDC\r", "ATTP\r", "ATID\r", "ATDH\r", "ATDL\r", "ATPL\r",
          "ATBD\r", "ATNB\r", "ATD6\r", "ATD7\r", "ATEE\r", "ATCN\r"},
         {"Reading firmware version...",
          "8075",
          "Reading serial number...",
          "13A200",
          "40A1B2C3",
          "Reading duty cycle...",
          "7B",
          "Reading module temperature...",
          "FFFC",
          "Reading network ID...",
          "1234",
          "Reading destination address high...",
          "1",
          "Reading destination address low...",
          "FFFE",
          "Reading power level...",
          "1",
          "Reading interface data rate...",
          "3",
          "Reading parity...",
          "0",
          "Reading flow control...",
          "0",
          "4",
          "Reading AES encryption...",
          "0",
          "Exiting command mode...",
          "OK"},
         [](const PlainForm& f) {
             EXPECT_FALSE(f.control("GroupBox2").isVisible());
             EXPECT_TRUE(f.control("GroupBox4").isVisible());
             EXPECT_FALSE(f.control("GroupBox5").isVisible());
             EXPECT_EQ(f.label("Label37").text(), "Bellith");
             EXPECT_EQ(f.label("Label57").text(), "1D44");
             EXPECT_EQ(f.label("Label33").text(), "8075");
             EXPECT_EQ(f.label("Label34").text(), "13A20040A1B2C3");
             EXPECT_EQ(f.label("Label43").text(), "12%");
             EXPECT_EQ(f.label("Label60").text(),
                       "-3\xb0"
                       "C");
             EXPECT_EQ(f.hex("MaskEdit5").text(), "0x1234");
             EXPECT_EQ(f.hex("MaskEdit6").text(), "0x1       ");
             EXPECT_EQ(f.hex("MaskEdit7").text(), "0xFFFE    ");
             EXPECT_EQ(f.list("ComboBox5").text(), "LOW (23mW:14dBm)");
             EXPECT_EQ(f.list("ComboBox7").text(), "9600");
             EXPECT_EQ(f.list("ComboBox6").text(), "NONE");
             EXPECT_EQ(f.list("ComboBox13").text(), "RS422 Mode (RS422 Modem Only)");
             EXPECT_EQ(f.list("ComboBox9").text(), "OFF");
         }},
        {"Band920",
         Family::Band920,
         0,
         {{"HP", "3"}, {"ID", "1234"}, {"DT", "ABCD"}, {"PL", "0"}, {"CS", "3"}, {"RT", "0"}},
         nullptr,
         {"ATVR\r", "ATSH\r", "ATSL\r", "ATHP\r", "ATID\r", "ATDT\r", "ATPL\r", "ATBD\r", "ATNB\r",
          "ATCS\r", "ATRT\r", "ATCN\r"},
         {"Reading firmware version...",
          "1012",
          "Reading serial number...",
          "13A200",
          "40A1B2C3",
          "Reading hopping channel number...",
          "3",
          "Reading network ID...",
          "1234",
          "Reading destination address...",
          "ABCD",
          "Reading power level...",
          "0",
          "Reading interface data rate...",
          "3",
          "Reading parity...",
          "0",
          "Reading flow control...",
          "3",
          "0",
          "Exiting command mode...",
          "OK"},
         [](const PlainForm& f) {
             EXPECT_FALSE(f.control("GroupBox2").isVisible());
             EXPECT_FALSE(f.control("GroupBox4").isVisible());
             EXPECT_TRUE(f.control("GroupBox5").isVisible());
             EXPECT_EQ(f.label("Label37").text(), "Quenta");
             EXPECT_EQ(f.label("Label64").text(), "2345");
             EXPECT_EQ(f.label("Label45").text(), "1012");
             EXPECT_EQ(f.label("Label49").text(), "13A20040A1B2C3");
             EXPECT_EQ(f.list("ComboBox20").text(), "3");
             EXPECT_EQ(f.hex("MaskEdit10").text(), "0x1234");
             EXPECT_EQ(f.hex("MaskEdit11").text(), "0xABCD");
             EXPECT_EQ(f.list("ComboBox14").text(), "LOWEST (5mW:7dBm)");
             EXPECT_EQ(f.list("ComboBox10").text(), "9600");
             EXPECT_EQ(f.list("ComboBox11").text(), "NONE");
             EXPECT_EQ(f.list("ComboBox15").text(), "RS485 Mode (RS485 Modem Only)");
         }},
    };
}

class ReadSettingsTest : public ::testing::TestWithParam<FamilyRead> {};

TEST_P(ReadSettingsTest, CompleteReadLogsEveryStepInOrderAndFillsThePanel) {
    const FamilyRead& r = GetParam();
    sim::ModemPeer peer(modemOf(r.family, r.series));
    for (const auto& [name, value] : r.presets) ASSERT_TRUE(peer.modem().preset(name, value));
    if (r.status) r.status(peer);
    Rig rig(peer);

    EXPECT_TRUE(BitBtn7Click(rig.core));

    std::vector<std::string> commands{"+++", "ATHV\r"};
    commands.insert(commands.end(), r.commands.begin(), r.commands.end());
    EXPECT_EQ(test::commands(rig.pump.port.sentText()), commands);
    std::vector<std::string> lines{"Reading modem settings...", "Entering Command Mode...", "OK",
                                   "Reading hardware version...",
                                   peer.modem().identity().hardwareVersion};
    lines.insert(lines.end(), r.lines.begin(), r.lines.end());
    lines.emplace_back("Reading modem settings complete!");
    EXPECT_EQ(rig.win.lines, lines);
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Reading modem settings complete!"});
    r.checkPanel(rig.form);
    EXPECT_FALSE(peer.modem().inCommandMode());
}

INSTANTIATE_TEST_SUITE_P(Families, ReadSettingsTest, ::testing::ValuesIn(familyReads()),
                         test::ByName());

// A modem of another family read after the first: its panel replaces the first on
// screen, and the hidden panel keeps what it showed.
TEST(ReadSettingsSwitch, Modem868AfterModem24HidesThe24PanelWhichKeepsItsValues) {
    sim::ModemPeer first(modemOf(Family::Band24, 1));
    ASSERT_TRUE(first.modem().preset("CH", "15"));
    sim::ModemPeer second(modemOf(Family::Band868));
    Rig rig(first);
    ASSERT_TRUE(BitBtn7Click(rig.core));

    rig.core.connection.BitBtn5Click();
    rig.pump.setPeer(&second);
    rig.core.connection.BitBtn4Click();
    ASSERT_TRUE(BitBtn7Click(rig.core));

    EXPECT_FALSE(rig.form.control("GroupBox2").isVisible());
    EXPECT_TRUE(rig.form.control("GroupBox4").isVisible());
    EXPECT_EQ(listOf(rig.form, 24, "ATCH").text(), "15");
    EXPECT_EQ(labelOf(rig.form, 24, "ATHV").text(), "1846");
    EXPECT_EQ(rig.form.label("Label37").text(), "Bellith");
    EXPECT_EQ(hexOf(rig.form, 868, "ATID").text(), "0x7FFF");
    EXPECT_EQ(rig.core.ModemFamily, 868);
}

}  // namespace
}  // namespace vextan
