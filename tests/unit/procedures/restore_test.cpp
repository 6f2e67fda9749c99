/*
 * Restores factory settings on emulated modems that were first moved away from them, and checks
 * panel, saved registers and PC line. The usual path is to preset the modem, set the PC line to
 * match, open the port, read once and then press Restore, which writes the registers, saves them
 * and reopens the port at 9600 baud without parity. Further tests fix the order of the commands,
 * the moment of the first write, and the reconnect when the first write fails or the port cannot
 * be reopened.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "by_register.h"
#include "emulated.h"
#include "pressed.h"

// Restore Factory Settings against the modem model: the factory values in the panel
// and, after a power cycle, in the modem; the PC side reopened at 9600 baud without
// parity after every restore.

namespace vextan {
namespace {

using vextan::test::hexOf;

using emulator::Family;
using test::modemOf;
using test::Rig;

// A read sends no ATKY, so the tests put this into the key fields themselves.
const std::string kKey = "FFEEDDCCBBAA99887766554433221100";

// One modem, its state before the restore and the state expected afterwards.
struct FamilyRestore {
    const char* name;
    Family family;
    int series;
    std::vector<std::pair<const char*, const char*>> presets;
    // The baud index equals the BD code, but the parity index does not follow NB: NB 2 is ODD at
    // index 1 and NB 1 is EVEN at index 2. The Series 3 row with BD 4 and NB 2 therefore uses 4
    // and 1, which is 19200 ODD.
    int pcBaudIndex;    // where the modem's preset data rate and parity are
    int pcParityIndex;  // reached from the PC
    // Called twice, after the restore and again after a fresh read, so it may test only what holds
    // both times.
    std::function<void(const PlainPanels&)> checkPanel;
    // Register values expected after a power cycle; a row may list just some of them.
    std::vector<std::pair<const char*, const char*>> saved;
    friend void PrintTo(const FamilyRestore& r, std::ostream* os) { *os << r.name; }
};

// The presets differ from the factory values for most registers, so a write that is left out shows
// up. Flow control is the exception: the restore keeps the interface mode the modem had, and rows
// that preset it expect the same mode back.
std::vector<FamilyRestore> familyRestores() {
    return {
        {"Series1",
         Family::Band24,
         1,
         {{"CH", "12"},
          {"ID", "1"},
          {"DH", "2"},
          {"DL", "3"},
          {"MY", "4"},
          {"PL", "0"},
          {"EE", "1"},
          {"D6", "1"},
          {"D7", "1"}},
         3,
         0,
         [](const PlainPanels& f) {
             // Channel C is the first entry for Series 1.
             EXPECT_EQ(f.list("channel24List").index(), 0);
             EXPECT_EQ(f.list("channel24List").text(), "C");
             EXPECT_EQ(f.hex("networkId24Edit").text(), "0x3332");
             EXPECT_EQ(f.hex("destHigh24Edit").text(), "0x0       ");
             EXPECT_EQ(f.hex("destLow24Edit").text(), "0x0       ");
             EXPECT_EQ(f.hex("sourceAddress24Edit").text(), "0x0   ");
             EXPECT_EQ(f.list("power24List").text(), "HIGHEST");
             EXPECT_EQ(f.list("dataRate24List").text(), "9600");
             EXPECT_EQ(f.list("parity24List").text(), "NONE");
             EXPECT_EQ(f.list("encryption24List").text(), "OFF");
             EXPECT_EQ(f.list("flow24List").text(), "RTS&CTS (RS232 Modem Only)");
         },
         {{"CH", "C"},
          {"ID", "3332"},
          {"DH", "0"},
          {"DL", "0"},
          {"MY", "0"},
          {"PL", "4"},
          {"BD", "3"},
          {"NB", "0"},
          {"EE", "0"},
          {"D6", "1"},
          {"D7", "1"}}},
        {"Series3",
         Family::Band24,
         3,
         {{"CH", "B"}, {"BD", "4"}, {"NB", "2"}},
         4,
         1,
         [](const PlainPanels& f) {
             // For Series 3 the list starts one channel lower, at B, so the same factory channel C
             // is at index 1. A restore that picked the index instead of the channel would fail
             // one of the two rows.
             EXPECT_EQ(f.list("channel24List").index(), 1);
             EXPECT_EQ(f.list("channel24List").text(), "C");
             EXPECT_EQ(f.list("channel24List").count(), 15);
             EXPECT_EQ(f.list("dataRate24List").text(), "9600");
             EXPECT_EQ(f.list("parity24List").text(), "NONE");
         },
         {{"CH", "C"}, {"BD", "3"}, {"NB", "0"}}},
        {"Band868",
         Family::Band868,
         0,
         {{"ID", "1"},
          {"DH", "2"},
          {"DL", "3"},
          {"PL", "1"},
          {"BD", "5"},
          {"NB", "1"},
          {"EE", "1"},
          {"D7", "7"}},
         5,
         2,
         [](const PlainPanels& f) {
             EXPECT_EQ(f.hex("networkId868Edit").text(), "0x7FFF");
             EXPECT_EQ(f.hex("destHigh868Edit").text(), "0x0       ");
             EXPECT_EQ(f.hex("destLow868Edit").text(), "0xFFFF    ");
             EXPECT_EQ(f.list("power868List").text(), "HIGHEST (316mW:25dBm)");
             EXPECT_EQ(f.list("dataRate868List").text(), "9600");
             EXPECT_EQ(f.list("parity868List").text(), "NONE");
             EXPECT_EQ(f.list("encryption868List").text(), "OFF");
             // D7 was preset to 7 and stays 7, so the panel still shows RS485.
             EXPECT_EQ(f.list("flow868List").text(), "RS485 Mode (RS485 Modem Only)");
         },
         {{"ID", "7FFF"},
          {"DH", "0"},
          {"DL", "FFFF"},
          {"PL", "4"},
          {"BD", "3"},
          {"NB", "0"},
          {"EE", "0"},
          {"D6", "0"},
          {"D7", "7"}}},
        {"Band920",
         Family::Band920,
         0,
         {{"HP", "5"},
          {"ID", "100"},
          {"DT", "7"},
          {"PL", "2"},
          {"BD", "0"},
          {"NB", "0"},
          {"CS", "4"}},
         0,
         0,
         [](const PlainPanels& f) {
             EXPECT_EQ(f.list("hoppingChannelList").text(), "0");
             EXPECT_EQ(f.hex("networkId920Edit").text(), "0x3332");
             EXPECT_EQ(f.hex("address920Edit").text(), "0x0   ");
             EXPECT_EQ(f.list("power920List").text(), "HIGHEST (250mW:24dBm)");
             EXPECT_EQ(f.list("dataRate920List").text(), "9600");
             EXPECT_EQ(f.list("parity920List").text(), "NONE");
             // CS was preset to 4 and is still 4 after the restore, while the other presets of
             // this row go to factory values.
             EXPECT_EQ(f.list("flow920List").text(), "RS422 Mode (RS422 Modem Only)");
         },
         {{"HP", "0"},
          {"ID", "3332"},
          {"DT", "0"},
          {"PL", "4"},
          {"BD", "3"},
          {"NB", "0"},
          {"CS", "4"},
          {"RT", "0"},
          {"RP", "28"}}},
    };
}

/// The operator picks the PC baud rate and parity by their places in the lists.
void pickLine(Rig& rig, int baudIndex, int parityIndex) {
    // In the order of the BD codes, so that index 3 is 9600, the factory rate.
    static const std::vector<std::string> kBauds{"1200",  "2400",  "4800",  "9600",
                                                 "19200", "38400", "57600", "115200"};
    static const std::vector<std::string> kParities{"NONE", "ODD", "EVEN"};
    rig.editPcLine([&](PcLine& line) {
        // `at` throws on an index outside the list, so a wrong row fails at once.
        line.baud = kBauds.at(static_cast<std::size_t>(baudIndex));
        line.parity = kParities.at(static_cast<std::size_t>(parityIndex));
    });
}

class RestoreTest : public ::testing::TestWithParam<FamilyRestore> {};

TEST_P(RestoreTest, FactoryValuesReachPanelAndModemAndThePcFollowsTo9600NoParity) {
    const FamilyRestore& r = GetParam();
    sim::ModemPeer peer(modemOf(r.family, r.series));
    // A rejected preset ends the test, since the restore would then start from a state the row
    // does not describe.
    for (const auto& [name, value] : r.presets) ASSERT_TRUE(peer.modem().preset(name, value));
    // Left unconnected so that the PC line can be chosen before the port opens; the presets may
    // have moved the modem away from 9600 without parity.
    Rig rig(peer, /*connect=*/false);
    pickLine(rig, r.pcBaudIndex, r.pcParityIndex);
    ASSERT_TRUE(rig.core.connection.open());
    // Restore needs a panel filled by a read. Afterwards the recorded lines, messages and commands
    // start empty, as the checks below rely on, while the count of port openings goes on.
    test::readFirst(rig);
    // Both key fields are filled whatever the row's family; the restore of a 920 modem sends no
    // key.
    hexOf(rig.form, 24, "ATKY").setText("0x" + kKey);
    hexOf(rig.form, 868, "ATKY").setText("0x" + kKey);

    EXPECT_TRUE(restoreClicked(rig.core));

    EXPECT_EQ(rig.win.lines.front(), "Restore factory settings...");
    EXPECT_EQ(rig.win.lines.back(), "Restore factory settings complete!");
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Restore factory settings complete!"});
    r.checkPanel(rig.form);
    const PcLine factory{"COM1", "9600", "NONE", "NONE"};
    // The connection and the window must agree on the new line.
    EXPECT_EQ(rig.core.connection.line(), factory);
    EXPECT_EQ(rig.win.pcLine, factory);
    // The first open is the test's own, the second the reconnect after the restore.
    ASSERT_EQ(rig.pump.port.opens().size(), 2U);
    EXPECT_EQ(rig.pump.port.opens().back().baudRate, 9600);
    EXPECT_EQ(rig.pump.port.opens().back().parity, Parity::None);
    EXPECT_TRUE(rig.core.connection.Connected());

    // Drops whatever was not saved, so the checks below prove that the values were stored and not
    // merely set.
    peer.modem().powerCycle(rig.pump.now);
    for (const auto& [name, value] : r.saved) {
        // Compared as an optional, so a register without a saved value fails instead of being
        // taken for an empty text.
        EXPECT_EQ(peer.modem().savedValue(name), std::optional<std::string>(value)) << name;
    }
    // The modem now listens where the PC went: a new read gets through.
    rig.win.messages.clear();
    EXPECT_TRUE(readClicked(rig.core));
    // The same checks now run on values that came from the modem, not on those the restore put
    // into the panel.
    r.checkPanel(rig.form);
}

INSTANTIATE_TEST_SUITE_P(Families, RestoreTest, ::testing::ValuesIn(familyRestores()),
                         test::ByName());

TEST(RestoreCommands, Modem920GetsTheFactoryCommandsInOrder) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    // Set to see the interface mode kept: the restore sends ATCS3, not a fixed value.
    ASSERT_TRUE(peer.modem().preset("CS", "3"));
    Rig rig(peer);
    test::readFirst(rig);

    EXPECT_TRUE(restoreClicked(rig.core));

    // ATDT carries the padding of its four-digit field, so "0" is followed by three spaces. ATWR
    // saves the values before ATCN leaves command mode. RP is written here although a read does
    // not ask for it.
    EXPECT_EQ(test::commands(rig.pump.port.sentText()),
              (std::vector<std::string>{"+++", "ATHP0\r", "ATID3332\r", "ATDT0   \r", "ATPL4\r",
                                        "ATBD3\r", "ATNB0\r", "ATCS3\r", "ATRT0\r", "ATRP28\r",
                                        "ATWR\r", "ATCN\r"}));
    // The reconnect closes the port once.
    EXPECT_EQ(rig.pump.port.closeCount(), 1);
}

TEST(RestoreCommands, PanelIsRepaintedOnceBeforeTheFirstWrite) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Rig rig(peer);
    test::readFirst(rig);
    hexOf(rig.form, 24, "ATKY").setText("0x" + kKey);

    // The result is not checked, as this test is about the time of the first write.
    restoreClicked(rig.core);

    // The reply to "+++" ends its wait between two ticks; the restore then lets one
    // event through (the next tick) before the channel write goes out.
    const sim::Micros channelAt = rig.sentAt("ATCHC\r");
    // Ticks fall 50 ms into each 100 ms: a write at 2150 ms passes, one sent directly on a reply
    // at 2110 ms would not.
    EXPECT_EQ(channelAt % (100 * sim::kMs), 50 * sim::kMs);
    // The write comes more than a second after "+++", once the modem has confirmed command mode.
    EXPECT_GT(channelAt, rig.sentAt("+++") + 1000 * sim::kMs);
}

// Whatever the sequence reported, the PC side goes to 9600 baud without parity.
struct FirstStepFault {
    const char* name;
    // Applied after the first read, so that read still succeeds.
    std::function<void(emulator::Modem&)> fault;
    std::vector<std::string> messages;
    /// The commands sent: a modem that answered is sent out of command mode.
    std::vector<std::string> sent;
    friend void PrintTo(const FirstStepFault& f, std::ostream* os) { *os << f.name; }
};

class RestoreReconnectTest : public ::testing::TestWithParam<FirstStepFault> {};

TEST_P(RestoreReconnectTest, FailedFirstStepStillReconnectsAt9600NoParity) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    // Together with the next preset this puts the modem at 19200 ODD, which the line picked below
    // matches. The later move to 9600 without parity is then a real change.
    ASSERT_TRUE(peer.modem().preset("BD", "4"));
    ASSERT_TRUE(peer.modem().preset("NB", "2"));
    Rig rig(peer, /*connect=*/false);
    pickLine(rig, 4, 1);
    ASSERT_TRUE(rig.core.connection.open());
    test::readFirst(rig);
    // Must come after the read: "ATCH" is also the start of the command that reads the channel.
    GetParam().fault(peer.modem());

    EXPECT_FALSE(restoreClicked(rig.core));

    // A modem that answered "ERROR" is still listening and gets ATCN; one that went silent does
    // not.
    EXPECT_EQ(test::commands(rig.pump.port.sentText()), GetParam().sent);
    EXPECT_EQ(rig.win.messages, GetParam().messages);
    EXPECT_EQ(rig.win.pcLine, (PcLine{"COM1", "9600", "NONE", "NONE"}));
    // Two openings even though the restore failed; the assertion also guards the calls to `back()`
    // below.
    ASSERT_EQ(rig.pump.port.opens().size(), 2U);
    EXPECT_EQ(rig.pump.port.opens().back().baudRate, 9600);
    EXPECT_EQ(rig.pump.port.opens().back().parity, Parity::None);
    EXPECT_TRUE(rig.core.connection.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RestoreReconnectTest,
    ::testing::Values(FirstStepFault{"Rejected",
                                     [](emulator::Modem& m) { m.faults().errorOn = {"ATCH"}; },
                                     {"Error restoring factory settings!"},
                                     {"+++", "ATCHC\r", "ATCN\r"}},
                      FirstStepFault{"Silent",
                                     [](emulator::Modem& m) {
                                         // Counts from the exchanges already made by the read: one
                                         // more is answered, the "+++", and ATCHC is the first to
                                         // get silence.
                                         m.faults().silentAfter =
                                             static_cast<unsigned>(m.exchanges().size() + 1);
                                     },
                                     {"Error restoring factory settings!"},
                                     {"+++", "ATCHC\r"}}),
    test::ByName());

// The registers are written and saved first; the failure comes when the port is reopened
// afterwards.
TEST(RestoreReconnect, FailedOpenIsReportedAndLeavesThePortClosed) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Rig rig(peer);
    test::readFirst(rig);
    hexOf(rig.form, 868, "ATKY").setText("0x" + kKey);
    // The Rig has already opened the port, so the next open is the one made by the restore.
    rig.pump.port.failNextOpen("Unable to open com port (device busy)");

    // Runs inside an exchange, which returns false here even though the restore sequence itself
    // completed.
    EXPECT_FALSE(rig.core.exchange([&] { return restoreClicked(rig.core); }));

    // The message box still reports the finished restore, and the failed open is shown separately
    // in the error box.
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Restore factory settings complete!"});
    EXPECT_EQ(rig.win.errors, std::vector<std::string>{"Unable to open com port (device busy)"});
    EXPECT_FALSE(rig.core.connection.Connected());
}

}  // namespace
}  // namespace vextan
