/*
 * Drives Write Settings through a Rig joined to an emulated modem and compares the traffic, the
 * window's lines and messages, and the modem's saved registers with what is expected. A test
 * normally reads the modem first, edits the panel or sets a fault, writes, and power cycles the
 * modem before looking at what was saved. The successful writes come from a table with one row per
 * family, and a fixture with a few edits already made serves the writes that stop early. The
 * remaining tests cover the broadcast buttons and a modem whose type is not recognised, where
 * Restore is run as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "by_register.h"
#include "emulated.h"
#include "pressed.h"

// Write Settings against the modem model: the exact commands, what the window shows,
// and what the modem holds after a power cycle (only what "ATWR" saved survives it).

namespace vextan {
namespace {

using vextan::test::hexOf;
using vextan::test::listOf;

using emulator::Family;
using test::modemOf;
using test::Rig;
using test::WriteStep;

// Without the "0x" that the panel text carries: the tests add it when filling ATKY, and the
// command sends the 32 digits bare.
const std::string kKey = "0123456789ABCDEF0123456789ABCDEF";

// One row of the table: what is typed into the panel, the steps that should follow from it, and
// what the modem should have saved in the end. Registers carry the "AT" prefix in edit but not in
// saved.
struct FamilyWrite {
    const char* name;
    Family family;
    test::PanelValues edit;
    std::vector<WriteStep> steps;
    std::vector<std::pair<const char*, const char*>> saved;
    // Makes GoogleTest print the row's name when a case fails, instead of the bytes of the struct.
    friend void PrintTo(const FamilyWrite& w, std::ostream* os) { *os << w.name; }
};

// One hex value can take three forms. "0x13A200" is sent as "ATDH13A200  ", padded with spaces to
// the field's eight characters, and saved as "13A200". Zeros that were typed are sent but not
// kept: "0x0000ABCD" goes out as "ATDL0000ABCD" and is saved as "ABCD". Steps must stand in
// sending order, because the test compares the whole sequence.
std::vector<FamilyWrite> familyWrites() {
    // A flow control choice is one entry in the panel but two commands: ATD6D7 at 3 gives D6=1 and
    // D7=1, at 5 it gives D6=0 and D7=4, and ATCSRT at 1 gives CS=0 and RT=2. The 920 row also
    // expects ATRP28, which no edit asks for. The baud rate may be given as text or as an index:
    // "19200" is sent as ATBD4.
    return {
        {"Band24",
         Family::Band24,
         {{"ATCH", "14"},
          {"ATID", "0x2222"},
          {"ATDH", "0x13A200"},
          {"ATDL", "0x40A1B2C3"},
          {"ATMY", "0xBEEF"},
          {"ATPL", 1},
          {"ATBD", "19200"},
          {"ATNB", 2},
          {"ATD6D7", 3},
          {"ATEE", 1},
          {"ATKY", "0x" + kKey}},
         {{"Writing channel number...", {"ATCH14\r"}},
          {"Writing network ID...", {"ATID2222\r"}},
          {"Writing destination address high...", {"ATDH13A200  \r"}},
          {"Writing destination address low...", {"ATDL40A1B2C3\r"}},
          {"Writing source address...", {"ATMYBEEF\r"}},
          {"Writing power level...", {"ATPL1\r"}},
          {"Writing interface data rate...", {"ATBD4\r"}},
          {"Writing parity...", {"ATNB2\r"}},
          {"Writing flow control...", {"ATD61\r", "ATD71\r"}},
          {"Writing AES encryption...", {"ATEE1\r"}},
          {"Writing AES encryption key...", {"ATKY" + kKey + "\r"}},
          {"Saving settings to EEPROM...", {"ATWR\r"}},
          {"Exiting command mode...", {"ATCN\r"}}},
         {{"CH", "14"},
          {"ID", "2222"},
          {"DH", "13A200"},
          {"DL", "40A1B2C3"},
          {"MY", "BEEF"},
          {"PL", "1"},
          {"BD", "4"},
          {"NB", "2"},
          {"D6", "1"},
          {"D7", "1"},
          {"EE", "1"}}},
        {"Band868",
         Family::Band868,
         {{"ATID", "0x0123"},
          {"ATDH", "0x0"},
          {"ATDL", "0x0000ABCD"},
          {"ATPL", 3},
          {"ATBD", 3},
          {"ATNB", 1},
          {"ATD6D7", 5},
          {"ATEE", 0},
          {"ATKY", "0x" + kKey}},
         {{"Writing network ID...", {"ATID0123\r"}},
          {"Writing destination address high...", {"ATDH0       \r"}},
          {"Writing destination address low...", {"ATDL0000ABCD\r"}},
          {"Writing power level...", {"ATPL3\r"}},
          {"Writing interface data rate...", {"ATBD3\r"}},
          {"Writing parity...", {"ATNB1\r"}},
          {"Writing flow control...", {"ATD60\r", "ATD74\r"}},
          {"Writing AES encryption...", {"ATEE0\r"}},
          {"Writing AES encryption key...", {"ATKY" + kKey + "\r"}},
          {"Saving settings to EEPROM...", {"ATWR\r"}},
          {"Exiting command mode...", {"ATCN\r"}}},
         {{"ID", "123"},
          {"DH", "0"},
          {"DL", "ABCD"},
          {"PL", "3"},
          {"BD", "3"},
          {"NB", "1"},
          {"D6", "0"},
          {"D7", "4"},
          {"EE", "0"}}},
        {"Band920",
         Family::Band920,
         {{"ATHP", "6"},
          {"ATID", "0x7FFF"},
          {"ATDT", "0x0042"},
          {"ATPL", 2},
          {"ATBD", 6},
          {"ATNB", 0},
          {"ATCSRT", 1}},
         {{"Writing hopping channel number...", {"ATHP6\r"}},
          {"Writing network ID...", {"ATID7FFF\r"}},
          {"Writing destination address...", {"ATDT0042\r"}},
          {"Writing power level...", {"ATPL2\r"}},
          {"Writing interface data rate...", {"ATBD6\r"}},
          {"Writing parity...", {"ATNB0\r"}},
          {"Writing flow control...", {"ATCS0\r", "ATRT2\r"}},
          {"Writing RSSI Timer...", {"ATRP28\r"}},
          {"Saving settings to EEPROM...", {"ATWR\r"}},
          {"Exiting command mode...", {"ATCN\r"}}},
         {{"HP", "6"},
          {"ID", "7FFF"},
          {"DT", "42"},
          {"PL", "2"},
          {"BD", "6"},
          {"NB", "0"},
          {"CS", "0"},
          {"RT", "2"},
          {"RP", "28"}}},
    };
}

class WriteSettingsTest : public ::testing::TestWithParam<FamilyWrite> {};

TEST_P(WriteSettingsTest, SendsThePanelAsEditedAndTheModemKeepsItAfterPowerCycle) {
    const FamilyWrite& w = GetParam();
    sim::ModemPeer peer(modemOf(w.family));
    Rig rig(peer);
    // The read comes before the edits because it identifies the family whose panel is filled next,
    // and because it would overwrite them. The expected traffic and lines start at the write's own
    // "+++", so nothing of this read may remain in the logs.
    test::readFirst(rig);
    test::fillPanel(rig.form, rig.core.modemFamily, w.edit);

    EXPECT_TRUE(writeClicked(rig.core));

    std::vector<std::string> commands{"+++"};
    // Flattens the steps into single commands, so a flow control step adds two entries.
    const auto stepCommands = test::writeCommands(w.steps);
    commands.insert(commands.end(), stepCommands.begin(), stepCommands.end());
    EXPECT_EQ(test::commands(rig.pump.port.sentText()), commands);
    std::vector<std::string> lines{"Writing modem settings...", "Entering Command Mode...", "OK"};
    const auto stepLines = test::writeLines(w.steps);
    lines.insert(lines.end(), stepLines.begin(), stepLines.end());
    // The closing text is expected twice, as the last line of the log and as the only message box.
    lines.emplace_back("Writing modem settings complete!");
    EXPECT_EQ(rig.win.lines, lines);
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Writing modem settings complete!"});

    peer.modem().powerCycle(rig.pump.now);
    for (const auto& [name, value] : w.saved) {
        EXPECT_EQ(peer.modem().savedValue(name), std::optional<std::string>(value)) << name;
    }
    // The key has no entry in saved and is checked by matching instead. The 920 row writes no key.
    if (w.family != Family::Band920) {
        EXPECT_TRUE(peer.modem().keyMatches(kKey));
    }
    // The PC side keeps its line settings even when the modem's changed.
    EXPECT_EQ(rig.pump.port.opens().size(), 1U);
    EXPECT_EQ(rig.core.connection.line(), PcLine{});
    EXPECT_TRUE(rig.win.pcLines.empty());
}

INSTANTIATE_TEST_SUITE_P(Families, WriteSettingsTest, ::testing::ValuesIn(familyWrites()),
                         test::ByName());

// Starts each test with a 2.4 GHz modem that has been read and a panel that has been edited but
// not written. A test then sets its fault, writes, and checks how far the write got.
class WriteStopTest : public ::testing::Test {
protected:
    // Must be declared before rig, which is constructed from it.
    sim::ModemPeer peer{modemOf(Family::Band24)};
    Rig rig{peer};

    void SetUp() override {
        test::readFirst(rig);
        // The edits to ATCH, ATID and ATBD differ from the values expectNothingSaved looks for (C,
        // 3332 and 3), so a save that should not have happened would show.
        listOf(rig.form, 24, "ATCH").setText("16");
        hexOf(rig.form, 24, "ATID").setText("0x4444");
        listOf(rig.form, 24, "ATBD").setIndex(5);
        hexOf(rig.form, 24, "ATKY").setText("0x" + kKey);
    }

    // Call this last. The power cycle discards the active values, so checks of value() or of
    // command mode have to come before it.
    void expectNothingSaved() {
        peer.modem().powerCycle(rig.pump.now);
        EXPECT_EQ(peer.modem().savedValue("CH"), std::optional<std::string>("C"));
        EXPECT_EQ(peer.modem().savedValue("ID"), std::optional<std::string>("3332"));
        EXPECT_EQ(peer.modem().savedValue("BD"), std::optional<std::string>("3"));
    }
};

TEST_F(WriteStopTest, RejectedFirstStepShowsTheProcedureMessageAndLeavesCommandMode) {
    peer.modem().faults().errorOn = {"ATCH"};

    // Calls the procedure directly rather than through writeClicked, because the test needs the
    // Outcome to ask about leftUnsaved.
    const Outcome outcome = writeSettings(rig.core);
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(outcome.leftUnsaved()) << "nothing was set before the first write";

    EXPECT_EQ(test::commands(rig.pump.port.sentText()),
              (std::vector<std::string>{"+++", "ATCH16\r", "ATCN\r"}));
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Error writing settings!"});
    // This "OK" answers the closing ATCN. The refused ATCH got an "ERROR".
    EXPECT_EQ(rig.win.lines.back(), "OK");
    EXPECT_FALSE(peer.modem().inCommandMode());
    expectNothingSaved();
}

// Seven settings, ATCH to ATBD, are accepted before ATNB is refused, which is why the outcome
// reports unsaved changes. Registers the fixture did not edit are sent too, with the values the
// read put in the panel, such as "ATDH0       ".
TEST_F(WriteStopTest, RejectedLaterStepEndsSilentlyWithoutSave) {
    peer.modem().faults().errorOn = {"ATNB"};

    const Outcome outcome = writeSettings(rig.core);
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(outcome.leftUnsaved());

    // The modem, still listening, is sent out of command mode at once rather than
    // left there with the earlier writes active until its time-out.
    EXPECT_EQ(test::commands(rig.pump.port.sentText()),
              (std::vector<std::string>{"+++", "ATCH16\r", "ATID4444\r", "ATDH0       \r",
                                        "ATDL0       \r", "ATMY0   \r", "ATPL4\r", "ATBD5\r",
                                        "ATNB0\r", "ATCN\r"}));
    // Unlike a refusal of the first step, one further on brings up no message box.
    EXPECT_TRUE(rig.win.messages.empty());
    EXPECT_EQ(rig.win.lines.back(), "OK");
    EXPECT_FALSE(peer.modem().inCommandMode());
    // The modem took the earlier writes but nothing was saved.
    EXPECT_EQ(peer.modem().value("CH"), std::optional<std::string>("16"));
    expectNothingSaved();
}

// Silence at the first setting brings up two boxes, the one for that field and then the one for
// the whole procedure. The 868 sequence has no channel step, so its first setting is the network
// ID.
TEST_F(WriteStopTest, SilentFirstHexWriteOf868ShowsBothMessages) {
    sim::ModemPeer modem868{modemOf(Family::Band868)};
    rig.core.connection.close();
    rig.pump.setPeer(&modem868);
    rig.core.connection.open();
    // The fixture's read was of the 2.4 GHz modem. Reading again makes the core identify the 868
    // one and fill that panel, which is where the 7FFF sent below comes from.
    test::readFirst(rig);
    // It hangs after answering "+++".
    modem868.modem().faults().silentAfter =
        static_cast<unsigned>(modem868.modem().exchanges().size() + 1);

    EXPECT_FALSE(writeClicked(rig.core));

    // No ATCN follows, in contrast to a modem that answers "ERROR": after a silence the write
    // simply stops.
    EXPECT_EQ(test::commands(rig.pump.port.sentText()),
              (std::vector<std::string>{"+++", "ATID7FFF\r"}));
    EXPECT_EQ(rig.win.messages,
              (std::vector<std::string>{"Error writing network ID!", "Error writing settings!"}));
    // The log ends with the command itself, as no reply came to be shown after it.
    EXPECT_EQ(rig.win.lines.back(), "ATID7FFF\r");
}

TEST(BroadcastThenWrite, Panel920SendsTheBroadcastAddress) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    Rig rig(peer);
    test::readFirst(rig);

    // The click only changes the panel. It is the write after it that takes FFFF to the modem.
    broadcast920Clicked(rig.core);
    EXPECT_TRUE(writeClicked(rig.core));

    const auto sent = test::commands(rig.pump.port.sentText());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "ATDTFFFF\r"), sent.end());
    peer.modem().powerCycle(rig.pump.now);
    EXPECT_EQ(peer.modem().savedValue("DT"), std::optional<std::string>("FFFF"));
}

TEST(BroadcastThenWrite, Panel24SendsBroadcastDestinationAndSource) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    // The addresses are made non-zero before the read, so the zeros expected for DH and MY can
    // only come from the broadcast click and not from values the modem already had.
    ASSERT_TRUE(peer.modem().preset("DH", "1234"));
    ASSERT_TRUE(peer.modem().preset("DL", "5678"));
    ASSERT_TRUE(peer.modem().preset("MY", "9"));
    Rig rig(peer);
    test::readFirst(rig);
    hexOf(rig.form, 24, "ATKY").setText("0x" + kKey);

    broadcast24Clicked(rig.core);
    EXPECT_TRUE(writeClicked(rig.core));

    const auto sent = test::commands(rig.pump.port.sentText());
    // Entries 0 to 2 are "+++", ATCH and ATID, so 3 to 5 are the three addresses. A step added
    // ahead of them would shift this range.
    const std::vector<std::string> addresses(sent.begin() + 3, sent.begin() + 6);
    EXPECT_EQ(addresses,
              (std::vector<std::string>{"ATDH0       \r", "ATDLFFFF    \r", "ATMY0   \r"}));
    peer.modem().powerCycle(rig.pump.now);
    EXPECT_EQ(peer.modem().savedValue("DH"), std::optional<std::string>("0"));
    EXPECT_EQ(peer.modem().savedValue("DL"), std::optional<std::string>("FFFF"));
    EXPECT_EQ(peer.modem().savedValue("MY"), std::optional<std::string>("0"));
}

// After a Read that found a modem of no known type, Write and Restore say so in one
// line and a box, write nothing, and send the modem out of command mode; Restore
// leaves the PC side where the modem listens.
TEST(UnknownModemType, WriteAndRestoreSaySoAndLeaveCommandMode) {
    // Each pass builds a fresh modem and rig, so neither the fault nor the logs of the Write pass
    // reach the Restore pass.
    for (const bool restore : {false, true}) {
        sim::ModemPeer peer(modemOf(Family::Band868));
        Rig rig(peer);
        // This first read succeeds and identifies the modem as 868. The second one, answered with
        // an unknown ATHV, therefore has to bring modemFamily back to 0 rather than merely leave
        // it unset.
        test::readFirst(rig);
        peer.modem().faults().replyOn = {{"ATHV", "9901"}};
        EXPECT_FALSE(rig.core.run([&] { return readSettings(rig.core); }));
        ASSERT_EQ(rig.core.modemFamily, 0);
        // Drops the traffic, lines and messages of the two reads, so the exact comparisons below
        // see only the write or the restore.
        rig.pump.port.clearSent();
        rig.win.lines.clear();
        rig.win.messages.clear();
        const std::size_t opens = rig.pump.port.opens().size();

        const Outcome outcome = rig.core.run(
            [&] { return restore ? restoreFactorySettings(rig.core) : writeSettings(rig.core); });

        const std::string message =
            "The modem type is unknown (the last Read found no known type): nothing was written.";
        EXPECT_EQ(outcome.kind(), Outcome::Kind::Refused);
        // Command mode is entered and left with nothing in between, so no register was touched.
        EXPECT_EQ(rig.pump.port.sentText(), "+++ATCN\r");
        EXPECT_EQ(rig.win.messages, std::vector<std::string>{message});
        // Counted rather than compared with the whole log, which leaves room for other lines
        // around the message.
        EXPECT_EQ(std::count(rig.win.lines.begin(), rig.win.lines.end(), message), 1);
        EXPECT_FALSE(peer.modem().inCommandMode());
        EXPECT_EQ(peer.modem().saveCount(), 0U);
        EXPECT_EQ(rig.pump.port.opens().size(), opens) << "the port was opened again";
    }
}

}  // namespace
}  // namespace vextan
