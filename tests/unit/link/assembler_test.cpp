/*
 * Feeds raw bytes to the simulated port and checks how the channel builds a reply line from them.
 * A command goes out first, each delivery then raises a receive event, and the first line
 * completed by a carriage return stands until the next command clears it. The table covers single
 * lines; the tests after it cover what passes from one command, or one event, to the next.
 */
#include <string>
#include <vector>

#include "core_fixture.h"

namespace vextan::test {
namespace {

struct AssemblerCase {
    const char* name;
    std::vector<std::string> deliveries;  // one receive event each
    bool ready;
    std::string line;
};

// The letters cycle, so a line cut at the wrong end or length shows up: chars(100) ends in 'v',
// since 99 % 26 is 21.
std::string chars(std::size_t count, char first = 'a') {
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s.push_back(static_cast<char>(first + static_cast<char>(i % 26)));
    return s;
}

const std::string k150 = chars(150);

void PrintTo(const AssemblerCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AssemblerTest : public ChannelFixture, public ::testing::WithParamInterface<AssemblerCase> {};

TEST_P(AssemblerTest, AssemblesOneReplyLine) {
    connect();
    // The command has to come first, because sending clears the line and would throw away bytes
    // delivered earlier.
    channel.sendCommand("ATHV\r");
    for (const std::string& d : GetParam().deliveries) {
        pump.port.deliver(bytes(d));
    }
    EXPECT_EQ(channel.replyReady(), GetParam().ready);
    if (GetParam().ready) {
        EXPECT_EQ(channel.replyLine(), GetParam().line);
    }
}

// In OverlongLineEndsAtItsCr the 150 characters complete nothing, the lone CR ends the line at its
// first 100, and the later "OK" is ignored because a line already stands. Texts holding a NUL pass
// their length, as the literal would otherwise end there.
INSTANTIATE_TEST_SUITE_P(
    Lines, AssemblerTest,
    ::testing::Values(
        AssemblerCase{"CrLf", {"OK\r\n"}, true, "OK"},
        AssemblerCase{"LeadingControlBytes", {std::string("\r\nOK\r\n")}, true, "OK"},
        // A modem ends lines with CR (and LF); any other control byte before a line
        // belongs to it, so that the line is no clean reply.
        AssemblerCase{
            "LeadingNulAndTabKept", {std::string("\0\tOK\r", 5)}, true, std::string("\0\tOK", 4)},
        AssemblerCase{"LeadingEscapeKept",
                      {"\x1b"
                       "12\r"},
                      true,
                      "\x1b"
                      "12"},
        AssemblerCase{"LeadingBlankStartsLine", {" OK\r"}, true, " OK"},
        AssemblerCase{"SplitDeliveries", {"4", "24", "B\r"}, true, "424B"},
        AssemblerCase{"ByteByByte", {"O", "K", "\r"}, true, "OK"},
        AssemblerCase{"NoCrNoLine", {"OK"}, false, ""},
        AssemblerCase{"OnlyCr", {"\r\r\r"}, false, ""},
        AssemblerCase{"Chars99", {chars(99) + "\r"}, true, chars(99)},
        // A line over the cap of 99 keeps its first 100 characters, so
        // that it stays longer than any value; the rest is dropped.
        AssemblerCase{"Chars100Kept", {chars(100) + "\r"}, true, chars(100)},
        AssemblerCase{"Chars150KeepsFirst100", {k150 + "\r"}, true, chars(100)},
        AssemblerCase{"OverlongLineEndsAtItsCr", {k150, "\r", "OK\r"}, true, chars(100)},
        AssemblerCase{"TwoLinesKeepsFirst", {"A\rB\r"}, true, "A"},
        AssemblerCase{"NulInsideKept", {std::string("O\0K\r", 4)}, true, std::string("O\0K", 3)},
        AssemblerCase{"TabInsideKept", {"a\tb\r"}, true, "a\tb"},
        AssemblerCase{"HighBytesKept",
                      {"25\xB0"
                       "C\r"},
                      true,
                      "25\xB0"
                      "C"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Eight characters are followed by two; a buffer that was not emptied could yield "1DCDEFGH".
TEST_F(ChannelFixture, LongerEarlierLineDoesNotLeakIntoShorterOne) {
    connect();
    channel.sendCommand("ATVR\r");
    pump.port.deliver(bytes("ABCDEFGH\r"));
    channel.sendCommand("ATHV\r");
    pump.port.deliver(bytes("1D\r"));
    EXPECT_EQ(channel.replyLine(), "1D");
}

TEST_F(ChannelFixture, SendCommandDiscardsWhatWaitsAndResetsTheLine) {
    connect();
    channel.sendCommand("ATVR\r");
    pump.port.deliver(bytes("OLD\r"));
    ASSERT_TRUE(channel.replyReady());
    channel.sendCommand("ATHV\r");
    EXPECT_FALSE(channel.replyReady());
    EXPECT_EQ(channel.rxLineLength(), 0u);
    EXPECT_FALSE(channel.rxLineStarted());
}

TEST_F(ChannelFixture, ReceiveEventReadsAtMostTenThousandBytes) {
    connect();
    channel.sendCommand("ATHV\r");
    // 10000 blanks then "X\r": the first event sees only the blanks.
    std::vector<std::uint8_t> big(10000, ' ');
    big.push_back('X');
    big.push_back('\r');
    pump.port.deliver(big);  // announces 10002 waiting, the handler takes 10000
    EXPECT_FALSE(channel.replyReady());
    // "X\r" still waits in the port, so a second event is raised by hand for those two bytes. The
    // blanks belong to the line, which is far over its cap by now, yet the CR still completes it.
    channel.onBytesReceived(2);
    EXPECT_TRUE(channel.replyReady());
}

}  // namespace
}  // namespace vextan::test
