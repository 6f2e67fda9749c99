/*
 * Checks how reading a modem register turns replies into window lines and panel fields, and what
 * stays untouched when a reply is missing or malformed. Four parameterised suites run from case
 * tables: full reads, a silent modem, a pair whose second half never comes, and replies of the
 * wrong form; one plain test covers bytes ahead of a value. The suites share a pattern: set
 * core.modemFamily, prepare the answers if there are to be any, snapshot the panels, run the read,
 * then compare commands, window lines and the snapshot difference. The snapshot must follow the
 * preparation and precede the read, or the preparation would count as a change.
 */
#include <string>
#include <utility>
#include <vector>

#include "by_register.h"
#include "fixture.h"
#include "pressed.h"
#include "registers/tables.h"

namespace vextan::test {
namespace {

using vextan::test::hexOf;

/// One read: what the modem answers to each command, and the field (by control
/// name) that must then show the value; no other field may change.
struct ReadCase {
    std::string name;
    Operation op;
    // Copied into core.modemFamily before the read. The value picks which family's field is
    // written; with 0 no field matches, and the read still has to succeed.
    std::int32_t family;
    const char* progress;
    // In the order the read must send them. The command carries its closing CR because the
    // commands are joined and compared with sent() as they are.
    std::vector<std::pair<std::string, std::string>> exchanges;  ///< command, reply line
    // Keyed by control name. A list is written as "index:text", with index -1 when the text is not
    // one of its items. An empty state means that the read must leave all fields alone.
    FieldState expected;
    // Optional preparation of the panels, run before the first snapshot so that its own writes are
    // not taken for changes made by the read. Null means none.
    void (*setup)(PlainPanels&) = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. A failure then prints the case name instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The literal is split because a hex escape takes as many hex digits as follow: written in one
// piece, the C would join the escape as a third digit. The byte is the degree sign in
// Windows-1252.
const std::string kDeg =
    "\xB0"
    "C";

// Reads that end in a label: firmware, serial number, temperature and duty cycle. The serial
// number joins two replies without padding, so "0" and "1" give "01". If either half is no value,
// the label shows that half alone: "13A200" followed by "ERROR" gives "ERROR", not the two joined.
// Both commands are sent even when the first reply is the bad one, unlike the pair reads for flow
// control.
std::vector<ReadCase> identityCases() {
    std::vector<ReadCase> cases{
        // A label that is only shown takes any reply: one that is no value shows as
        // it came, unconverted, with control characters and the bytes Windows-1252
        // leaves undefined replaced, and cut at 40 characters.
        {"FirmwareErrorShown",
         ReadFirmwareVersion,
         920,
         "Reading firmware version...",
         {{"ATVR\r", "ERROR"}},
         {{"firmware920Label", "ERROR"}}},
        {"FirmwareDottedShown",
         ReadFirmwareVersion,
         24,
         "Reading firmware version...",
         {{"ATVR\r", "1.2.3"}},
         {{"firmware24Label", "1.2.3"}}},
        {"FirmwareWindows1252Shown",
         ReadFirmwareVersion,
         24,
         "Reading firmware version...",
         {{"ATVR\r", "V2\xB0 \xE9"}},
         {{"firmware24Label", "V2\xB0 \xE9"}}},
        {"FirmwareControlsReplaced",
         ReadFirmwareVersion,
         868,
         "Reading firmware version...",
         {{"ATVR\r", std::string("1\0\x1B[2J\x81\x7F", 8)}},
         {{"firmware868Label", "1??[2J??"}}},
        {"FirmwareCutAt40",
         ReadFirmwareVersion,
         24,
         "Reading firmware version...",
         {{"ATVR\r", "V" + std::string(60, '.')}},
         {{"firmware24Label", "V" + std::string(39, '.') + " (cut)"}}},
        {"FirmwareOverTheCapCutAt40",
         ReadFirmwareVersion,
         24,
         "Reading firmware version...",
         {{"ATVR\r", std::string(100, 'F')}},
         {{"firmware24Label", std::string(40, 'F') + " (cut)"}}},
        {"SerialHighErrorShown",
         ReadSerialNumber,
         868,
         "Reading serial number...",
         {{"ATSH\r", "ERROR"}, {"ATSL\r", "1"}},
         {{"serial868Label", "ERROR"}}},
        {"SerialLowErrorShown",
         ReadSerialNumber,
         24,
         "Reading serial number...",
         {{"ATSH\r", "13A200"}, {"ATSL\r", "ERROR"}},
         {{"serial24Label", "ERROR"}}},
        {"TemperaturePrefixAloneShown",
         ReadTemperature,
         868,
         "Reading module temperature...",
         {{"ATTP\r", "0x"}},
         {{"temperatureLabel", "0x"}}},
        {"TemperatureErrorShown",
         ReadTemperature,
         868,
         "Reading module temperature...",
         {{"ATTP\r", "ERROR"}},
         {{"temperatureLabel", "ERROR"}}},
        {"DutyCycleErrorShown",
         ReadDutyCycle,
         868,
         "Reading duty cycle...",
         {{"ATDC\r", "ERROR"}},
         {{"dutyCycleLabel", "ERROR"}}},
        {"Firmware24",
         ReadFirmwareVersion,
         24,
         "Reading firmware version...",
         {{"ATVR\r", "10CD"}},
         {{"firmware24Label", "10CD"}}},
        {"Firmware868",
         ReadFirmwareVersion,
         868,
         "Reading firmware version...",
         {{"ATVR\r", "A003"}},
         {{"firmware868Label", "A003"}}},
        {"FirmwareNoFamilySetsNoLabel",
         ReadFirmwareVersion,
         0,
         "Reading firmware version...",
         {{"ATVR\r", "1023"}},
         {}},
        {"Serial24",
         ReadSerialNumber,
         24,
         "Reading serial number...",
         {{"ATSH\r", "13A200"}, {"ATSL\r", "40A1B2C3"}},
         {{"serial24Label", "13A20040A1B2C3"}}},
        {"Serial868NoZerosAdded",
         ReadSerialNumber,
         868,
         "Reading serial number...",
         {{"ATSH\r", "0"}, {"ATSL\r", "1"}},
         {{"serial868Label", "01"}}},
        {"Serial920",
         ReadSerialNumber,
         920,
         "Reading serial number...",
         {{"ATSH\r", "13A200"}, {"ATSL\r", "4092"}},
         {{"serial920Label", "13A2004092"}}},
        // Each half of the serial number is a register of 8 hex digits.
        {"SerialEightDigitsEachShownWhole",
         ReadSerialNumber,
         24,
         "Reading serial number...",
         {{"ATSH\r", "FFFFFFFF"}, {"ATSL\r", "0000000A"}},
         {{"serial24Label", "FFFFFFFF0000000A"}}},
        {"SerialOverEightDigitsShownCut",
         ReadSerialNumber,
         24,
         "Reading serial number...",
         {{"ATSH\r", std::string(99, 'A')}, {"ATSL\r", std::string(99, 'B')}},
         {{"serial24Label", std::string(40, 'A') + " (cut)"}}},
    };
    // Replies are hex. Up to F000 the number is shown as it is (19 is 25, F000 is 61440); from
    // F001 to FFFF it is shown as minus (FFFF - reply), so F001 gives -4094, FFF6 gives -9 and
    // FFFF gives "-0". Anything above FFFF is out of range, and the message holds just the low 32
    // bits: 123456789 is reported as 0x23456789.
    const std::vector<std::pair<std::string, std::string>> temperatures{
        {"19", "25" + kDeg},
        {"0", "0" + kDeg},
        {"F000", "61440" + kDeg},
        {"F001", "-4094" + kDeg},
        {"FFFF", "-0" + kDeg},
        {"FFFE", "-1" + kDeg},
        {"FFF6", "-9" + kDeg},
        // The number may come with "0x" before its digits, in either case.
        {"0x1a", "26" + kDeg},
        {"0X1A", "26" + kDeg},
        {"10019", "out of range (0x10019)"},
        {"123456789", "out of range (0x23456789)"},
    };
    for (const auto& [reply, text] : temperatures) {
        // The reply becomes part of the case name. GoogleTest accepts letters, digits and
        // underscores in a parameter name and refuses duplicates, so a new row needs a reply that
        // is distinct and free of blanks or punctuation.
        cases.push_back({"Temperature_" + reply,
                         ReadTemperature,
                         868,
                         "Reading module temperature...",
                         {{"ATTP\r", reply}},
                         {{"temperatureLabel", text}}});
    }
    // The reply is a hex count of tenths of a percent, and the division drops the remainder: 64 is
    // 100 and gives 10%, 0F is 15 and gives 1%, 9 gives 0%, 3E8 is 1000 and gives 100%.
    const std::vector<std::pair<std::string, std::string>> duties{
        {"64", "10%"}, {"0F", "1%"}, {"9", "0%"}, {"3E8", "100%"}, {"0x3E8", "100%"}};
    for (const auto& [reply, text] : duties) {
        cases.push_back({"DutyCycle_" + reply,
                         ReadDutyCycle,
                         868,
                         "Reading duty cycle...",
                         {{"ATDC\r", reply}},
                         {{"dutyCycleLabel", text}}});
    }
    // The 868 MHz labels whatever the family: only the 868 MHz sequence calls these.
    cases.push_back({"TemperatureIgnoresFamily",
                     ReadTemperature,
                     24,
                     "Reading module temperature...",
                     {{"ATTP\r", "19"}},
                     {{"temperatureLabel", "25" + kDeg}}});
    return cases;
}

// The channel lists are matched by text, not by position: "D" selects item 1 because that item
// reads "D". A well-formed channel that no item holds is still shown, with index -1, and the read
// succeeds. The power lists take the reply as the item index, so the same "4" gives a different
// text for each family.
const std::vector<ReadCase> kRadio{
    {"ChannelNotAnItemShownAsItCame",
     ReadChannel,
     24,
     "Reading channel number...",
     {{"ATCH\r", "1A"}},
     {{"channel24List", "-1:1A"}}},
    {"ChannelItem",
     ReadChannel,
     24,
     "Reading channel number...",
     {{"ATCH\r", "D"}},
     {{"channel24List", "1:D"}}},
    {"HoppingChannel",
     ReadHoppingChannel,
     920,
     "Reading hopping channel number...",
     {{"ATHP\r", "3"}},
     {{"hoppingChannelList", "3:3"}}},
    {"HoppingChannelNotAnItem",
     ReadHoppingChannel,
     920,
     "Reading hopping channel number...",
     {{"ATHP\r", "9"}},
     {{"hoppingChannelList", "-1:9"}}},
    {"Power24",
     ReadPowerLevel,
     24,
     "Reading power level...",
     {{"ATPL\r", "4"}},
     {{"power24List", "4:HIGHEST"}}},
    {"Power868",
     ReadPowerLevel,
     868,
     "Reading power level...",
     {{"ATPL\r", "4"}},
     {{"power868List", "4:HIGHEST (316mW:25dBm)"}}},
    {"Power920",
     ReadPowerLevel,
     920,
     "Reading power level...",
     {{"ATPL\r", "4"}},
     {{"power920List", "4:HIGHEST (250mW:24dBm)"}}},
    {"PowerNoFamilyChangesNothing",
     ReadPowerLevel,
     0,
     "Reading power level...",
     {{"ATPL\r", "4"}},
     {}},
};

// For these lists the reply is the decimal item index. The 920 data rate case uses 6 because that
// list has no item 7; the same "7" that selects 115200 for the other two families is expected to
// fail there, see DataRate920HasNo115200.
const std::vector<ReadCase> kInterface{
    {"DataRate24",
     ReadDataRate,
     24,
     "Reading interface data rate...",
     {{"ATBD\r", "7"}},
     {{"dataRate24List", "7:115200"}}},
    {"DataRate868",
     ReadDataRate,
     868,
     "Reading interface data rate...",
     {{"ATBD\r", "7"}},
     {{"dataRate868List", "7:115200"}}},
    {"DataRate920",
     ReadDataRate,
     920,
     "Reading interface data rate...",
     {{"ATBD\r", "6"}},
     {{"dataRate920List", "6:57600"}}},
    {"Parity24",
     ReadParity,
     24,
     "Reading parity...",
     {{"ATNB\r", "2"}},
     {{"parity24List", "2:ODD"}}},
    {"Parity868",
     ReadParity,
     868,
     "Reading parity...",
     {{"ATNB\r", "4"}},
     {{"parity868List", "4:SPACE"}}},
    {"Parity920",
     ReadParity,
     920,
     "Reading parity...",
     {{"ATNB\r", "3"}},
     {{"parity920List", "3:MARK"}}},
};

// Hex fields show "0x" and the digits as they came, with neither case nor leading zeros altered.
// The destination high and low fields have eight digit positions and fill the rest with blanks, so
// "0" reads back as "0x0" plus seven blanks; the expected strings need those blanks. A family
// without a field for the register, as 868 has none for the source address, still completes the
// read and changes nothing.
const std::vector<ReadCase> kAddressing{
    {"NetworkId24",
     ReadNetworkId,
     24,
     "Reading network ID...",
     {{"ATID\r", "3332"}},
     {{"networkId24Edit", "0x3332"}}},
    {"NetworkId868",
     ReadNetworkId,
     868,
     "Reading network ID...",
     {{"ATID\r", "7FFF"}},
     {{"networkId868Edit", "0x7FFF"}}},
    {"NetworkId920NoCaseChange",
     ReadNetworkId,
     920,
     "Reading network ID...",
     {{"ATID\r", "7fff"}},
     {{"networkId920Edit", "0x7fff"}}},
    {"DestinationHigh24NoZerosAdded",
     ReadDestinationHigh,
     24,
     "Reading destination address high...",
     {{"ATDH\r", "0"}},
     {{"destHigh24Edit", "0x0       "}}},
    {"DestinationHigh868",
     ReadDestinationHigh,
     868,
     "Reading destination address high...",
     {{"ATDH\r", "13A200"}},
     {{"destHigh868Edit", "0x13A200  "}}},
    {"DestinationLow24",
     ReadDestinationLow,
     24,
     "Reading destination address low...",
     {{"ATDL\r", "FFFF"}},
     {{"destLow24Edit", "0xFFFF    "}}},
    {"SourceAddress24",
     ReadSourceAddress,
     24,
     "Reading source address...",
     {{"ATMY\r", "1234"}},
     {{"sourceAddress24Edit", "0x1234"}}},
    {"SourceAddress868HasNoField",
     ReadSourceAddress,
     868,
     "Reading source address...",
     {{"ATMY\r", "1234"}},
     {}},
    {"DestinationAddress920",
     ReadDestinationAddress,
     920,
     "Reading destination address...",
     {{"ATDT\r", "ABCD"}},
     {{"address920Edit", "0xABCD"}}},
    {"Encryption24On",
     ReadEncryption,
     24,
     "Reading AES encryption...",
     {{"ATEE\r", "1"}},
     {{"encryption24List", "1:ON"}}},
    {"Encryption868Off",
     ReadEncryption,
     868,
     "Reading AES encryption...",
     {{"ATEE\r", "0"}},
     {{"encryption868List", "0:OFF"}}},
};

/// A D6/D7 or CS/RT pair read: the two replies and the item index they select.
struct Pair {
    const char* first;
    const char* second;
    // Index into the list of item texts in flowCases(), and also the number expected ahead of the
    // colon in the field state.
    int index;
};

// Builds the flow control cases from small tables, since two registers together select one item.
// The position of a text in d6d7 or csrt is its item index, so the order of these strings has to
// match the lists on the panels.
std::vector<ReadCase> flowCases() {
    std::vector<ReadCase> cases;
    const std::vector<std::string> d6d7{"NONE",
                                        "RTS ONLY (RS232 Modem Only)",
                                        "CTS ONLY (RS232 Modem Only)",
                                        "RTS&CTS (RS232 Modem Only)",
                                        "RS485 Mode (RS485 Modem Only)",
                                        "RS422 Mode (RS422 Modem Only)"};
    const std::vector<std::string> csrt{"CTS ONLY (RS232 Modem Only)", "RTS&CTS (RS232 Modem Only)",
                                        "RS485 Mode (RS485 Modem Only)",
                                        "RS422 Mode (RS422 Modem Only)"};
    // Any pair the table does not hold reads as "NONE".
    const std::vector<Pair> d6d7Pairs{{"0", "0", 0}, {"1", "0", 1}, {"0", "1", 2},
                                      {"1", "1", 3}, {"0", "7", 4}, {"0", "4", 5},
                                      {"1", "7", 0}, {"2", "2", 0}, {"255", "0", 0}};
    // Both families use the same D6/D7 table but have their own list control. The family goes into
    // the case name because the same pairs are run twice, for example D6D7_24_0_7 and
    // D6D7_868_0_7.
    for (std::int32_t family : {24, 868}) {
        const char* field = family == 24 ? "flow24List" : "flow868List";
        for (const Pair& p : d6d7Pairs) {
            cases.push_back(
                {"D6D7_" + std::to_string(family) + "_" + p.first + "_" + p.second,
                 ReadFlowControlD6D7,
                 family,
                 "Reading flow control...",
                 {{"ATD6\r", p.first}, {"ATD7\r", p.second}},
                 {{field, std::to_string(p.index) + ":" + d6d7[static_cast<std::size_t>(p.index)]}},
                 +[](PlainPanels& f) {
                     // Start away from item 0, so that a pair expected to read as "NONE" passes
                     // only if the read really writes the list. Both lists are moved, whichever
                     // family is under test; a write to the other family's list then shows up as a
                     // change.
                     f.list("flow24List").setIndex(2);
                     f.list("flow868List").setIndex(2);
                 }});
        }
    }
    // Here any pair outside the first three rows reads as the RS422 item.
    const std::vector<Pair> csrtPairs{{"0", "0", 0}, {"0", "2", 1}, {"3", "0", 2},
                                      {"4", "0", 3}, {"1", "1", 3}, {"0", "1", 3}};
    for (const Pair& p : csrtPairs) {
        cases.push_back({"CsRt_" + std::string(p.first) + "_" + p.second,
                         ReadFlowControlCsRt,
                         920,
                         "Reading flow control...",
                         {{"ATCS\r", p.first}, {"ATRT\r", p.second}},
                         {{"flow920List", std::to_string(p.index) + ":" +
                                              csrt[static_cast<std::size_t>(p.index)]}}});
    }
    return cases;
}

// Joins the fixed tables and the generated cases into the parameter list of ReadTest. A new table
// of ReadCase entries is not run until it is added here.
std::vector<ReadCase> allReads() {
    std::vector<ReadCase> all = identityCases();
    // The loop goes over pointers because a braced list of the vectors themselves would copy them.
    for (const auto* group : {&kRadio, &kInterface, &kAddressing}) {
        all.insert(all.end(), group->begin(), group->end());
    }
    // Kept in a local so that begin() and end() come from the same vector; calling flowCases() for
    // each would mix iterators of two temporaries.
    const std::vector<ReadCase> flow = flowCases();
    all.insert(all.end(), flow.begin(), flow.end());
    return all;
}

// RegisterFixture is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second ::testing::Test base.
class ReadTest : public RegisterFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, ReplySetsOnlyTheFamilysField) {
    const ReadCase& c = GetParam();
    core.modemFamily = c.family;
    if (c.setup) c.setup(form);
    std::string commands;
    // The window must show the progress text first and then each reply in the order of the
    // exchanges, with nothing between or after them.
    std::vector<std::string> lines{c.progress};
    for (const auto& [command, reply] : c.exchanges) {
        answer(command, reply);
        commands += command;
        lines.push_back(reply);
    }
    const FieldState before = snapshot(form);

    EXPECT_TRUE(c.op(core));

    // The commands are compared as one joined string, so a missing, repeated, additional or
    // reordered command fails here.
    EXPECT_EQ(sent(), commands);
    EXPECT_EQ(win.lines, lines);
    EXPECT_TRUE(win.messages.empty());
    const FieldState after = snapshot(form);
    // Two loops, two questions: this one checks that the named fields hold their values, the next
    // that no other field moved. With an empty expected state only the next one does any work, and
    // then any change at all is a failure.
    for (const auto& [field, value] : c.expected) EXPECT_EQ(after.at(field), value) << field;
    for (const auto& [field, value] : changed(before, after)) {
        EXPECT_TRUE(c.expected.count(field)) << field << " changed to \"" << value << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Registers, ReadTest, ::testing::ValuesIn(allReads()), ByName());

// Only the end of an earlier line (CR, LF) may come before a reply: a NUL or another
// control byte there is no byte of a modem's, and the value after it is not taken.
TEST_F(RegisterFixture, ControlByteBeforeTheValueMakesTheReplyMalformed) {
    // The NUL is built with a count because a string made from the literal "\0" would be empty and
    // the reply would arrive with nothing in front of it.
    for (const std::string& before :
         {std::string(1, '\0'), std::string("\x01"), std::string("\t"), std::string("\x1b")}) {
        core.modemFamily = 24;
        // All rounds share one fixture, so the lines of the round before are cleared; otherwise
        // the comparison below would see them as well.
        win.lines.clear();
        // A known value that differs from the reply: if "1234" were taken in spite of the control
        // byte, the field would read "0x1234".
        hexOf(form, 24, "ATID").setText("0x7FFF");
        answer("ATID\r", before + "1234");
        // The byte is printed as a number because the character itself would be invisible in the
        // failure message.
        EXPECT_FALSE(readRegister(core, "ATID").isCompleted()) << int(before[0]);
        EXPECT_EQ(hexOf(form, 24, "ATID").text(), "0x7FFF");
        EXPECT_EQ(win.lines, (std::vector<std::string>{"Reading network ID...", before + "1234"}));
    }
    // The end of the line before is skipped, as ever.
    win.lines.clear();
    // The counterpart of the loop: CR and LF ahead of the digits are dropped, the read completes
    // and the field moves from "0x7FFF" to "0x1234".
    answer("ATID\r", "\r\n1234");
    EXPECT_TRUE(readRegister(core, "ATID").isCompleted());
    EXPECT_EQ(hexOf(form, 24, "ATID").text(), "0x1234");
}

/// Each read with the modem silent: the wait runs out, the read reports 0 and
/// leaves every field as it was; a pair stops after its first command.
struct SilentCase {
    const char* name;
    Operation op;
    std::int32_t family;
    const char* progress;
    // The one command that may go out. For reads of two registers it is the first, such as ATSH,
    // ATD6 or ATCS.
    const char* command;
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

// Each read operation used in the tables above stands here once, with a family that has a field
// for it, so that an unwanted write would have somewhere to show. A new read needs a row here too.
const std::vector<SilentCase> kSilent{
    {"Firmware", ReadFirmwareVersion, 24, "Reading firmware version...", "ATVR\r"},
    {"Serial", ReadSerialNumber, 868, "Reading serial number...", "ATSH\r"},
    {"Temperature", ReadTemperature, 868, "Reading module temperature...", "ATTP\r"},
    {"DutyCycle", ReadDutyCycle, 868, "Reading duty cycle...", "ATDC\r"},
    {"Channel", ReadChannel, 24, "Reading channel number...", "ATCH\r"},
    {"HoppingChannel", ReadHoppingChannel, 920, "Reading hopping channel number...", "ATHP\r"},
    {"Power", ReadPowerLevel, 920, "Reading power level...", "ATPL\r"},
    {"DataRate", ReadDataRate, 24, "Reading interface data rate...", "ATBD\r"},
    {"Parity", ReadParity, 868, "Reading parity...", "ATNB\r"},
    {"FlowD6D7", ReadFlowControlD6D7, 24, "Reading flow control...", "ATD6\r"},
    {"FlowCsRt", ReadFlowControlCsRt, 920, "Reading flow control...", "ATCS\r"},
    {"NetworkId", ReadNetworkId, 920, "Reading network ID...", "ATID\r"},
    {"DestinationHigh", ReadDestinationHigh, 24, "Reading destination address high...", "ATDH\r"},
    {"DestinationLow", ReadDestinationLow, 868, "Reading destination address low...", "ATDL\r"},
    {"SourceAddress", ReadSourceAddress, 24, "Reading source address...", "ATMY\r"},
    {"DestinationAddress", ReadDestinationAddress, 920, "Reading destination address...", "ATDT\r"},
    {"Encryption", ReadEncryption, 24, "Reading AES encryption...", "ATEE\r"},
};

class SilentReadTest : public RegisterFixture, public ::testing::WithParamInterface<SilentCase> {};

// No answer is prepared, and that is what makes the modem silent. The read must give up by itself,
// having sent one command.
TEST_P(SilentReadTest, NoReplyReportsZeroAndChangesNothing) {
    const SilentCase& c = GetParam();
    core.modemFamily = c.family;
    const FieldState before = snapshot(form);
    // The clock comes from the pump, so the wait is measured on the same time the read runs on.
    const auto start = pump.now;

    EXPECT_FALSE(c.op(core));

    // A lower bound only. It catches a read that reports failure at once without waiting for the
    // reply; a longer wait passes.
    EXPECT_GE(pump.now - start, 1900 * sim::kMs);
    EXPECT_EQ(sent(), c.command);
    // Just the progress text: a timeout adds no line of its own to the window, and no message
    // either.
    EXPECT_EQ(win.lines, std::vector<std::string>{c.progress});
    EXPECT_TRUE(win.messages.empty());
    EXPECT_TRUE(changed(before, snapshot(form)).empty());
}

INSTANTIATE_TEST_SUITE_P(Registers, SilentReadTest, ::testing::ValuesIn(kSilent), ByName());

/// The second half of a pair read goes unanswered: the first reply stands in the
/// communication window, the field keeps its value.
struct HalfPairCase {
    const char* name;
    Operation op;
    std::int32_t family;
    const char* progress;
    const char* first;
    // Must be a proper value for the register. Otherwise the read would stop at the first command,
    // and the second would never be sent.
    const char* firstReply;
    const char* second;
};

void PrintTo(const HalfPairCase& c, std::ostream* os) { *os << c.name; }

class HalfPairReadTest : public RegisterFixture,
                         public ::testing::WithParamInterface<HalfPairCase> {};

// Separates asking from writing: both commands must go out, yet the field may not be set from the
// first reply alone. With "13A200" for ATSH and nothing for ATSL, the serial label must not show
// half a number.
TEST_P(HalfPairReadTest, SecondReplyMissingReportsZeroAndKeepsTheField) {
    const HalfPairCase& c = GetParam();
    core.modemFamily = c.family;
    answer(c.first, c.firstReply);
    const FieldState before = snapshot(form);

    EXPECT_FALSE(c.op(core));

    EXPECT_EQ(sent(), std::string(c.first) + c.second);
    EXPECT_EQ(win.lines, (std::vector<std::string>{c.progress, c.firstReply}));
    EXPECT_TRUE(changed(before, snapshot(form)).empty());
}

// These are the reads that need two replies. In the last one CS is 4, which selects the RS422 item
// together with any RT value that is accepted, and still the list must wait until RT has answered.
INSTANTIATE_TEST_SUITE_P(
    Registers, HalfPairReadTest,
    ::testing::Values(HalfPairCase{"Serial", ReadSerialNumber, 24, "Reading serial number...",
                                   "ATSH\r", "13A200", "ATSL\r"},
                      HalfPairCase{"FlowD6D7", ReadFlowControlD6D7, 868, "Reading flow control...",
                                   "ATD6\r", "1", "ATD7\r"},
                      HalfPairCase{"FlowCsRt", ReadFlowControlCsRt, 920, "Reading flow control...",
                                   "ATCS\r", "4", "ATRT\r"}),
    ByName());

/// A reply that is no value of the register's form (hex digits for hex fields and
/// labels, decimal digits for item numbers, pairs and the hopping channel): the read
/// fails at that command as if no reply had come. The reply stands in the
/// communication window; the field keeps its value; a pair or a two-part value does
/// not ask for its second half.
struct NotAValueCase {
    std::string name;
    // Register key for readRegister(), used here instead of an Operation because the test looks
    // into the Outcome, not just at success or failure. ATD6D7 and ATCSRT name pairs and lead to
    // two commands.
    const char* key;
    std::int32_t family;
    const char* progress;
    // Must not be empty: the test takes the last entry as the one that fails, and the entries
    // before it have to be proper values.
    std::vector<std::pair<std::string, std::string>> exchanges;  ///< up to the bad reply
};

void PrintTo(const NotAValueCase& c, std::ostream* os) { *os << c.name; }

/// Every field of every panel set to a value that none of the replies below would give.
void fillEveryPanel(PlainPanels& form) {
    // Walks the family tables rather than a list of names, so a label, list or hex field added to
    // a family's rows is filled without a change here.
    for (const Family& family : families()) {
        for (const FieldRow& row : family.rows) {
            // A row without a control name is a register that the family has no field for, so
            // there is nothing to set.
            if (row.control.empty()) continue;
            switch (controlKind(row.reg->kind)) {
                case ControlKind::Label:
                    form.label(row.control).setText("before");
                    break;
                case ControlKind::List:
                    form.list(row.control).setIndex(1);
                    break;
                case ControlKind::Hex:
                    form.hex(row.control).setText("0x1");
                    break;
                default:
                    break;
            }
        }
    }
}

// Many replies here would pass under a looser parser, which is why they were chosen as limits.
// "4294967296" is 2^32 and would wrap to 0, "18446744073709551617" is 2^64 + 1 and would wrap to
// 1; cut to a byte, 257 gives 1, 258 gives 2 and -253 gives 3. "  +2" and "3x1" would pass a
// conversion that skips blanks or stops at the first other character. The "0x" prefix that a
// temperature may carry is refused for a network ID.
std::vector<NotAValueCase> notAValueCases() {
    // Replies with a NUL need an explicit length, or the string would end there. The literals are
    // split after "\0" because an octal escape takes up to three digits: unsplit, "\034" would be
    // a single character instead of a NUL, "3" and "4".
    std::vector<NotAValueCase> cases{
        // A NUL inside or at the end of a reply (one before the line starts is line
        // noise, as a CR or LF there is: see LeadingNulIsBeforeTheLine).
        {"NetworkIdNulInside",
         "ATID",
         868,
         "Reading network ID...",
         {{"ATID\r", std::string("12\0"
                                 "34",
                                 5)}}},
        {"NetworkIdNulLast",
         "ATID",
         920,
         "Reading network ID...",
         {{"ATID\r", std::string("1234\0", 5)}}},
        {"PowerNulInside",
         "ATPL",
         24,
         "Reading power level...",
         {{"ATPL\r", std::string("2\0"
                                 "3",
                                 3)}}},
        {"ChannelNulLast",
         "ATCH",
         24,
         "Reading channel number...",
         {{"ATCH\r", std::string("C\0", 2)}}},
        {"D7NulInside",
         "ATD6D7",
         868,
         "Reading flow control...",
         {{"ATD6\r", "0"},
          {"ATD7\r", std::string("1\0"
                                 "1",
                                 3)}}},
        // More hex digits than the field has positions, leading zeros too.
        {"NetworkIdFiveDigits", "ATID", 24, "Reading network ID...", {{"ATID\r", "01234"}}},
        {"DestinationHighNineDigits",
         "ATDH",
         868,
         "Reading destination address high...",
         {{"ATDH\r", "100000000"}}},
        {"DestinationLow99Digits",
         "ATDL",
         868,
         "Reading destination address low...",
         {{"ATDL\r", std::string(99, '7')}}},
        // Over-long decimals, and item numbers outside the list.
        {"PowerOutsideList", "ATPL", 24, "Reading power level...", {{"ATPL\r", "7"}}},
        {"PowerBeyond64Bits",
         "ATPL",
         24,
         "Reading power level...",
         {{"ATPL\r", "18446744073709551617"}}},
        {"PowerHugeNumber", "ATPL", 24, "Reading power level...", {{"ATPL\r", "4294967296"}}},
        {"DataRate920HasNo115200",
         "ATBD",
         920,
         "Reading interface data rate...",
         {{"ATBD\r", "7"}}},
        {"EncryptionTwo", "ATEE", 24, "Reading AES encryption...", {{"ATEE\r", "2"}}},
        {"ChannelThreeDigits", "ATCH", 24, "Reading channel number...", {{"ATCH\r", "00C"}}},
        {"HoppingTwoDigits", "ATHP", 920, "Reading hopping channel number...", {{"ATHP\r", "012"}}},
        {"D6OverAByte", "ATD6D7", 24, "Reading flow control...", {{"ATD6\r", "257"}}},
        {"RtOverAByte",
         "ATCSRT",
         920,
         "Reading flow control...",
         {{"ATCS\r", "0"}, {"ATRT\r", "258"}}},
        // A line over the cap of 99 characters.
        {"NetworkIdOverTheCap",
         "ATID",
         24,
         "Reading network ID...",
         {{"ATID\r", std::string(100, '1')}}},
        {"ChannelError", "ATCH", 24, "Reading channel number...", {{"ATCH\r", "ERROR"}}},
        {"ChannelNotHex", "ATCH", 24, "Reading channel number...", {{"ATCH\r", "1G"}}},
        {"HoppingHexLetter", "ATHP", 920, "Reading hopping channel number...", {{"ATHP\r", "A"}}},
        {"PowerError", "ATPL", 868, "Reading power level...", {{"ATPL\r", "ERROR"}}},
        {"PowerBlanksAndSign", "ATPL", 24, "Reading power level...", {{"ATPL\r", "  +2"}}},
        {"PowerDigitsThenOther", "ATPL", 24, "Reading power level...", {{"ATPL\r", "3x1"}}},
        {"PowerNegative", "ATPL", 920, "Reading power level...", {{"ATPL\r", "-1"}}},
        {"PowerHex", "ATPL", 24, "Reading power level...", {{"ATPL\r", "A"}}},
        {"DataRateError", "ATBD", 24, "Reading interface data rate...", {{"ATBD\r", "ERROR"}}},
        {"ParityError", "ATNB", 24, "Reading parity...", {{"ATNB\r", "ERROR"}}},
        {"NetworkIdError", "ATID", 24, "Reading network ID...", {{"ATID\r", "ERROR"}}},
        {"NetworkIdWithPrefix", "ATID", 868, "Reading network ID...", {{"ATID\r", "0x3332"}}},
        {"NetworkIdLeadingBlank", "ATID", 920, "Reading network ID...", {{"ATID\r", " 3332"}}},
        {"DestinationHighError",
         "ATDH",
         868,
         "Reading destination address high...",
         {{"ATDH\r", "ERROR"}}},
        {"DestinationLowError",
         "ATDL",
         24,
         "Reading destination address low...",
         {{"ATDL\r", "ERROR"}}},
        {"SourceAddressError", "ATMY", 24, "Reading source address...", {{"ATMY\r", "ERROR"}}},
        {"DestinationAddressError",
         "ATDT",
         920,
         "Reading destination address...",
         {{"ATDT\r", "ERROR"}}},
        {"EncryptionError", "ATEE", 868, "Reading AES encryption...", {{"ATEE\r", "ERROR"}}},
        {"EncryptionWord", "ATEE", 24, "Reading AES encryption...", {{"ATEE\r", "ON"}}},
        {"D6Error", "ATD6D7", 24, "Reading flow control...", {{"ATD6\r", "ERROR"}}},
        {"D7Error",
         "ATD6D7",
         868,
         "Reading flow control...",
         {{"ATD6\r", "0"}, {"ATD7\r", "ERROR"}}},
        {"CsError", "ATCSRT", 920, "Reading flow control...", {{"ATCS\r", "ERROR"}}},
        {"CsNegative", "ATCSRT", 920, "Reading flow control...", {{"ATCS\r", "-253"}}},
        {"RtError",
         "ATCSRT",
         920,
         "Reading flow control...",
         {{"ATCS\r", "3"}, {"ATRT\r", "ERROR"}}},
    };
    return cases;
}

class NotAValueReadTest : public RegisterFixture,
                          public ::testing::WithParamInterface<NotAValueCase> {};

// Checks that the Outcome names the command that failed and the reply that caused it, and that the
// read ended there. Fields are filled first, so a write shows against a known value.
TEST_P(NotAValueReadTest, FailsAtThatCommandAndKeepsEveryField) {
    const NotAValueCase& c = GetParam();
    core.modemFamily = c.family;
    fillEveryPanel(form);
    // The second half of a pair answers unless the case says otherwise: after a first
    // half that is no value it must not be asked.
    answer("ATSL\r", "1");
    // Ready although it should stay unasked in a case such as D6Error: if the read went on after
    // the bad first half, it would get a proper reply, and the additional command would show in
    // sent().
    answer("ATD7\r", "1");
    answer("ATRT\r", "0");
    std::string commands;
    std::vector<std::string> lines{c.progress};
    for (const auto& [command, reply] : c.exchanges) {
        // Set after the defaults above, so that a case with its own second reply, such as D7Error,
        // gets "ERROR" for ATD7 and not "1".
        answer(command, reply);
        commands += command;
        lines.push_back(reply);
    }
    const FieldState before = snapshot(form);

    const Outcome outcome = readRegister(core, c.key);

    // Fatal on purpose: the failing command and reply read below belong to this kind of outcome,
    // so there is no point in going on with another.
    ASSERT_EQ(outcome.kind(), Outcome::Kind::ModemFailed);
    const auto& [failing, reply] = c.exchanges.back();
    // The outcome gives the command without its CR, so the last character is taken off: "ATD7\r"
    // is compared as "ATD7".
    EXPECT_EQ(outcome.command(), failing.substr(0, failing.size() - 1));
    EXPECT_EQ(outcome.reply(), reply);
    // The expected commands end with the failing one, so asking for anything after the bad reply
    // fails here. For D6Error that leaves "ATD6\r" alone.
    EXPECT_EQ(sent(), commands);
    EXPECT_EQ(win.lines, lines);
    EXPECT_TRUE(win.messages.empty());
    // No field is exempt, not even the one the register belongs to. The failures are not fatal, so
    // one run names all the fields that changed.
    for (const auto& [field, value] : changed(before, snapshot(form))) {
        ADD_FAILURE() << field << " changed to \"" << value << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Registers, NotAValueReadTest, ::testing::ValuesIn(notAValueCases()),
                         ByName());

}  // namespace
}  // namespace vextan::test
