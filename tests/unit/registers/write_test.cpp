/*
 * Runs register writes against panels with known contents and checks the bytes sent, the lines in
 * the communication window, the message boxes and the result. The table-driven tests put the
 * case's family in core.modemFamily and call its operation; the remaining tests call
 * writeRegister() with a register name. Replies are set up with answer() before the call, because
 * the results are checked as soon as it returns; a command without one meets a silent modem. A
 * case's expected bytes depend on the values in distinctPanels, so changing a value there also
 * means changing the tables.
 */
#include <string>
#include <vector>

#include "by_register.h"
#include "fixture.h"
#include "pressed.h"

namespace vextan::test {
namespace {

using vextan::test::hexOf;
using vextan::test::listOf;

// Both keys have 32 digits and differ at every position, so a key read from the other family's
// panel cannot pass.
const std::string kKey24 = "0123456789ABCDEF0123456789ABCDEF";
const std::string kKey868 = "FEDCBA9876543210FEDCBA9876543210";

/// Every panel holds other values, so a write that takes another family's field
/// sends a value that the table does not expect.
void distinctPanels(PlainPanels& f) {
    // Set by text because the channel write sends the item's text: "D" gives ATCHD, and index 4
    // gives ATCH10. The power, data rate, parity and encryption lists send their index instead.
    f.list("channel24List").setText("D");
    f.list("power24List").setIndex(1);
    f.list("dataRate24List").setIndex(4);
    f.list("parity24List").setIndex(2);
    f.list("flow24List").setIndex(4);
    f.list("encryption24List").setIndex(1);
    f.hex("networkId24Edit").setText("0x3332");
    // Fewer than eight digits on purpose: the write fills the rest with blanks, so this one digit
    // goes out as ATDH0 and seven blanks.
    f.hex("destHigh24Edit").setText("0x0");
    f.hex("destLow24Edit").setText("0xFFFF");
    f.hex("sourceAddress24Edit").setText("0x1234");
    f.hex("key24Edit").setText("0x" + kKey24);

    f.list("power868List").setIndex(2);
    f.list("dataRate868List").setIndex(5);
    f.list("parity868List").setIndex(1);
    f.list("flow868List").setIndex(3);
    f.list("encryption868List").setIndex(0);
    f.hex("networkId868Edit").setText("0x7FFF");
    f.hex("destHigh868Edit").setText("0x13A200");
    // Eight digits fill the register's width, so this address goes out without blanks.
    f.hex("destLow868Edit").setText("0x40A1B2C3");
    f.hex("key868Edit").setText("0x" + kKey868);

    f.list("hoppingChannelList").setText("3");
    f.list("power920List").setIndex(3);
    f.list("dataRate920List").setIndex(6);
    f.list("parity920List").setIndex(4);
    f.list("flow920List").setIndex(3);
    // The leading zeros must survive: the failure table expects ATID0010, not ATID10.
    f.hex("networkId920Edit").setText("0x0010");
    f.hex("address920Edit").setText("0xABCD");
}

// Must differ from -1, which is a real flow case: a list without a selection.
constexpr int kNoFlow = -2;

/// One write: the bytes it must send, each command answered "OK".
struct WriteCase {
    std::string name;
    // Also compared with WriteFlowControlCsRt in the test to find the list that flowIndex belongs
    // to.
    Operation op;
    std::int32_t family;
    std::string progress;
    // In sending order. A flow-control write has two commands, each ending in its own carriage
    // return.
    std::vector<std::string> commands;
    // Runs after distinctPanels, so it only has to change the field its case is about. It is a
    // plain function pointer, so the lambdas cannot capture anything.
    void (*setup)(PlainPanels&) = nullptr;
    /// What the communication window shows for each command, when not the command.
    std::vector<std::string> logged = {};
    /// For a flow-control write: the item selected first (-1 none); kNoFlow otherwise.
    int flowIndex = kNoFlow;
};

// googletest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// Lists the single-command writes by hand, then adds the flow-control writes from two tables of
// pairs. A row without a setup expects what distinctPanels left: Power868 expects ATPL2 because
// power868List stands at index 2.
std::vector<WriteCase> allWrites() {
    // The odd inputs pin down what goes out unchanged. A list without a selection sends -1, and
    // DataRateNoSelection gets there by setting the text "300". A blank network ID sends four
    // blanks. The key "0x12" sends 12 and 30 blanks, yet the window shows 32 asterisks, as for a
    // full key. ChannelIgnoresFamily sends the 24 panel's channel although the family is 868.
    std::vector<WriteCase> cases{
        {"Channel", WriteChannel, 24, "Writing channel number...", {"ATCHD\r"}},
        {"ChannelTyped",
         WriteChannel,
         24,
         "Writing channel number...",
         {"ATCH1A\r"},
         +[](PlainPanels& f) { f.list("channel24List").setText("1A"); }},
        {"ChannelTwoDigits",
         WriteChannel,
         24,
         "Writing channel number...",
         {"ATCH10\r"},
         +[](PlainPanels& f) { f.list("channel24List").setIndex(4); }},
        {"ChannelWindows1252Bytes",
         WriteChannel,
         24,
         "Writing channel number...",
         {"ATCHC\xE9\xB0\r"},
         +[](PlainPanels& f) { f.list("channel24List").setText("C\xE9\xB0"); }},
        {"ChannelIgnoresFamily", WriteChannel, 868, "Writing channel number...", {"ATCHD\r"}},
        {"HoppingChannel",
         WriteHoppingChannel,
         920,
         "Writing hopping channel number...",
         {"ATHP3\r"}},
        {"Power24", WritePowerLevel, 24, "Writing power level...", {"ATPL1\r"}},
        {"Power868", WritePowerLevel, 868, "Writing power level...", {"ATPL2\r"}},
        {"Power920", WritePowerLevel, 920, "Writing power level...", {"ATPL3\r"}},
        {"PowerHighest",
         WritePowerLevel,
         24,
         "Writing power level...",
         {"ATPL4\r"},
         +[](PlainPanels& f) { f.list("power24List").setIndex(4); }},
        {"PowerNoSelection",
         WritePowerLevel,
         868,
         "Writing power level...",
         {"ATPL-1\r"},
         +[](PlainPanels& f) { f.list("power868List").setIndex(-1); }},
        {"DataRate24", WriteDataRate, 24, "Writing interface data rate...", {"ATBD4\r"}},
        {"DataRate868", WriteDataRate, 868, "Writing interface data rate...", {"ATBD5\r"}},
        {"DataRate920", WriteDataRate, 920, "Writing interface data rate...", {"ATBD6\r"}},
        {"DataRateNoSelection",
         WriteDataRate,
         24,
         "Writing interface data rate...",
         {"ATBD-1\r"},
         +[](PlainPanels& f) { f.list("dataRate24List").setText("300"); }},
        {"Parity24", WriteParity, 24, "Writing parity...", {"ATNB2\r"}},
        {"Parity868", WriteParity, 868, "Writing parity...", {"ATNB1\r"}},
        {"Parity920", WriteParity, 920, "Writing parity...", {"ATNB4\r"}},
        {"NetworkId24", WriteNetworkId, 24, "Writing network ID...", {"ATID3332\r"}},
        {"NetworkId868", WriteNetworkId, 868, "Writing network ID...", {"ATID7FFF\r"}},
        {"NetworkId920RangeNotEnforced",
         WriteNetworkId,
         920,
         "Writing network ID...",
         {"ATID0001\r"},
         +[](PlainPanels& f) { f.hex("networkId920Edit").setText("0x0001"); }},
        {"NetworkIdBlank",
         WriteNetworkId,
         24,
         "Writing network ID...",
         {"ATID    \r"},
         +[](PlainPanels& f) { f.hex("networkId24Edit").setText("0x"); }},
        {"DestinationHigh24",
         WriteDestinationHigh,
         24,
         "Writing destination address high...",
         {"ATDH0       \r"}},
        {"DestinationHigh868",
         WriteDestinationHigh,
         868,
         "Writing destination address high...",
         {"ATDH13A200  \r"}},
        {"DestinationLow24",
         WriteDestinationLow,
         24,
         "Writing destination address low...",
         {"ATDLFFFF    \r"}},
        {"DestinationLow868",
         WriteDestinationLow,
         868,
         "Writing destination address low...",
         {"ATDL40A1B2C3\r"}},
        {"SourceAddress", WriteSourceAddress, 24, "Writing source address...", {"ATMY1234\r"}},
        {"DestinationAddress",
         WriteDestinationAddress,
         920,
         "Writing destination address...",
         {"ATDTABCD\r"}},
        {"Encryption24", WriteEncryption, 24, "Writing AES encryption...", {"ATEE1\r"}},
        {"Encryption868", WriteEncryption, 868, "Writing AES encryption...", {"ATEE0\r"}},
        {"EncryptionNoSelection",
         WriteEncryption,
         24,
         "Writing AES encryption...",
         {"ATEE-1\r"},
         +[](PlainPanels& f) { f.list("encryption24List").setIndex(-1); }},
        {"Key24",
         WriteEncryptionKey,
         24,
         "Writing AES encryption key...",
         {"ATKY" + kKey24 + "\r"},
         nullptr,
         {"ATKY" + std::string(32, '*') + "\r"}},
        {"Key868",
         WriteEncryptionKey,
         868,
         "Writing AES encryption key...",
         {"ATKY" + kKey868 + "\r"},
         nullptr,
         {"ATKY" + std::string(32, '*') + "\r"}},
        {"KeyPartlyFilled",
         WriteEncryptionKey,
         24,
         "Writing AES encryption key...",
         {"ATKY12" + std::string(30, ' ') + "\r"},
         +[](PlainPanels& f) { f.hex("key24Edit").setText("0x12"); },
         {"ATKY" + std::string(32, '*') + "\r"}},
        {"RssiTimer", WriteRssiTimer, 920, "Writing RSSI Timer...", {"ATRP28\r"}},
    };
    // Each flow-control item by its pair; no selection falls back to the first pair.
    const std::vector<std::pair<int, std::string>> d6d7{{0, "00"}, {1, "10"}, {2, "01"}, {3, "11"},
                                                        {4, "07"}, {5, "04"}, {-1, "00"}};
    // The first character of a pair goes to ATD6 and the second to ATD7: index 4 has "07", so
    // ATD60 and then ATD77 are expected.
    for (const auto& [index, pair] : d6d7) {
        // Both families share the same pairs, so the seven entries become 14 cases.
        for (std::int32_t family : {24, 868}) {
            // The name says "None" for -1 because googletest allows no minus sign in a parameter
            // name. The nullptr and the empty list only fill the places before flowIndex.
            cases.push_back(
                {"D6D7_" + std::to_string(family) + "_index" +
                     (index < 0 ? "None" : std::to_string(index)),
                 WriteFlowControlD6D7,
                 family,
                 "Writing flow control...",
                 {std::string("ATD6") + pair[0] + "\r", std::string("ATD7") + pair[1] + "\r"},
                 nullptr,
                 {},
                 index});
        }
    }
    // Read like the pairs above, with ATCS first and ATRT second: index 2 has "30", which gives
    // ATCS3 and ATRT0.
    const std::vector<std::pair<int, std::string>> csrt{
        {0, "00"}, {1, "02"}, {2, "30"}, {3, "40"}, {-1, "00"}};
    for (const auto& [index, pair] : csrt) {
        cases.push_back(
            {"CsRt_index" + (index < 0 ? std::string("None") : std::to_string(index)),
             WriteFlowControlCsRt,
             920,
             "Writing flow control...",
             {std::string("ATCS") + pair[0] + "\r", std::string("ATRT") + pair[1] + "\r"},
             nullptr,
             {},
             index});
    }
    return cases;
}

// Adds WithParamInterface rather than deriving from TestWithParam, because RegisterFixture is
// already a googletest fixture and a second Test base would be ambiguous.
class WriteTest : public RegisterFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, SendsTheFieldOfTheFamilyAndLogsEachCommand) {
    const WriteCase& c = GetParam();
    core.modemFamily = c.family;
    distinctPanels(form);
    // Has to follow distinctPanels, which would otherwise overwrite the case's own value.
    if (c.setup) c.setup(form);
    // Compared with kNoFlow and not with zero, so that -1 still reaches setIndex and clears the
    // selection.
    if (c.flowIndex != kNoFlow) {
        // Bound by reference so that setIndex changes the form's own list. The operation decides
        // for ATCSRT, the family for ATD6D7.
        PlainList& list = c.op == WriteFlowControlCsRt ? listOf(form, 920, "ATCSRT")
                          : c.family == 24             ? listOf(form, 24, "ATD6D7")
                                                       : listOf(form, 868, "ATD6D7");
        list.setIndex(c.flowIndex);
    }
    // Builds the whole expected log: the progress line, then each command followed by its reply.
    // For index 4 in family 24 that is "Writing flow control...", ATD60, OK, ATD77, OK.
    std::vector<std::string> lines{c.progress};
    for (std::size_t i = 0; i < c.commands.size(); ++i) {
        answer(c.commands[i], "OK");
        // A case that fills logged needs one entry for each command, since both are read with the
        // same index. Only the shown text differs; the bytes sent are still compared with
        // commands.
        lines.push_back(c.logged.empty() ? c.commands[i] : c.logged[i]);
        lines.push_back("OK");
    }
    // Taken after every change the test itself makes, so that a difference found later comes from
    // the write.
    const FieldState before = snapshot(form);

    EXPECT_TRUE(c.op(core));

    std::string expected;
    // Joined without separators, so the comparison also catches a wrong order, a missing carriage
    // return or an extra command.
    for (const std::string& command : c.commands) expected += command;
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(win.lines, lines);
    EXPECT_TRUE(win.messages.empty());
    EXPECT_TRUE(changed(before, snapshot(form)).empty()) << "a write changed a field";
}

INSTANTIATE_TEST_SUITE_P(Registers, WriteTest, ::testing::ValuesIn(allWrites()), ByName());

/// Each write with the modem silent, and answered "ERROR": a hex-field write shows
/// its message box once for the silence and none for the error; the others never.
struct FailCase {
    std::string name;
    Operation op;
    std::int32_t family;
    // The only command that may go out, even for a pair.
    std::string firstCommand;
    // Empty when silence must not raise a message box.
    std::string noReplyMessage;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

// The commands follow from distinctPanels: flow24List at index 4 has the pair "07", so the first
// command is ATD60, and flow920List at index 3 has "40", so it is ATCS4. kKey868 is defined above
// and therefore initialised before this table uses it.
const std::vector<FailCase> kFailures{
    {"Channel", WriteChannel, 24, "ATCHD\r", ""},
    {"HoppingChannel", WriteHoppingChannel, 920, "ATHP3\r", ""},
    {"Power", WritePowerLevel, 868, "ATPL2\r", ""},
    {"DataRate", WriteDataRate, 24, "ATBD4\r", ""},
    {"Parity", WriteParity, 920, "ATNB4\r", ""},
    {"FlowD6D7", WriteFlowControlD6D7, 24, "ATD60\r", ""},
    {"FlowCsRt", WriteFlowControlCsRt, 920, "ATCS4\r", ""},
    {"NetworkId", WriteNetworkId, 920, "ATID0010\r", "Error writing network ID!"},
    {"DestinationHigh", WriteDestinationHigh, 868, "ATDH13A200  \r",
     "Error writing destination address high!"},
    {"DestinationLow", WriteDestinationLow, 24, "ATDLFFFF    \r",
     "Error writing destination address low!"},
    {"SourceAddress", WriteSourceAddress, 24, "ATMY1234\r", "Error writing source address!"},
    {"DestinationAddress", WriteDestinationAddress, 920, "ATDTABCD\r",
     "Error destination address!"},
    {"Encryption", WriteEncryption, 24, "ATEE1\r", ""},
    {"Key", WriteEncryptionKey, 868, "ATKY" + kKey868 + "\r", "Error writing AES encryption key!"},
    {"RssiTimer", WriteRssiTimer, 920, "ATRP28\r", ""},
};

class WriteFailureTest : public RegisterFixture, public ::testing::WithParamInterface<FailCase> {
protected:
    // Runs after the fixture is constructed, so both tests below start from the same filled panels
    // and only differ in the reply.
    void SetUp() override {
        core.modemFamily = GetParam().family;
        distinctPanels(form);
    }
};

// No answer() is given, which is what makes the modem silent.
TEST_P(WriteFailureTest, NoReplyReportsZeroWithItsMessageBoxOnly) {
    const FailCase& c = GetParam();
    EXPECT_FALSE(c.op(core));
    EXPECT_EQ(sent(), c.firstCommand) << "a pair went on after a missing reply";
    // The progress line and the command; silence adds no line of its own.
    ASSERT_EQ(win.lines.size(), 2u);
    EXPECT_EQ(win.messages, c.noReplyMessage.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.noReplyMessage});
}

TEST_P(WriteFailureTest, ErrorReplyReportsZeroWithoutMessageBox) {
    const FailCase& c = GetParam();
    answer(c.firstCommand, "ERROR");
    EXPECT_FALSE(c.op(core));
    // The refusal must have been consumed, or a later command could take it for its own reply.
    EXPECT_FALSE(core.channel.replyReady());
    EXPECT_EQ(sent(), c.firstCommand) << "a pair went on after a refused first command";
    // Asserted, because back() on an empty vector is undefined. The three lines are the progress,
    // the command and the reply.
    ASSERT_EQ(win.lines.size(), 3u);
    EXPECT_EQ(win.lines.back(), "ERROR");
    EXPECT_TRUE(win.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Registers, WriteFailureTest, ::testing::ValuesIn(kFailures), ByName());

class NotOkTest : public RegisterFixture, public ::testing::WithParamInterface<std::string> {};

// The replies come close to "OK" but differ in case, in a blank or by an extra character, so a
// comparison that trims, ignores case or looks at the start only would fail here.
TEST_P(NotOkTest, OnlyExactlyOkCounts) {
    core.modemFamily = 24;
    listOf(form, 24, "ATPL").setIndex(4);
    answer("ATPL4\r", GetParam());
    EXPECT_FALSE(writeRegister(core, "ATPL").isCompleted());
    // The window shows the refused reply as it came, blanks included.
    EXPECT_EQ(win.lines.back(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Registers, NotOkTest,
                         ::testing::Values("ok", "OK ", " OK", "OK1", "Ok", "ERROR"));

TEST_F(RegisterFixture, PairWriteWithSecondRefusedReportsZero) {
    core.modemFamily = 24;
    listOf(form, 24, "ATD6D7").setIndex(4);
    answer("ATD60\r", "OK");
    answer("ATD77\r", "ERROR");
    EXPECT_FALSE(writeRegister(core, "ATD6D7").isCompleted());
    // The accepted ATD60 is not taken back: nothing follows the refused second command.
    EXPECT_EQ(sent(), "ATD60\rATD77\r");
    EXPECT_EQ(win.lines, (std::vector<std::string>{"Writing flow control...", "ATD60\r", "OK",
                                                   "ATD77\r", "ERROR"}));
    EXPECT_TRUE(win.messages.empty());
}

TEST_F(RegisterFixture, PairWriteWithSecondUnansweredReportsZero) {
    // Index 1 has the pair "02", so ATCS0 is answered and ATRT2 meets silence, which raises no
    // message box for a flow-control write.
    listOf(form, 920, "ATCSRT").setIndex(1);
    answer("ATCS0\r", "OK");
    EXPECT_FALSE(writeRegister(core, "ATCSRT").isCompleted());
    EXPECT_EQ(sent(), "ATCS0\rATRT2\r");
    EXPECT_TRUE(win.messages.empty());
}

/// A family without the register's field sends nothing and reports 0.
struct NoFieldCase {
    std::string name;
    Operation op;
    // 0 stands for no family; it is used for registers that all three panels have, such as power.
    std::int32_t family;
};

void PrintTo(const NoFieldCase& c, std::ostream* os) { *os << c.name; }

class NoFieldWriteTest : public RegisterFixture,
                         public ::testing::WithParamInterface<NoFieldCase> {};

TEST_P(NoFieldWriteTest, SendsNothing) {
    core.modemFamily = GetParam().family;
    EXPECT_FALSE(GetParam().op(core));
    EXPECT_EQ(sent(), "");
    // Not even the progress line may appear, so the missing field has to be noticed before
    // anything is logged.
    EXPECT_TRUE(win.lines.empty());
    EXPECT_TRUE(win.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Registers, NoFieldWriteTest,
    ::testing::Values(NoFieldCase{"SourceAddress868", WriteSourceAddress, 868},
                      NoFieldCase{"DestinationAddress24", WriteDestinationAddress, 24},
                      NoFieldCase{"DestinationHigh920", WriteDestinationHigh, 920},
                      NoFieldCase{"Key920", WriteEncryptionKey, 920},
                      NoFieldCase{"Encryption920", WriteEncryption, 920},
                      NoFieldCase{"FlowD6D7920", WriteFlowControlD6D7, 920},
                      NoFieldCase{"PowerNoFamily", WritePowerLevel, 0},
                      NoFieldCase{"NetworkIdNoFamily", WriteNetworkId, 0}),
    ByName());

/// The key goes to the modem only: whatever the modem answers, no line and no
/// message shows any part of it.
class KeyTest : public RegisterFixture, public ::testing::WithParamInterface<const char*> {};

// The result of the write is dropped because it depends on the reply; only what was sent and shown
// matters here.
TEST_P(KeyTest, KeyNeverReachesTheCommunicationWindow) {
    core.modemFamily = 24;
    hexOf(form, 24, "ATKY").setText("0x" + kKey24);
    // The empty parameter means that no reply is set up, so the silent case runs through the same
    // checks.
    if (*GetParam() != '\0') answer("ATKY" + kKey24 + "\r", GetParam());
    (void)writeRegister(core, "ATKY");
    EXPECT_EQ(sent(), "ATKY" + kKey24 + "\r");
    for (const auto* texts : {&win.lines, &win.messages, &win.errors}) {
        for (const std::string& text : *texts) {
            // Looks for each run of four digits, 29 in a key of 32, so that a partly shown key is
            // found too. Adding to i avoids subtracting from an unsigned size.
            for (std::size_t i = 0; i + 4 <= kKey24.size(); ++i) {
                EXPECT_EQ(text.find(kKey24.substr(i, 4)), std::string::npos) << text;
            }
        }
    }
    EXPECT_EQ(win.lines.at(1), "ATKY" + std::string(32, '*') + "\r");
}

INSTANTIATE_TEST_SUITE_P(Registers, KeyTest, ::testing::Values("OK", "ERROR", ""));

// A key field that is empty, or blanks only, asks for no change: nothing is sent, the
// window says the key was left as it was, and the write counts as done.
TEST_F(RegisterFixture, EmptyKeyFieldSendsNoKey) {
    // Unlike a blank network ID, which is sent as four blanks, a blank key must not reach the
    // modem.
    for (const char* text : {"", "0x", "0x    "}) {
        for (const auto& [family, field] : {std::pair{24, "key24Edit"}, {868, "key868Edit"}}) {
            // All six rounds share one fixture, so lines and bytes left from one round would spoil
            // the comparisons of the next.
            win.lines.clear();
            pump.port.clearSent();
            core.modemFamily = family;
            form.hex(field).setText(text);
            EXPECT_TRUE(writeRegister(core, "ATKY").isCompleted()) << text;
            EXPECT_EQ(sent(), "") << text;
            EXPECT_EQ(win.lines, std::vector<std::string>{
                                     "AES encryption key left as it was: the field is empty."});
        }
    }
}

}  // namespace
}  // namespace vextan::test
