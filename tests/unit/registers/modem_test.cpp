#include <set>
#include <string>
#include <vector>

#include "by_register.h"
#include "fixture.h"
#include "handler_names.h"
#include "modem_peer.h"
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
        attach(peer);
        core.FormCreate();
        EXPECT_TRUE(core.connection.BitBtn4Click());
        core.channel.EnterCommandMode(false);
        EXPECT_EQ(win.lines.back(), "OK");
        EXPECT_TRUE(peer.modem().inCommandMode());
        win.lines.clear();
        pump.port.clearSent();
    }

    /// Identifies the modem; the record of sent bytes starts empty again.
    void identify() {
        EXPECT_EQ(IdentifyModem(core), 1);
        pump.port.clearSent();
    }

    /// Runs the operations in order; all must succeed.
    void run(const std::vector<Operation>& ops) {
        for (Operation op : ops) ASSERT_EQ(op(core), 1) << win.lines.back();
    }
};

const std::set<std::string> kPanel24{
    "Label3",    "Label50",    "Label4",    "ComboBox1", "ComboBox1.items", "MaskEdit2",
    "MaskEdit1", "MaskEdit3",  "MaskEdit4", "ComboBox2", "ComboBox2.items", "ComboBox3",
    "ComboBox4", "ComboBox12", "ComboBox8", "MaskEdit9"};
const std::set<std::string> kPanel868{
    "Label33",   "Label57",   "Label34",   "Label43",   "Label60",    "MaskEdit5", "MaskEdit6",
    "MaskEdit7", "ComboBox5", "ComboBox7", "ComboBox6", "ComboBox13", "ComboBox9", "MaskEdit8"};
const std::set<std::string> kPanel920{"Label45",    "Label64",    "Label49",    "ComboBox20",
                                      "MaskEdit10", "MaskEdit11", "ComboBox14", "ComboBox10",
                                      "ComboBox11", "ComboBox15"};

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
    std::int32_t code;
    const std::set<std::string>* panel;
    const std::vector<Operation>* reads;
    FieldState values;  ///< what a factory-fresh modem's reads show
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

const std::vector<FamilyCase> kFamilies{
    {"Series1",
     Family::Band24,
     1,
     24,
     &kPanel24,
     &kReads24,
     {{"Label37", "Corvane - Series 1"},
      {"Label50", "1846"},
      {"Label3", "10CD"},
      {"Label4", "13A20040A1B2C3"},
      {"ComboBox1", "0:C"},
      {"MaskEdit2", "0x3332"},
      {"MaskEdit1", "0x0       "},
      {"ComboBox2", "4:HIGHEST"},
      {"ComboBox3", "3:9600"},
      {"ComboBox12", "0:NONE"},
      {"ComboBox8", "0:OFF"}}},
    {"Series3",
     Family::Band24,
     3,
     24,
     &kPanel24,
     &kReads24,
     {{"Label37", "Corvane - Series 3"}, {"Label50", "4244"}, {"ComboBox1", "1:C"}}},
    {"Bellith",
     Family::Band868,
     0,
     868,
     &kPanel868,
     &kReads868,
     {{"Label37", "Bellith"},
      {"Label57", "1D44"},
      {"Label33", "8075"},
      {"Label34", "13A20040A1B2C3"},
      {"Label60",
       "25\xB0"
       "C"},
      {"Label43", "0%"},
      {"MaskEdit5", "0x7FFF"},
      {"MaskEdit7", "0xFFFF    "},
      {"ComboBox5", "4:HIGHEST (316mW:25dBm)"},
      {"ComboBox9", "0:OFF"}}},
    {"Quenta",
     Family::Band920,
     0,
     920,
     &kPanel920,
     &kReads920,
     {{"Label37", "Quenta"},
      {"Label64", "2345"},
      {"Label45", "1012"},
      {"ComboBox20", "0:0"},
      {"MaskEdit10", "0x3332"},
      {"MaskEdit11", "0x0   "},
      {"ComboBox14", "4:HIGHEST (250mW:24dBm)"},
      {"ComboBox10", "3:9600"},
      {"ComboBox15", "0:CTS ONLY (RS232 Modem Only)"}}},
};

class ModemFamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(ModemFamilyTest, IdentifiedFamilyChoosesTheFieldsOfItsOwnPanel) {
    const FamilyCase& c = GetParam();
    ModemBench bench(c.family, c.series);
    const FieldState before = snapshot(bench.form);

    ASSERT_EQ(IdentifyModem(bench.core), 1);
    EXPECT_EQ(bench.core.ModemFamily, c.code);
    bench.run(*c.reads);

    const FieldState after = snapshot(bench.form);
    for (const auto& [field, value] : c.values) EXPECT_EQ(after.at(field), value) << field;
    for (const auto& [field, value] : changed(before, after)) {
        EXPECT_TRUE(field == "Label37" || c.panel->count(field)) << field << " = " << value;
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
    Registers registers;
    std::string key;  ///< the AES key the model must hold; empty for a family without one
    /// Other values, put into the panel before the read-back.
    test::PanelValues scramble;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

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
    PlainForm& f = bench.form;
    bench.identify();
    ASSERT_EQ(bench.core.ModemFamily, c.code);
    test::fillPanel(f, c.code, c.edit);
    const FieldState written = snapshot(f);

    for (const FieldRow* row : writeSequence(c.code)) {
        ASSERT_TRUE(writeRegister(bench.core, row->reg->key)) << row->reg->key;
    }

    EXPECT_EQ(bench.pump.port.sentText(), c.sent);
    const emulator::Modem& modem = bench.peer.modem();
    for (const auto& [reg, value] : c.registers) EXPECT_EQ(modem.value(reg), value) << reg;
    if (!c.key.empty()) {
        EXPECT_TRUE(modem.keyMatches(c.key));
    }

    test::fillPanel(f, c.code, c.scramble);
    for (const FieldRow* row : readSequence(c.code)) {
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
    bench.peer.modem().faults().errorOn = {"ATD6"};

    EXPECT_EQ(WriteFlowControlD6D7(bench.core), 0);

    const auto& heard = bench.peer.modem().exchanges();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().command, "ATD61");
    EXPECT_EQ(heard.back().answer, "ERROR");
    EXPECT_EQ(bench.pump.port.sentText().find("ATD7"), std::string::npos);
    EXPECT_TRUE(bench.win.messages.empty());
}

TEST(ModemWriteTest, SilentModemGetsTheHexWriteMessageOnce) {
    ModemBench bench(Family::Band868, 0);
    bench.identify();
    bench.peer.modem().faults().silentAfter = 0;

    EXPECT_EQ(WriteDestinationLow(bench.core), 0);

    EXPECT_EQ(bench.win.messages,
              std::vector<std::string>{"Error writing destination address low!"});
}

}  // namespace
}  // namespace vextan::test
