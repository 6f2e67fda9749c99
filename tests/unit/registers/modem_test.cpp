/*
 * Runs identification, reads and writes against an emulated modem on the far end of the line
 * instead of canned replies. ModemBench opens the connection, enters command mode and then clears
 * the record, so that a test sees the traffic of its own operations. The tests identify the modem
 * before they read or write, because that sets the family by which a register finds its field.
 * Tables per family give the expected fields, commands and modem values; the last two tests make
 * the emulator fail on purpose.
 */
#include <set>
#include <string>
#include <vector>

#include "by_register.h"
#include "fixture.h"
#include "modem_peer.h"
#include "pressed.h"
#include "registers/tables.h"

namespace vextan::test {
namespace {

using vextan::test::listOf;

using emulator::Family;

/// A connected core in command mode with the modem model of one family on the far
/// side of the line.
struct ModemBench : Panel {
    sim::ModemPeer peer;

    ModemBench(Family family, int series)
        : peer(emulator::ModemConfig{emulator::defaultIdentity(family, series)}) {
        // The modem is attached before the connection opens, so that it is there to answer the
        // switch to command mode.
        attach(peer);
        core.startUp();
        EXPECT_TRUE(core.connection.open());
        core.channel.enterCommandMode(false);
        // Command mode is confirmed from both ends: by the "OK" shown in the window and by the
        // emulator's own state.
        EXPECT_EQ(win.lines.back(), "OK");
        EXPECT_TRUE(peer.modem().inCommandMode());
        // Setup leaves lines and bytes behind. Both records are emptied so that later comparisons
        // can expect exact contents.
        win.lines.clear();
        pump.port.clearSent();
    }

    /// Identifies the modem; the record of sent bytes starts empty again.
    void identify() {
        // The window lines of the identification stay; only the sent bytes are cleared.
        EXPECT_TRUE(identifyModem(core).isCompleted());
        pump.port.clearSent();
    }

    /// Runs the operations in order; all must succeed.
    void run(const std::vector<Operation>& ops) {
        // A failed ASSERT stops the loop but leaves only run itself; the test that called it goes
        // on with its checks.
        for (Operation op : ops) ASSERT_TRUE(op(core)) << win.lines.back();
    }
};

// The fields that identification and reads may change, besides the model label. The ".items"
// entries of the channel and power lists are included because identifying a 2.4 GHz modem rebuilds
// those lists; the sets of the other families have none, so their lists must keep their items.
const std::set<std::string> kPanel24{
    "firmware24Label",     "hardware24Label", "serial24Label",     "channel24List",
    "channel24List.items", "networkId24Edit", "destHigh24Edit",    "destLow24Edit",
    "sourceAddress24Edit", "power24List",     "power24List.items", "dataRate24List",
    "parity24List",        "flow24List",      "encryption24List",  "key24Edit"};
const std::set<std::string> kPanel868{"firmware868Label",  "hardware868Label", "serial868Label",
                                      "dutyCycleLabel",    "temperatureLabel", "networkId868Edit",
                                      "destHigh868Edit",   "destLow868Edit",   "power868List",
                                      "dataRate868List",   "parity868List",    "flow868List",
                                      "encryption868List", "key868Edit"};
const std::set<std::string> kPanel920{"firmware920Label",   "hardware920Label", "serial920Label",
                                      "hoppingChannelList", "networkId920Edit", "address920Edit",
                                      "power920List",       "dataRate920List",  "parity920List",
                                      "flow920List"};

// Many functions, such as ReadNetworkId, stand in all three read tables. They take only the core,
// so the identified family has to lead each to the field of its own panel.
const std::vector<Operation> kReads24{ReadFirmwareVersion, ReadSerialNumber,    ReadChannel,
                                      ReadNetworkId,       ReadDestinationHigh, ReadDestinationLow,
                                      ReadSourceAddress,   ReadPowerLevel,      ReadDataRate,
                                      ReadParity,          ReadFlowControlD6D7, ReadEncryption};
const std::vector<Operation> kReads868{
    ReadFirmwareVersion, ReadSerialNumber,    ReadDutyCycle,       ReadTemperature,
    ReadNetworkId,       ReadDestinationHigh, ReadDestinationLow,  ReadPowerLevel,
    ReadDataRate,        ReadParity,          ReadFlowControlD6D7, ReadEncryption};
const std::vector<Operation> kReads920{
    ReadFirmwareVersion,    ReadSerialNumber, ReadHoppingChannel, ReadNetworkId,
    ReadDestinationAddress, ReadPowerLevel,   ReadDataRate,       ReadParity,
    ReadFlowControlCsRt};

struct FamilyCase {
    std::string name;
    Family family;
    int series;
    // The value identifyModem must leave in core.modemFamily.
    std::int32_t code;
    const std::set<std::string>* panel;
    const std::vector<Operation>* reads;
    FieldState values;  ///< what a factory-fresh modem's reads show
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

// The values list a selection of fields, and only these are compared exactly. Hex fields keep
// blanks for unfilled positions: an address high of 0 shows as "0x0" and 7 blanks, as the field
// has 8 positions. The temperature is split into two literals because "\xB0C" would take the C as
// one more digit of the escape.
const std::vector<FamilyCase> kFamilies{
    {"Series1",
     Family::Band24,
     1,
     24,
     &kPanel24,
     &kReads24,
     {{"modemModelLabel", "Corvane - Series 1"},
      {"hardware24Label", "1846"},
      {"firmware24Label", "10CD"},
      {"serial24Label", "13A20040A1B2C3"},
      {"channel24List", "0:C"},
      {"networkId24Edit", "0x3332"},
      {"destHigh24Edit", "0x0       "},
      {"power24List", "4:HIGHEST"},
      {"dataRate24List", "3:9600"},
      {"flow24List", "0:NONE"},
      {"encryption24List", "0:OFF"}}},
    {"Series3",
     Family::Band24,
     3,
     24,
     &kPanel24,
     &kReads24,
     {{"modemModelLabel", "Corvane - Series 3"},
      {"hardware24Label", "4244"},
      {"channel24List", "1:C"}}},
    {"Bellith",
     Family::Band868,
     0,
     868,
     &kPanel868,
     &kReads868,
     {{"modemModelLabel", "Bellith"},
      {"hardware868Label", "1D44"},
      {"firmware868Label", "8075"},
      {"serial868Label", "13A20040A1B2C3"},
      {"temperatureLabel",
       "25\xB0"
       "C"},
      {"dutyCycleLabel", "0%"},
      {"networkId868Edit", "0x7FFF"},
      {"destLow868Edit", "0xFFFF    "},
      {"power868List", "4:HIGHEST (316mW:25dBm)"},
      {"encryption868List", "0:OFF"}}},
    {"Quenta",
     Family::Band920,
     0,
     920,
     &kPanel920,
     &kReads920,
     {{"modemModelLabel", "Quenta"},
      {"hardware920Label", "2345"},
      {"firmware920Label", "1012"},
      {"hoppingChannelList", "0:0"},
      {"networkId920Edit", "0x3332"},
      {"address920Edit", "0x0   "},
      {"power920List", "4:HIGHEST (250mW:24dBm)"},
      {"dataRate920List", "3:9600"},
      {"flow920List", "0:CTS ONLY (RS232 Modem Only)"}}},
};

class ModemFamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(ModemFamilyTest, IdentifiedFamilyChoosesTheFieldsOfItsOwnPanel) {
    const FamilyCase& c = GetParam();
    ModemBench bench(c.family, c.series);
    // Taken before identification, so that the fields identification changes are checked against
    // the panel as well.
    const FieldState before = snapshot(bench.form);

    ASSERT_TRUE(identifyModem(bench.core).isCompleted());
    EXPECT_EQ(bench.core.modemFamily, c.code);
    bench.run(*c.reads);

    const FieldState after = snapshot(bench.form);
    for (const auto& [field, value] : c.values) EXPECT_EQ(after.at(field), value) << field;
    // Reads the change set from the other side: a field of another family's panel that changed
    // fails here, even though no expected value names it.
    for (const auto& [field, value] : changed(before, after)) {
        EXPECT_TRUE(field == "modemModelLabel" || c.panel->count(field)) << field << " = " << value;
    }
    EXPECT_TRUE(bench.win.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Emulator, ModemFamilyTest, ::testing::ValuesIn(kFamilies), ByName());

/// What a write must leave in the model: register name and the value a read shows.
using Registers = std::vector<std::pair<std::string, std::string>>;

/// One family's write sequence against the model: the fields as the operator edits
/// them, the bytes the writes send, what the model then holds, and fields set to
/// other values before the read-back that must restore the edited ones.
struct WriteCase {
    std::string name;
    Family family;
    int series;
    std::int32_t code;
    test::PanelValues edit;
    std::string sent;
    // Register names stand here without their "AT", as the emulator looks them up.
    Registers registers;
    std::string key;  ///< the AES key the model must hold; empty for a family without one
    /// Other values, put into the panel before the read-back.
    test::PanelValues scramble;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// The commands carry the padding of the hex fields, while the modem holds the bare value: "0x0" in
// ATDH is sent as "ATDH0" with 7 blanks and held as "0". One item of a flow control list sets
// several registers: item 4 of ATD6D7 sends D6 = 0 and D7 = 7, item 3 sends 1 and 1, and item 2 of
// ATCSRT sends CS = 3 and RT = 0. The scramble values leave out the key, because it is write-only
// and no read would restore it.
const std::vector<WriteCase> kWrites{
    {"Series1",
     Family::Band24,
     1,
     24,
     {{"ATCH", "10"},
      {"ATID", "0x1234"},
      {"ATDH", "0x0"},
      {"ATDL", "0xFFFF"},
      {"ATMY", "0x1"},
      {"ATPL", 4},
      {"ATBD", 4},
      {"ATNB", 2},
      {"ATD6D7", 4},
      {"ATEE", 1},
      {"ATKY", "0x00112233445566778899AABBCCDDEEFF"}},
     "ATCH10\r"
     "ATID1234\r"
     "ATDH0       \r"
     "ATDLFFFF    \r"
     "ATMY1   \r"
     "ATPL4\r"
     "ATBD4\r"
     "ATNB2\r"
     "ATD60\r"
     "ATD77\r"
     "ATEE1\r"
     "ATKY00112233445566778899AABBCCDDEEFF\r",
     {{"CH", "10"},
      {"ID", "1234"},
      {"DH", "0"},
      {"DL", "FFFF"},
      {"MY", "1"},
      {"PL", "4"},
      {"BD", "4"},
      {"NB", "2"},
      {"D6", "0"},
      {"D7", "7"},
      {"EE", "1"}},
     "00112233445566778899AABBCCDDEEFF",
     {{"ATCH", "C"},
      {"ATID", "0x"},
      {"ATDH", "0x"},
      {"ATDL", "0x"},
      {"ATMY", "0x"},
      {"ATPL", 0},
      {"ATBD", 0},
      {"ATNB", 0},
      {"ATD6D7", 0},
      {"ATEE", 0}}},
    {"Bellith",
     Family::Band868,
     0,
     868,
     {{"ATID", "0x7FF0"},
      {"ATDH", "0x13A200"},
      {"ATDL", "0x40A1B2C3"},
      {"ATPL", 2},
      {"ATBD", 5},
      {"ATNB", 1},
      {"ATD6D7", 3},
      {"ATEE", 0},
      {"ATKY", "0xFFEEDDCCBBAA99887766554433221100"}},
     "ATID7FF0\r"
     "ATDH13A200  \r"
     "ATDL40A1B2C3\r"
     "ATPL2\r"
     "ATBD5\r"
     "ATNB1\r"
     "ATD61\r"
     "ATD71\r"
     "ATEE0\r"
     "ATKYFFEEDDCCBBAA99887766554433221100\r",
     {{"ID", "7FF0"},
      {"DH", "13A200"},
      {"DL", "40A1B2C3"},
      {"PL", "2"},
      {"BD", "5"},
      {"NB", "1"},
      {"D6", "1"},
      {"D7", "1"},
      {"EE", "0"}},
     "FFEEDDCCBBAA99887766554433221100",
     {{"ATPL", 4},
      {"ATBD", 4},
      {"ATNB", 4},
      {"ATD6D7", 4},
      {"ATID", "0x"},
      {"ATDH", "0x"},
      {"ATDL", "0x"}}},
    {"Quenta",
     Family::Band920,
     0,
     920,
     {{"ATHP", "5"},
      {"ATID", "0x7AB"},
      {"ATDT", "0xBEEF"},
      {"ATPL", 0},
      {"ATBD", 6},
      {"ATNB", 4},
      {"ATCSRT", 2}},
     "ATHP5\r"
     "ATID7AB \r"
     "ATDTBEEF\r"
     "ATPL0\r"
     "ATBD6\r"
     "ATNB4\r"
     "ATCS3\r"
     "ATRT0\r"
     "ATRP28\r",
     {{"HP", "5"},
      {"ID", "7AB"},
      {"DT", "BEEF"},
      {"PL", "0"},
      {"BD", "6"},
      {"NB", "4"},
      {"CS", "3"},
      {"RT", "0"},
      {"RP", "28"}},
     "",
     {{"ATHP", "0"},
      {"ATPL", 1},
      {"ATBD", 1},
      {"ATNB", 1},
      {"ATCSRT", 1},
      {"ATID", "0x"},
      {"ATDT", "0x"}}},
};

class ModemWriteSequenceTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ModemWriteSequenceTest, WritesReachTheModemAndReadBack) {
    const WriteCase& c = GetParam();
    ModemBench bench(c.family, c.series);
    PlainPanels& f = bench.form;
    // Has to come before the panel is filled, since identification itself changes fields and
    // lists, and it empties the byte record compared below.
    bench.identify();
    ASSERT_EQ(bench.core.modemFamily, c.code);
    test::fillPanel(f, c.code, c.edit);
    // The reference for the read-back at the end.
    const FieldState written = snapshot(f);

    // The sequence fixes the order of the commands, which matters because the bytes sent are
    // compared as one string.
    for (const FieldRow* row : writeSequence(c.code)) {
        ASSERT_TRUE(writeRegister(bench.core, row->reg->key)) << row->reg->key;
    }

    EXPECT_EQ(bench.pump.port.sentText(), c.sent);
    const emulator::Modem& modem = bench.peer.modem();
    // Looks into the model itself, so a command that was sent correctly but not accepted is still
    // noticed.
    for (const auto& [reg, value] : c.registers) EXPECT_EQ(modem.value(reg), value) << reg;
    if (!c.key.empty()) {
        // The key cannot be read back, so the emulator is asked whether it matches.
        EXPECT_TRUE(modem.keyMatches(c.key));
    }

    test::fillPanel(f, c.code, c.scramble);
    for (const FieldRow* row : readSequence(c.code)) {
        // Labels are skipped because the reference was taken before firmware and serial number
        // were read; reading them now would count as a change.
        if (row->reg->kind == ValueKind::Label) continue;
        ASSERT_TRUE(readRegister(bench.core, row->reg->key)) << row->reg->key;
    }
    EXPECT_TRUE(changed(written, snapshot(f)).empty());
}

INSTANTIATE_TEST_SUITE_P(Emulator, ModemWriteSequenceTest, ::testing::ValuesIn(kWrites), ByName());

TEST(ModemWriteTest, RefusedFirstHalfOfAPairLeavesTheSecondUnsent) {
    ModemBench bench(Family::Band24, 2);
    bench.identify();
    listOf(bench.form, 24, "ATD6D7").setIndex(3);
    // The fault is given by the command name without its value and still meets "ATD61".
    bench.peer.modem().faults().errorOn = {"ATD6"};

    EXPECT_FALSE(writeRegister(bench.core, "ATD6D7").isCompleted());

    const auto& heard = bench.peer.modem().exchanges();
    ASSERT_FALSE(heard.empty());
    // Item 3 would send ATD61 and then ATD71. The last command the modem heard is the first half,
    // so the error ended the write there.
    EXPECT_EQ(heard.back().command, "ATD61");
    EXPECT_EQ(heard.back().answer, "ERROR");
    EXPECT_EQ(bench.pump.port.sentText().find("ATD7"), std::string::npos);
    // An "ERROR" answer brings up no message box text, in contrast to the silence in the next
    // test.
    EXPECT_TRUE(bench.win.messages.empty());
}

TEST(ModemWriteTest, SilentModemGetsTheHexWriteMessageOnce) {
    ModemBench bench(Family::Band868, 0);
    bench.identify();
    // Set only after identification, which needs replies; with 0 the modem answers nothing from
    // here on.
    bench.peer.modem().faults().silentAfter = 0;

    EXPECT_FALSE(writeRegister(bench.core, "ATDL").isCompleted());

    // The whole vector is compared, so a second message, for example from a repeated attempt,
    // would fail.
    EXPECT_EQ(bench.win.messages,
              std::vector<std::string>{"Error writing destination address low!"});
}

}  // namespace
}  // namespace vextan::test
