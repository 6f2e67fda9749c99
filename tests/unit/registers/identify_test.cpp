/*
 * Checks how the reply to ATHV becomes a modem family and series, and which fields of the form
 * change with it. A test queues a reply with answer, runs identifyModem and compares snapshots
 * taken before and after, so that a change in an unrelated field fails too. Known and unknown
 * replies are parameterized. The tests after them mostly identify several times on one core, where
 * the series, the field values and the list texts carry over from the earlier reply.
 */
#include <string>
#include <vector>

#include "by_register.h"
#include "fixture.h"
#include "pressed.h"

namespace vextan::test {
namespace {

using vextan::test::listOf;

// Joined with "|" as snapshot joins list items, so the strings can be compared with the
// "channel24List.items" entry. Series 3 adds B in front and 18 and 19 at the end, which makes 15
// items instead of 12.
const std::string kSeries12 = "C|D|E|F|10|11|12|13|14|15|16|17";
const std::string kSeries3 = "B|C|D|E|F|10|11|12|13|14|15|16|17|18|19";

/// A hardware-version reply and what identification makes of it: the family, the
/// series, and exactly the fields that change (by control name).
struct IdentifyCase {
    std::string reply;
    std::int32_t family;
    // 1 to 3 within family 24. The other families expect 0 here because each case starts from a
    // fresh core.
    std::uint8_t series;
    FieldState changes;
};

// googletest finds this overload by argument-dependent lookup and uses it to show a failing case
// by its reply.
void PrintTo(const IdentifyCase& c, std::ostream* os) { *os << '"' << c.reply << '"'; }

// The channel list appears twice because its items and its index both change: "C" moves from place
// 0 to place 1 when B is put in front of it.
FieldState series3(const std::string& reply) {
    // The shown text "C" stays; in the longer list it is the second item.
    return {{"modemModelLabel", "Corvane - Series 3"},
            {"hardware24Label", reply},
            {"channel24List", "1:C"},
            {"channel24List.items", kSeries3}};
}

std::vector<IdentifyCase> knownTypes() {
    std::vector<IdentifyCase> cases{
        {"18", 24, 1, {{"modemModelLabel", "Corvane - Series 1"}, {"hardware24Label", "18"}}},
        {"18FF", 24, 1, {{"modemModelLabel", "Corvane - Series 1"}, {"hardware24Label", "18FF"}}},
        {"2D", 24, 2, {{"modemModelLabel", "Corvane - Series 2"}, {"hardware24Label", "2D"}}},
        {"2E12", 24, 2, {{"modemModelLabel", "Corvane - Series 2"}, {"hardware24Label", "2E12"}}},
        {"1D", 868, 0, {{"modemModelLabel", "Bellith"}, {"hardware868Label", "1D"}}},
        {"1D0A", 868, 0, {{"modemModelLabel", "Bellith"}, {"hardware868Label", "1D0A"}}},
        {"23", 920, 0, {{"modemModelLabel", "Quenta"}, {"hardware920Label", "23"}}},
    };
    // Series 3 is recognized by the first four digits, the earlier types by the first two. Digits
    // after these do not affect the result but are kept in the hardware label, as "424B0001"
    // shows.
    for (const char* code : {"4244", "4245", "424B", "424C", "424E", "4143", "4153", "5242"}) {
        cases.push_back({code, 24, 3, series3(code)});
    }
    cases.push_back({"424B0001", 24, 3, series3("424B0001")});
    return cases;
}

class IdentifyTest : public RegisterFixture, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(IdentifyTest, ClassifiesTheHardwareVersion) {
    const IdentifyCase& c = GetParam();
    answer("ATHV\r", c.reply);
    const FieldState before = snapshot(form);

    EXPECT_TRUE(identifyModem(core).isCompleted());

    EXPECT_EQ(sent(), "ATHV\r");
    EXPECT_EQ(win.lines, (std::vector<std::string>{"Reading hardware version...", c.reply}));
    EXPECT_TRUE(win.messages.empty());
    EXPECT_EQ(core.modemFamily, c.family);
    EXPECT_EQ(core.modemSeries, c.series);
    // The maps must be equal, so a field that changed without being listed fails just as a listed
    // one that did not.
    EXPECT_EQ(changed(before, snapshot(form)), c.changes);
}

INSTANTIATE_TEST_SUITE_P(Registers, IdentifyTest, ::testing::ValuesIn(knownTypes()));

class UnknownTypeTest : public RegisterFixture,
                        public ::testing::WithParamInterface<std::string> {};

TEST_P(UnknownTypeTest, ShowsTheMessageAndLeavesNoFamily) {
    answer("ATHV\r", GetParam());
    const FieldState before = snapshot(form);

    // The exchange itself succeeded, so the outcome is completed; the unknown type is reported
    // through the message and a family of 0.
    EXPECT_TRUE(identifyModem(core).isCompleted());

    EXPECT_EQ(win.lines, (std::vector<std::string>{"Reading hardware version...", GetParam()}));
    EXPECT_EQ(win.messages, std::vector<std::string>{"Invalid radio modem type!"});
    EXPECT_EQ(core.modemFamily, 0);
    EXPECT_EQ(core.modemSeries, 0);
    EXPECT_TRUE(changed(before, snapshot(form)).empty());
}

// Near misses of the known codes: a wrong fourth digit, too few digits, lower case, a leading
// blank. The strings with a NUL need an explicit length, since construction from a C string would
// stop at the NUL. "1D\0" and "44" are separate literals because "\044" would be read as one octal
// escape.
INSTANTIATE_TEST_SUITE_P(Registers, UnknownTypeTest,
                         ::testing::Values("424D", "424DFF", "424", "2d", "2e", "1d", " 4244",
                                           " 18", "1", "4", "ERROR", "OK", "42 44",
                                           // Only a whole hex value identifies: not what
                                           // a NUL, a blank or the line's cap leaves of it.
                                           std::string("1D\0"
                                                       "44",
                                                       5),
                                           std::string("23\0", 3), "2301 x",
                                           "4244" + std::string(96, '0')));

TEST_F(RegisterFixture, UnknownReplyAfterAKnownOneLeavesNoFamilyAndKeepsTheFields) {
    answer("ATHV\r", "4244");
    ASSERT_TRUE(identifyModem(core).isCompleted());
    const FieldState known = snapshot(form);

    answer("ATHV\r", "424D");
    EXPECT_TRUE(identifyModem(core).isCompleted());

    EXPECT_EQ(core.modemFamily, 0);
    // An unknown reply clears the family but not the series, so the series says nothing while the
    // family is 0.
    EXPECT_EQ(core.modemSeries, 3);
    EXPECT_EQ(win.messages, std::vector<std::string>{"Invalid radio modem type!"});
    EXPECT_TRUE(changed(known, snapshot(form)).empty());
    EXPECT_EQ(form.label("modemModelLabel").text(), "Corvane - Series 3");
    EXPECT_TRUE(form.label("modemModelLabel").isVisible());
}

TEST_F(RegisterFixture, OtherFamilyAfterTwoFourKeepsTheTwoFourFields) {
    answer("ATHV\r", "4153");
    ASSERT_TRUE(identifyModem(core).isCompleted());
    const FieldState twoFour = snapshot(form);

    answer("ATHV\r", "1D");
    EXPECT_TRUE(identifyModem(core).isCompleted());

    EXPECT_EQ(core.modemFamily, 868);
    // Identifying an 868 modem does not set the series: the 3 is left from the "4153" before it.
    EXPECT_EQ(core.modemSeries, 3);
    EXPECT_EQ(changed(twoFour, snapshot(form)),
              (FieldState{{"modemModelLabel", "Bellith"}, {"hardware868Label", "1D"}}));
}

TEST_F(RegisterFixture, EverySeriesRebuildsTheListsAndKeepsTheShownTexts) {
    answer("ATHV\r", "18");
    ASSERT_TRUE(identifyModem(core).isCompleted());
    // "1A" is an item of neither channel list, so it shows that a typed text survives both
    // rebuilds, to 15 items and back to 12.
    listOf(form, 24, "ATCH").setText("1A");
    listOf(form, 24, "ATPL").setIndex(3);

    answer("ATHV\r", "5242");
    ASSERT_TRUE(identifyModem(core).isCompleted());
    EXPECT_EQ(listOf(form, 24, "ATCH").items().size(), 15u);
    EXPECT_EQ(listOf(form, 24, "ATCH").text(), "1A");
    // The power list keeps showing, and writing, the level it showed.
    EXPECT_EQ(listOf(form, 24, "ATPL").text(), "HIGH");
    EXPECT_EQ(listOf(form, 24, "ATPL").index(), 3);

    // A rebuild does not append: a list that was altered comes back whole.
    listOf(form, 24, "ATPL").addItem("EXTRA");
    answer("ATHV\r", "2D");
    ASSERT_TRUE(identifyModem(core).isCompleted());
    EXPECT_EQ(core.modemSeries, 2);
    EXPECT_EQ(listOf(form, 24, "ATCH").items(),
              (std::vector<std::string>{"C", "D", "E", "F", "10", "11", "12", "13", "14", "15",
                                        "16", "17"}));
    EXPECT_EQ(listOf(form, 24, "ATPL").items(),
              (std::vector<std::string>{"LOWEST", "LOW", "MEDIUM", "HIGH", "HIGHEST"}));
    EXPECT_EQ(listOf(form, 24, "ATCH").text(), "1A");
}

TEST_F(RegisterFixture, NoReplyChangesNothing) {
    // A family other than 0, so that a reset without a reply would be noticed.
    core.modemFamily = 920;
    const FieldState before = snapshot(form);

    // No answer is queued. Unlike an unknown type, silence gives an outcome that is not completed,
    // and identifyModem itself shows no message for it.
    EXPECT_FALSE(identifyModem(core).isCompleted());

    EXPECT_EQ(win.lines, std::vector<std::string>{"Reading hardware version..."});
    EXPECT_TRUE(win.messages.empty());
    EXPECT_EQ(core.modemFamily, 920);
    EXPECT_TRUE(changed(before, snapshot(form)).empty());
    EXPECT_EQ(form.label("modemModelLabel").text(), "MODEM");
    EXPECT_FALSE(form.label("modemModelLabel").isVisible());
}

}  // namespace
}  // namespace vextan::test
