/*
 * Checks that text typed into the panel reaches the modem only when it makes one well-formed
 * command. commandFault is tried on bare strings first; then writeClicked and restoreClicked run
 * on a core whose message box, window lines and sent bytes show that a refusal comes before any
 * traffic. The click tests set modemFamily, show the matching panel and put a bad text in one
 * field before they click. checkCommands gives its verdict without a click: false asks about a
 * write, true about a restore, which puts factory values in the panel first.
 */
#include "procedures/safe_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "by_register.h"
#include "pressed.h"
#include "procedures/procedures.h"
#include "registers/tables.h"
#include "rig.h"

namespace vextan {
namespace {

using vextan::test::listOf;

using test::Rig;

// One command and the verdict expected for it. PrintTo makes a failing case show its name instead
// of its raw bytes.
struct FaultCase {
    const char* name;
    std::string command;
    CommandFault fault;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class CommandFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CommandFaultTest, Classifies) {
    EXPECT_EQ(commandFault(GetParam().command), GetParam().fault);
}

// The closing CR belongs to the command and counts toward its length: 4 letters, 94 digits and the
// CR make 99 and pass, one digit more makes 100 and is TooLong. A CR any earlier is a
// ControlCharacter, since it would end the command and start a second one. The Nul case gives its
// length, 7, because the string would otherwise stop at ATCH. The five Undefined bytes have no
// character in Windows-1252, while 0x80 and 0xff do.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandFaultTest,
    ::testing::Values(
        FaultCase{"Plain", "ATCH1A\r", CommandFault::None},
        FaultCase{"BlanksAreFine", "ATDH0       \r", CommandFault::None},
        FaultCase{"SecondCommandInside", "ATCHC\rATWR\r", CommandFault::ControlCharacter},
        FaultCase{"LineFeed", "ATCH\nC\r", CommandFault::ControlCharacter},
        FaultCase{"Nul", std::string("ATCH\0C\r", 7), CommandFault::ControlCharacter},
        FaultCase{"Escape", "ATCH\x1b\r", CommandFault::ControlCharacter},
        FaultCase{"Delete", "ATCH\x7f\r", CommandFault::ControlCharacter},
        FaultCase{"Undefined81", "ATCH\x81\r", CommandFault::OutsideCp1252},
        FaultCase{"Undefined8D", "ATCH\x8d\r", CommandFault::OutsideCp1252},
        FaultCase{"Undefined8F", "ATCH\x8f\r", CommandFault::OutsideCp1252},
        FaultCase{"Undefined90", "ATCH\x90\r", CommandFault::OutsideCp1252},
        FaultCase{"Undefined9D", "ATCH\x9d\r", CommandFault::OutsideCp1252},
        FaultCase{"EuroSignIsDefined", "ATCH\x80\r", CommandFault::None},
        FaultCase{"HighLetterIsDefined", "ATCH\xff\r", CommandFault::None},
        FaultCase{"NinetyNineWithCr", "ATCH" + std::string(94, '1') + "\r", CommandFault::None},
        FaultCase{"HundredWithCr", "ATCH" + std::string(95, '1') + "\r", CommandFault::TooLong}),
    test::ByName());

/// A hex field that keeps any text it is given, the way a widget that let a stray
/// character through would.
class RawHex : public HexField {
public:
    explicit RawHex(std::string text) : m_text(std::move(text)) {}
    [[nodiscard]] std::string text() const override { return m_text; }
    void setText(std::string_view text) override { m_text = text; }

private:
    // Kept exactly as given, control characters and undefined bytes included.
    std::string m_text;
};

// One field made unsendable: spoil edits the form once the panel of the family is shown, and
// message is the whole text expected, both in the message box and from checkCommands.
struct Unsafe {
    const char* name;
    std::int32_t family;
    std::function<void(PlainPanels&)> spoil;
    std::string message;
    friend void PrintTo(const Unsafe& c, std::ostream* os) { *os << c.name; }
};

// Leaves one panel visible for 24, 868 or 920; any other number hides all three.
void showPanel(PlainPanels& form, std::int32_t family) {
    form.control("panel24").setVisible(family == 24);
    form.control("panel868").setVisible(family == 868);
    form.control("panel920").setVisible(family == 920);
}

class UnsafeWriteTest : public ::testing::TestWithParam<Unsafe> {};

TEST_P(UnsafeWriteTest, WriteShowsWhatIsWrongAndSendsNothing) {
    const Unsafe& c = GetParam();
    // The peer is ready to answer +++, so a write that got past the check would leave bytes in the
    // sent text.
    sim::ScriptedPeer peer;
    peer.replies = {{"+++", "OK\r"}};
    Rig rig(peer);
    rig.core.modemFamily = c.family;
    rig.core.modemSeries = 1;
    showPanel(rig.form, c.family);
    c.spoil(rig.form);

    EXPECT_FALSE(writeClicked(rig.core));

    EXPECT_EQ(rig.win.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(rig.win.lines.empty());
    EXPECT_TRUE(rig.pump.port.sent().empty());
    // Virtual time has not moved, so the refusal came before any wait for the modem.
    EXPECT_EQ(rig.pump.now, 0U);
    EXPECT_EQ(checkCommands(rig.core, false).message(), c.message);
}

// The ChannelTooLong text makes 4 + 95 + 1 = 100 bytes with ATCH and the CR, one over the limit,
// hence the 94 in its message. An empty channel is refused because ATCH with nothing after it is
// the form that reads the register, not one that sets it.
INSTANTIATE_TEST_SUITE_P(
    Fields, UnsafeWriteTest,
    ::testing::Values(
        Unsafe{"ChannelCarriesASecondCommand", 24,
               [](PlainPanels& f) { f.list("channel24List").setText("C\rATWR"); },
               "Channel number holds a control character; nothing was sent to the modem."},
        Unsafe{"ChannelUndefinedByte", 24,
               [](PlainPanels& f) { f.list("channel24List").setText("1\x9d"); },
               "Channel number holds a character outside Windows-1252; nothing was sent to the "
               "modem."},
        Unsafe{"ChannelTooLong", 24,
               [](PlainPanels& f) { f.list("channel24List").setText(std::string(95, 'C')); },
               "Channel number is too long: at most 94 characters can be sent!"},
        Unsafe{"ChannelEmpty", 24, [](PlainPanels& f) { f.list("channel24List").setText(""); },
               "Channel number is empty!"},
        Unsafe{"HoppingChannelLineFeed", 920,
               [](PlainPanels& f) { f.list("hoppingChannelList").setText("3\n"); },
               "Hopping channel number holds a control character; nothing was sent to the "
               "modem."},
        Unsafe{"HoppingChannelDelete", 920,
               [](PlainPanels& f) { f.list("hoppingChannelList").setText("\x7f"); },
               "Hopping channel number holds a control character; nothing was sent to the "
               "modem."}),
    test::ByName());

// The limit told for the field has to agree with the one commandFault applies to the whole
// command: 94 characters here are the 99 bytes that pass there.
TEST(UnsafeWrite, LongestChannelThatFitsIsAccepted) {
    sim::ScriptedPeer peer;
    Rig rig(peer);
    rig.core.modemFamily = 24;
    listOf(rig.form, 24, "ATCH").setText(std::string(94, 'C'));
    EXPECT_EQ(checkCommands(rig.core, false).message(), "");
    listOf(rig.form, 24, "ATCH").setText(std::string(95, 'C'));
    EXPECT_NE(checkCommands(rig.core, false).message(), "");
}

// Hex fields through a widget that would keep a stray character: the key field is
// checked too, and its value never appears in the message.
class UnsafeHexTest : public ::testing::Test {
protected:
    sim::Pump pump;
    sim::FakeWindow win;
    PlainPanels form;
    // Has 32 characters after 0x, as many as the digits of a full 128-bit key, so its length does
    // not give the CR in the middle away.
    RawHex key{"0x0123456789ABCDEF\r0123456789ABCDE"};
    RawHex destination{"0x12\x90"};
    Fields fields;
    // Runs bind() while the members are being built. It must stay below form, key, destination and
    // fields, which bind() uses, and above core, so that core is given fields already filled.
    const bool bound = bind();
    sim::ScriptedPeer peer;
    Core core{pump.port, pump, win, fields, PortNames("/nonexistent")};

    /// Every control of the form, but the 868 MHz key and the 920 MHz address.
    bool bind() {
        // The two RawHex fields are picked out by name before the switch on the kind; otherwise
        // they would be bound to the form's own controls and the bad texts would never be seen.
        for (const ControlRow& row : windowControls()) {
            const std::string name(row.name);
            if (name == "key868Edit") {
                fields.add(name, key);
            } else if (name == "address920Edit") {
                fields.add(name, destination);
            } else {
                switch (row.kind) {
                    case ControlKind::Control:
                        fields.add(name, form.control(name));
                        break;
                    case ControlKind::Label:
                        fields.add(name, form.label(name));
                        break;
                    case ControlKind::Button:
                        fields.add(name, form.button(name));
                        break;
                    case ControlKind::List:
                        fields.add(name, form.list(name));
                        break;
                    case ControlKind::Hex:
                        fields.add(name, form.hex(name));
                        break;
                }
            }
        }
        // The value only gives the member initialiser something to store.
        return true;
    }

    // The tick handler and the peer are in place before the port opens. This open is the single
    // one that the refused restore below still counts.
    void SetUp() override {
        pump.setTickHandler([this] { core.channel.onTick(); });
        pump.setPeer(&peer);
        core.connection.open();
    }
};

// The exact comparison of the messages also proves that no digit of the key is shown. A restore
// checks the key as well, unlike a channel that the factory values overwrite.
TEST_F(UnsafeHexTest, KeyWithControlCharacterRefusesWriteAndRestoreWithoutShowingIt) {
    core.modemFamily = 868;
    form.control("panel868").setVisible(true);
    const std::string message =
        "AES encryption key holds a control character; nothing was sent to the modem.";

    EXPECT_FALSE(writeClicked(core));
    EXPECT_FALSE(restoreClicked(core));

    EXPECT_EQ(win.messages, (std::vector<std::string>{message, message}));
    EXPECT_TRUE(win.lines.empty());
    EXPECT_TRUE(pump.port.sent().empty());
    // A refused restore does not reconnect either.
    EXPECT_EQ(pump.port.opens().size(), 1U);
    EXPECT_EQ(pump.port.closeCount(), 0);
}

// The stray byte follows valid digits, so the check has to look at the whole text and not just its
// start.
TEST_F(UnsafeHexTest, DestinationAddressWithUndefinedByteRefusesWrite) {
    core.modemFamily = 920;
    form.control("panel920").setVisible(true);

    EXPECT_FALSE(writeClicked(core));

    EXPECT_EQ(win.messages,
              std::vector<std::string>{"Destination address holds a character outside "
                                       "Windows-1252; nothing was sent to the modem."});
    EXPECT_TRUE(pump.port.sent().empty());
}

// The factory values replace the channel before anything is written, so a restore
// is not refused for a channel text it will not send.
TEST(UnsafeRestore, ChannelTheFactoryValuesReplaceDoesNotStopARestore) {
    sim::ScriptedPeer peer;
    peer.replies = {{"+++", "OK\r"}};
    Rig rig(peer);
    rig.core.modemFamily = 24;
    rig.core.modemSeries = 2;
    rig.form.control("panel24").setVisible(true);
    listOf(rig.form, 24, "ATCH").setText("C\rATWR");

    // With false the same text would be refused, as in ChannelCarriesASecondCommand.
    EXPECT_EQ(checkCommands(rig.core, true).message(), "");
    EXPECT_FALSE(restoreClicked(rig.core));

    // The peer answers nothing but +++, so the restore fails at its first command, which already
    // carries the factory channel C.
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATCHC\r");
    EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Error restoring factory settings!"});
    EXPECT_EQ(listOf(rig.form, 24, "ATCH").text(), "C");
}

}  // namespace
}  // namespace vextan
