/*
 * Runs complete reads against the modem model, with one table row for each supported kind of
 * modem. A row presets registers, and the parameterized test then presses Read and compares three
 * views of the same exchange: the commands sent, the lines in the communication window and the
 * formatted values in the panel. The steps shared by all rows (entering command mode, the hardware
 * version, the completion line) are added by the test, so the rows hold only what differs. A last
 * test reads modems of two families in turn through one Rig.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "by_register.h"
#include "emulated.h"
#include "pressed.h"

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

// One modem to read and what the read must produce. The expected lines alternate between a step's
// heading and the raw replies to it; serial number and flow control have two replies under one
// heading.
struct FamilyRead {
    const char* name;
    Family family;
    // Tells the two Band24 models apart; rows of other families pass 0.
    int series;
    // Register names without the "AT" prefix. Registers left out keep the model's defaults, such
    // as BD 3, which the panel shows as 9600.
    std::vector<std::pair<const char*, const char*>> presets;
    // May be null; sets readings that are not among the presets, such as temperature and duty
    // cycle.
    std::function<void(sim::ModemPeer&)> status;
    std::vector<std::string> commands;  // after "+++" and "ATHV\r"
    std::vector<std::string> lines;     // after the hardware-version reply, before completion
    std::function<void(const PlainPanels&)> checkPanel;
    // Lets GoogleTest print the row's name instead of its raw bytes.
    friend void PrintTo(const FamilyRead& r, std::ostream* os) { *os << r.name; }
};

// The order of commands is part of the expectation. The 868 read asks for duty cycle and
// temperature between serial number and network ID; the 920 read uses HP, DT, CS and RT where the
// others use registers such as DH, DL, D6 and D7.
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
         [](const PlainPanels& f) {
             EXPECT_TRUE(f.control("panel24").isVisible());
             EXPECT_FALSE(f.control("panel868").isVisible());
             EXPECT_FALSE(f.control("panel920").isVisible());
             EXPECT_EQ(f.label("modemModelLabel").text(), "Corvane - Series 1");
             // Comes from the model's identity, not from a preset; the test takes the matching
             // window line from the same place.
             EXPECT_EQ(f.label("hardware24Label").text(), "1846");
             EXPECT_EQ(f.label("firmware24Label").text(), "10CD");
             EXPECT_EQ(f.label("serial24Label").text(), "13A20040A1B2C3");
             EXPECT_EQ(f.list("channel24List").text(), "10");
             // The channel list depends on the model: Series 1 offers 12 entries, Series 3 offers
             // 15.
             EXPECT_EQ(f.list("channel24List").count(), 12);
             EXPECT_EQ(f.hex("networkId24Edit").text(), "0x1234");
             // Address fields are padded with spaces to a fixed width: eight digits after "0x"
             // here, so "13A200" gets two spaces, and four digits for the source address, so "2"
             // gets three.
             EXPECT_EQ(f.hex("destHigh24Edit").text(), "0x13A200  ");
             EXPECT_EQ(f.hex("destLow24Edit").text(), "0x4321    ");
             EXPECT_EQ(f.hex("sourceAddress24Edit").text(), "0x2   ");
             EXPECT_EQ(f.list("power24List").text(), "MEDIUM");
             EXPECT_EQ(f.list("dataRate24List").text(), "9600");
             EXPECT_EQ(f.list("parity24List").text(), "NONE");
             // Two registers decide this one entry: D6 = 0 with D7 = 7 gives RS485, 0 with 4 gives
             // RS422, and 1 with 1 gives RTS&CTS.
             EXPECT_EQ(f.list("flow24List").text(), "RS485 Mode (RS485 Modem Only)");
             EXPECT_EQ(f.list("encryption24List").text(), "ON");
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
         [](const PlainPanels& f) {
             EXPECT_TRUE(f.control("panel24").isVisible());
             EXPECT_EQ(f.label("modemModelLabel").text(), "Corvane - Series 3");
             EXPECT_EQ(f.list("channel24List").text(), "19");
             // Channel numbers are hexadecimal: B to 19 is 11 to 25, which makes 15 values.
             // Channel 19 lies beyond the 12 entries of the Series 1 list, which starts at C and
             // so ends at 17.
             EXPECT_EQ(f.list("channel24List").count(), 15);
             EXPECT_EQ(f.hex("destHigh24Edit").text(), "0x0       ");
             EXPECT_EQ(f.list("power24List").text(), "HIGHEST");
             EXPECT_EQ(f.list("flow24List").text(), "RTS&CTS (RS232 Modem Only)");
             EXPECT_EQ(f.list("encryption24List").text(), "OFF");
         }},
        {"Band868",
         Family::Band868,
         0,
         {{"ID", "1234"}, {"DH", "1"}, {"DL", "FFFE"}, {"PL", "1"}, {"D6", "0"}, {"D7", "4"}},
         [](sim::ModemPeer& peer) {
             // Travels as "FFFC" and must come back as -3: FFFF less FFFC is 3, shown with a minus
             // sign.
             peer.modem().setTemperature(-3);
             // Counted in tenths of a percent: 123 is sent as hexadecimal 7B and shown as 12%,
             // without the remaining 0.3.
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
         [](const PlainPanels& f) {
             EXPECT_FALSE(f.control("panel24").isVisible());
             EXPECT_TRUE(f.control("panel868").isVisible());
             EXPECT_FALSE(f.control("panel920").isVisible());
             EXPECT_EQ(f.label("modemModelLabel").text(), "Bellith");
             EXPECT_EQ(f.label("hardware868Label").text(), "1D44");
             EXPECT_EQ(f.label("firmware868Label").text(), "8075");
             EXPECT_EQ(f.label("serial868Label").text(), "13A20040A1B2C3");
             EXPECT_EQ(f.label("dutyCycleLabel").text(), "12%");
             // The literal is split because a hexadecimal escape takes in every hex digit that
             // follows; in one piece, the "C" would become part of the escape. The byte B0 is the
             // degree sign in Latin-1.
             EXPECT_EQ(f.label("temperatureLabel").text(),
                       "-3\xb0"
                       "C");
             EXPECT_EQ(f.hex("networkId868Edit").text(), "0x1234");
             EXPECT_EQ(f.hex("destHigh868Edit").text(), "0x1       ");
             EXPECT_EQ(f.hex("destLow868Edit").text(), "0xFFFE    ");
             // The same register is worded differently by family: on the 868 panel the entry also
             // names the transmit power.
             EXPECT_EQ(f.list("power868List").text(), "LOW (23mW:14dBm)");
             EXPECT_EQ(f.list("dataRate868List").text(), "9600");
             EXPECT_EQ(f.list("parity868List").text(), "NONE");
             // D6 = 0 and D7 = 4, read under the single "Reading flow control..." heading.
             EXPECT_EQ(f.list("flow868List").text(), "RS422 Mode (RS422 Modem Only)");
             EXPECT_EQ(f.list("encryption868List").text(), "OFF");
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
         [](const PlainPanels& f) {
             EXPECT_FALSE(f.control("panel24").isVisible());
             EXPECT_FALSE(f.control("panel868").isVisible());
             EXPECT_TRUE(f.control("panel920").isVisible());
             EXPECT_EQ(f.label("modemModelLabel").text(), "Quenta");
             EXPECT_EQ(f.label("hardware920Label").text(), "2345");
             EXPECT_EQ(f.label("firmware920Label").text(), "1012");
             EXPECT_EQ(f.label("serial920Label").text(), "13A20040A1B2C3");
             EXPECT_EQ(f.list("hoppingChannelList").text(), "3");
             EXPECT_EQ(f.hex("networkId920Edit").text(), "0x1234");
             // Four digits fill this field, so no padding shows.
             EXPECT_EQ(f.hex("address920Edit").text(), "0xABCD");
             EXPECT_EQ(f.list("power920List").text(), "LOWEST (5mW:7dBm)");
             EXPECT_EQ(f.list("dataRate920List").text(), "9600");
             EXPECT_EQ(f.list("parity920List").text(), "NONE");
             // The 920 modem keeps its interface mode in CS, where 3 is RS485, and RT is read with
             // it.
             EXPECT_EQ(f.list("flow920List").text(), "RS485 Mode (RS485 Modem Only)");
         }},
    };
}

class ReadSettingsTest : public ::testing::TestWithParam<FamilyRead> {};

TEST_P(ReadSettingsTest, CompleteReadLogsEveryStepInOrderAndFillsThePanel) {
    const FamilyRead& r = GetParam();
    sim::ModemPeer peer(modemOf(r.family, r.series));
    // A preset the model rejects ends the test here, rather than surfacing later as a puzzling
    // difference in the panel.
    for (const auto& [name, value] : r.presets) ASSERT_TRUE(peer.modem().preset(name, value));
    // Rows without extra readings hold an empty function, which must not be called.
    if (r.status) r.status(peer);
    // Built after the modem is set up, and declared after the peer, so it is destroyed before the
    // peer it talks to.
    Rig rig(peer);

    EXPECT_TRUE(readClicked(rig.core));

    // Put in front of the row's own commands. "+++" is the one entry without a carriage return.
    std::vector<std::string> commands{"+++", "ATHV\r"};
    commands.insert(commands.end(), r.commands.begin(), r.commands.end());
    EXPECT_EQ(test::commands(rig.pump.port.sentText()), commands);
    // The fifth line, the hardware version, is taken from the model's identity, so a row does not
    // repeat it.
    std::vector<std::string> lines{"Reading modem settings...", "Entering Command Mode...", "OK",
                                   "Reading hardware version...",
                                   peer.modem().identity().hardwareVersion};
    lines.insert(lines.end(), r.lines.begin(), r.lines.end());
    lines.emplace_back("Reading modem settings complete!");
    EXPECT_EQ(rig.win.lines, lines);
    // The completion text goes both to the window and to a message box.
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Reading modem settings complete!"});
    r.checkPanel(rig.form);
    // The closing ATCN took effect in the modem itself, not just in the log.
    EXPECT_FALSE(peer.modem().inCommandMode());
}

INSTANTIATE_TEST_SUITE_P(Families, ReadSettingsTest, ::testing::ValuesIn(familyReads()),
                         test::ByName());

// A modem of another family read after the first: its panel replaces the first on
// screen, and the hidden panel keeps what it showed.
TEST(ReadSettingsSwitch, Modem868AfterModem24HidesThe24PanelWhichKeepsItsValues) {
    // Both peers are declared before the Rig, so they outlive it even though the Rig changes from
    // one to the other.
    sim::ModemPeer first(modemOf(Family::Band24, 1));
    ASSERT_TRUE(first.modem().preset("CH", "15"));
    sim::ModemPeer second(modemOf(Family::Band868));
    Rig rig(first);
    ASSERT_TRUE(readClicked(rig.core));

    // The port is closed while the peers are exchanged and opened again afterwards, as when an
    // operator plugs in another modem.
    rig.core.connection.close();
    rig.pump.setPeer(&second);
    rig.core.connection.open();
    ASSERT_TRUE(readClicked(rig.core));

    EXPECT_FALSE(rig.form.control("panel24").isVisible());
    EXPECT_TRUE(rig.form.control("panel868").isVisible());
    // The preset 15 survives in the hidden panel, because the second read writes to the 868 panel
    // alone.
    EXPECT_EQ(listOf(rig.form, 24, "ATCH").text(), "15");
    EXPECT_EQ(labelOf(rig.form, 24, "ATHV").text(), "1846");
    EXPECT_EQ(rig.form.label("modemModelLabel").text(), "Bellith");
    // Not preset here: 7FFF is the model's default, the same network ID that a restore writes to
    // an 868 modem.
    EXPECT_EQ(hexOf(rig.form, 868, "ATID").text(), "0x7FFF");
    // Follows the last identification, so a later write or restore addresses the 868 modem.
    EXPECT_EQ(rig.core.modemFamily, 868);
}

}  // namespace
}  // namespace vextan
