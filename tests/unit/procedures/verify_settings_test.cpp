/*
 * Apart from the precondition test, fills a panel by a first read from an emulated modem, then
 * changes the modem, the panel or the line and runs verifySettings. The order matters: a change
 * made on the modem before that read would land in the panel too and give no difference. The
 * result holds an outcome, the differences and the settings that cannot be verified, and the tests
 * compare it with the window lines and the message box. Where the panel must stay untouched, a
 * JSON dump from just before the call is compared with one from after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "by_name.h"
#include "by_register.h"
#include "emulated.h"
#include "malformed_replies.h"
#include "registers/settings_file.h"

// Verify Settings against the modem model on virtual time: what it reads, which
// differences it finds in each kind of field, and that it leaves the panel alone.

namespace vextan {
namespace {

using vextan::test::hexOf;

using emulator::Family;
using test::modemOf;
using test::Rig;

using test::ByName;

/// What a verification of `family` sends after "+++": the hardware version, the
/// family's read sequence, and the exit from command mode.
std::string verifyCommands(Family family) {
    // The tests compare this text as a whole, so a register that is added, dropped or moved in a
    // read sequence has to change here too. No sequence has ATKY, which is why a key can only be
    // reported as not verifiable.
    switch (family) {
        case Family::Band24:
            return "ATHV\rATVR\rATSH\rATSL\rATCH\rATID\rATDH\rATDL\rATMY\rATPL\rATBD\rATNB\r"
                   "ATD6\rATD7\rATEE\rATCN\r";
        case Family::Band868:
            return "ATHV\rATVR\rATSH\rATSL\rATDC\rATTP\rATID\rATDH\rATDL\rATPL\rATBD\rATNB\r"
                   "ATD6\rATD7\rATEE\rATCN\r";
        // Band920 takes this branch. It has one address register, DT, where the other two read DH
        // and DL, and its flow control is read from CS and RT instead of D6 and D7.
        default:
            return "ATHV\rATVR\rATSH\rATSL\rATHP\rATID\rATDT\rATPL\rATBD\rATNB\rATCS\rATRT\r"
                   "ATCN\r";
    }
}

/// Another modem on the line, as if the cable went to it: the port is closed and
/// opened again, and what was sent so far is forgotten.
void swapModem(Rig& rig, sim::ModemPeer& modem) {
    // The peer is changed while the port is closed. Clearing comes last, so that sentText()
    // afterwards starts with the verification's own +++.
    rig.core.connection.close();
    rig.pump.setPeer(&modem);
    rig.core.connection.open();
    rig.pump.port.clearSent();
}

// One string for all that settingsJson writes, so a single comparison shows a change in any of
// those settings.
std::string panelFile(const Core& core) { return settingsJson(core).dump(); }

// One way for modem and panel to drift apart after they agreed. With no changes on either side the
// expected list is empty.
struct DifferenceCase {
    const char* name;
    Family family;
    // 0 in the 868 and 920 cases, which name no series; the test then builds the modem with series
    // 1.
    int series;
    std::vector<std::pair<const char*, const char*>> modemChanges;  // after the read
    std::function<void(PlainPanels&)> panelChanges;                 // after the read
    std::vector<std::string> differences;
    friend void PrintTo(const DifferenceCase& c, std::ostream* os) { *os << c.name; }
};

// Each expected line gives the label, the panel's value and the modem's. Hex values are compared
// as numbers, so 0x0000 equals 0x0, and lists by item, with index -1 shown as (no item). A pair of
// registers behind one list gives one line: D7 set to 7 alone turns Flow Control from NONE to
// RS485 Mode. The last case changes PL, DT and ID in that order but expects ID, DT and PL, because
// the lines follow the panel and not the order of the changes.
std::vector<DifferenceCase> differenceCases() {
    const auto none = [](PlainPanels&) {};
    return {
        {"equal_24_series_1", Family::Band24, 1, {}, none, {}},
        {"equal_24_series_3", Family::Band24, 3, {}, none, {}},
        {"equal_868", Family::Band868, 0, {}, none, {}},
        {"equal_920", Family::Band920, 0, {}, none, {}},
        {"hex",
         Family::Band868,
         0,
         {{"ID", "1234"}},
         none,
         {"Network ID: panel 0x7FFF, modem 0x1234"}},
        {"hex_eight_positions",
         Family::Band24,
         1,
         {{"DL", "40A1B2C3"}},
         none,
         {"Destination Address Low: panel 0x0, modem 0x40A1B2C3"}},
        {"hex_leading_zeros_are_the_same_number",
         Family::Band24,
         1,
         {},
         [](PlainPanels& f) { f.hex("destHigh24Edit").setText("0x0000"); },
         {}},
        {"list_by_item",
         Family::Band24,
         3,
         {{"PL", "1"}},
         none,
         {"RF Transmit Power Level: panel HIGHEST, modem LOW"}},
        {"list_with_no_item_selected",
         Family::Band868,
         0,
         {},
         [](PlainPanels& f) { f.list("parity868List").setIndex(-1); },
         {"Parity: panel (no item), modem NONE"}},
        {"list_by_text_channel",
         Family::Band24,
         1,
         {{"CH", "D"}},
         none,
         {"Channel Number: panel C, modem D"}},
        {"list_by_text_hopping",
         Family::Band920,
         0,
         {{"HP", "5"}},
         none,
         {"Hopping Channel Number: panel 0, modem 5"}},
        {"pair_d6_d7",
         Family::Band868,
         0,
         {{"D7", "7"}},
         none,
         {"Flow Control: panel NONE, modem RS485 Mode (RS485 Modem Only)"}},
        {"pair_cs_rt",
         Family::Band920,
         0,
         {{"CS", "3"}},
         none,
         {"Flow Control: panel CTS ONLY (RS232 Modem Only), modem RS485 Mode (RS485 Modem "
          "Only)"}},
        {"several_in_panel_order",
         Family::Band920,
         0,
         {{"PL", "0"}, {"DT", "FFFF"}, {"ID", "7FF0"}},
         none,
         {"Network ID: panel 0x3332, modem 0x7FF0",
          "Source/Destination Address: panel 0x0, modem 0xFFFF",
          "RF Transmit Power Level: panel HIGHEST (250mW:24dBm), modem LOWEST (5mW:7dBm)"}},
    };
}

class VerifySettings : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(VerifySettings, FindsEachDifferenceAndLeavesThePanelAlone) {
    const DifferenceCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family, c.series == 0 ? 1 : c.series));
    Rig rig(peer);
    // The exact checks below count on this read leaving no messages, lines or sent bytes behind.
    test::readFirst(rig);
    for (const auto& [name, value] : c.modemChanges) {
        // A value the model turned down would leave modem and panel equal and the case would test
        // something else, so it stops here.
        ASSERT_TRUE(peer.modem().preset(name, value)) << name;
    }
    c.panelChanges(rig.form);
    // Taken after panelChanges, so that only what verifySettings itself does to the panel can make
    // the later comparison fail.
    const std::string panel = panelFile(rig.core);
    const std::int32_t family = rig.core.modemFamily;
    const std::uint8_t series = rig.core.modemSeries;

    const Verification v = verifySettings(rig.core);

    EXPECT_TRUE(v.outcome.isCompleted()) << v.outcome.message();
    EXPECT_EQ(v.differences, c.differences);
    EXPECT_TRUE(v.notVerifiable.empty());
    // Three forms: no difference, exactly one with the singular, and more with the count, such as
    // "3 settings differ".
    const std::string message =
        c.differences.empty()
            ? "The modem holds the settings of the panel."
            : std::to_string(c.differences.size()) +
                  (c.differences.size() == 1 ? " setting differs" : " settings differ") +
                  " from the panel; see the communication window.";
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{message});
    // The 2 are the opening line and the closing message. This has to be an ASSERT, since the
    // iterator arithmetic below would run before the start of a shorter list.
    ASSERT_GE(rig.win.lines.size(), c.differences.size() + 2);
    EXPECT_EQ(rig.win.lines.front(), "Verifying modem settings...");
    // The lines just before the closing message: with 3 differences it starts 4 from the end and
    // leaves out the last one.
    const std::vector<std::string> tail(
        rig.win.lines.end() - 1 - static_cast<std::ptrdiff_t>(c.differences.size()),
        rig.win.lines.end() - 1);
    EXPECT_EQ(tail, c.differences);
    EXPECT_EQ(rig.win.lines.back(), message);

    EXPECT_EQ(panelFile(rig.core), panel) << "the panel changed";
    EXPECT_EQ(rig.core.modemFamily, family);
    EXPECT_EQ(rig.core.modemSeries, series);
    // Comparing everything sent also proves that the verification writes no register.
    EXPECT_EQ(rig.pump.port.sentText(), "+++" + verifyCommands(c.family));
}

INSTANTIATE_TEST_SUITE_P(Procedures, VerifySettings, ::testing::ValuesIn(differenceCases()),
                         ByName{});

// Each case makes the modem give one bad reply to one command. An empty difference in the case
// marks a reply that cannot be taken as a value.
class VerifyMalformedReply : public ::testing::TestWithParam<test::MalformedReply> {};

// The window's Verify Settings over the table the command line runs too: a reply that
// is no value ends it with its error box; one that carries another value than the
// panel's is a difference. The panel stays as it was, and "holds" is never said.
TEST_P(VerifyMalformedReply, IsAnErrorOrADifferenceNeverHolds) {
    const test::MalformedReply& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    Rig rig(peer);
    test::readFirst(rig);
    const std::string panel = panelFile(rig.core);
    // Set after the first read, so the panel holds good values and only the verification meets the
    // bad reply.
    peer.modem().faults().replyOn = {{c.command, c.reply}};

    const Verification v = verifySettings(rig.core);

    if (c.difference.empty()) {
        // The outcome keeps the command that failed and the reply as it came, while the message
        // box shows only the general error.
        EXPECT_EQ(v.outcome.kind(), Outcome::Kind::ModemFailed);
        EXPECT_EQ(v.outcome.command(), c.command);
        EXPECT_EQ(v.outcome.reply(), c.reply);
        EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Error verifying settings!"});
        EXPECT_TRUE(v.differences.empty());
    } else {
        EXPECT_TRUE(v.outcome.isCompleted()) << v.outcome.message();
        EXPECT_EQ(v.differences, std::vector<std::string>{c.difference});
        EXPECT_EQ(rig.win.messages,
                  std::vector<std::string>{
                      "1 setting differs from the panel; see the communication window."});
    }
    for (const std::string& line : rig.win.lines) {
        EXPECT_EQ(line.find("holds"), std::string::npos) << line;
    }
    // Command mode is left even after a reply that ended the verification early. The 5 is the
    // length of ATCN with its CR.
    const std::string sent = rig.sentSince(0);
    EXPECT_EQ(sent.substr(sent.size() - 5), "ATCN\r") << sent;
    EXPECT_EQ(panelFile(rig.core), panel) << "the panel changed";
}

INSTANTIATE_TEST_SUITE_P(Procedures, VerifyMalformedReply,
                         ::testing::ValuesIn(test::malformedReplies()), ByName{});

// A typed key is listed apart from the differences and does not count as one. The cases above type
// no key, and their notVerifiable list stays empty.
TEST(VerifySettingsKey, TheKeyIsNotVerifiableAndNeverEqual) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Rig rig(peer);
    test::readFirst(rig);
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    hexOf(rig.form, 24, "ATKY").setText("0x" + key);

    const Verification v = verifySettings(rig.core);

    EXPECT_TRUE(v.differences.empty());
    EXPECT_EQ(v.notVerifiable, std::vector<std::string>{"AES Encryption Key: not verifiable"});
    EXPECT_NE(
        std::find(rig.win.lines.begin(), rig.win.lines.end(), "AES Encryption Key: not verifiable"),
        rig.win.lines.end());
    // Searched without the 0x, so the digits are found with or without a prefix.
    for (const std::string& line : rig.win.lines) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
    }
}

// The panel was read from an 868 MHz modem and a 2.4 GHz one then takes its place, so the
// registers of the two could not be compared one by one.
TEST(VerifySettingsFamily, AModemOfAnotherFamilyIsRefusedAfterItsHardwareVersion) {
    sim::ModemPeer first(modemOf(Family::Band868));
    sim::ModemPeer other(modemOf(Family::Band24));
    Rig rig(first);
    test::readFirst(rig);
    const std::string panel = panelFile(rig.core);
    swapModem(rig, other);

    const Verification v = verifySettings(rig.core);

    EXPECT_EQ(v.outcome.kind(), Outcome::Kind::Refused);
    EXPECT_EQ(rig.win.messages,
              std::vector<std::string>{
                  "This modem is a 2.4 GHz modem; the panel holds settings of a 868 MHz modem."});
    // ATHV alone settles the refusal: no other register is read, but command mode is still left
    // with ATCN.
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATHV\rATCN\r");
    // The core keeps the family of the panel and does not take over that of the modem it has just
    // met.
    EXPECT_EQ(rig.core.modemFamily, 868);
    EXPECT_TRUE(rig.form.control("panel868").isVisible());
    EXPECT_EQ(panelFile(rig.core), panel);
}

TEST(VerifySettingsFailure, AModemThatStopsAnsweringEndsWithAnError) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    Rig rig(peer);
    test::readFirst(rig);
    // A second modem of the same family, so the count of answered commands starts with the
    // verification and not with the first read. +++ counts as one, which makes ATSL the fifth and
    // the first without an answer.
    sim::ModemPeer silent(modemOf(Family::Band920));
    silent.modem().faults().silentAfter = 4;  // "+++", ATHV, ATVR, ATSH
    swapModem(rig, silent);

    const Verification v = verifySettings(rig.core);

    EXPECT_EQ(v.outcome.kind(), Outcome::Kind::ModemFailed);
    EXPECT_EQ(v.outcome.command(), "ATSL");
    EXPECT_TRUE(v.differences.empty());
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Error verifying settings!"});
    // Unlike after a malformed reply, no ATCN is sent to a modem that has stopped answering.
    EXPECT_EQ(rig.pump.port.sentText().find("ATCN"), std::string::npos);
}

TEST(VerifySettingsPreconditions, NeedAnOpenPortAndARead) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    // false leaves the port closed. This rig has not read any settings either, so its message
    // shows that the port is checked before the read.
    Rig closed(peer, false);
    EXPECT_EQ(verifySettings(closed.core).outcome.kind(), Outcome::Kind::Refused);
    EXPECT_EQ(closed.win.messages, std::vector<std::string>{"First connect to COM Port!"});

    Rig unread(peer);
    EXPECT_EQ(verifySettings(unread.core).outcome.kind(), Outcome::Kind::Refused);
    EXPECT_EQ(unread.win.messages, std::vector<std::string>{"First read settings!"});
    // Neither refusal sends a byte, not even the +++ that would enter command mode.
    EXPECT_EQ(closed.pump.port.sentText() + unread.pump.port.sentText(), "");
}

}  // namespace
}  // namespace vextan
