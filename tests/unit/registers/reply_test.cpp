/*
 * Checks how a reply line is sorted into Ok, Error, Value or Malformed, and how number text is
 * parsed and written. A table of cases drives one parameterised test: family and key pick a
 * register's row through findRow, and classifyReply judges the line by that row. Plain tests cover
 * replies without a row, the text shown for a reply, and the number helpers. The tests share no
 * changing state, so their order does not matter.
 */
#include "registers/reply.h"

#include <gtest/gtest.h>

#include <string>

#include "link/numbers.h"
#include "registers/tables.h"

namespace vextan::test {
namespace {

struct ReplyCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    std::int32_t family;
    const char* key;
    // A std::string and not a C string, because some lines hold a NUL that must reach the
    // classifier.
    std::string line;
    ReplyKind kind;
};

// GoogleTest finds this by argument lookup; without it a failure would print the case as raw
// bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

using R = ReplyKind;

// Joins two texts around one NUL: withNul("12", "34") is five characters long, where a C string
// with the same bytes would end after "12".
std::string withNul(const char* before, const char* after) {
    return std::string(before) + '\0' + after;
}

// Limits are tried from both sides. "01234" is refused for its five digits although 0x1234 would
// fit in four. 18446744073709551616 is 2^64, which would wrap to 0, a valid item, if overflow went
// unnoticed. The control-character literals are split because "\x0112" would read as one long
// escape.
const ReplyCase kCases[] = {
    // Status replies, to any register.
    {"Ok", 24, "ATID", "OK", R::Ok},
    {"Error", 24, "ATPL", "ERROR", R::Error},
    {"ErrorToALabel", 868, "ATDC", "ERROR", R::Error},
    {"OkLowerCase", 24, "ATID", "ok", R::Malformed},
    {"ErrorWithBlank", 24, "ATID", "ERROR ", R::Malformed},
    // Hex fields: hex digits of either case, no more than the positions.
    {"HexFull", 24, "ATID", "7fFF", R::Value},
    {"HexShort", 24, "ATID", "1", R::Value},
    {"HexOneTooMany", 24, "ATID", "01234", R::Malformed},
    {"Hex8", 868, "ATDH", "FFFFFFFF", R::Value},
    {"Hex9", 868, "ATDH", "100000000", R::Malformed},
    {"HexPrefix", 24, "ATID", "0x12", R::Malformed},
    {"HexBlank", 24, "ATID", " 12", R::Malformed},
    {"HexNulFirst", 24, "ATID", withNul("", "12"), R::Malformed},
    {"HexControlFirst", 24, "ATID",
     "\x01"
     "12",
     R::Malformed},
    {"HexEscapeFirst", 868, "ATID",
     "\x1b"
     "12",
     R::Malformed},
    {"OkAfterNul", 24, "ATID", withNul("", "OK"), R::Malformed},
    {"HexNulInside", 24, "ATID", withNul("12", "34"), R::Malformed},
    {"HexNulLast", 24, "ATID", withNul("12", ""), R::Malformed},
    {"HexOverTheCap", 24, "ATID", std::string(100, '0'), R::Malformed},
    // Lists by item number: decimal digits naming an item.
    {"IndexFirst", 24, "ATPL", "0", R::Value},
    {"IndexLast", 24, "ATPL", "4", R::Value},
    {"IndexLeadingZero", 24, "ATPL", "04", R::Value},
    {"IndexOutsideList", 24, "ATPL", "5", R::Malformed},
    {"Index920HasNo115200", 920, "ATBD", "7", R::Malformed},
    {"Index868Has115200", 868, "ATBD", "7", R::Value},
    {"IndexBeyond64Bits", 24, "ATPL", "18446744073709551616", R::Malformed},
    {"IndexHexLetter", 24, "ATPL", "A", R::Malformed},
    {"IndexSign", 24, "ATPL", "+1", R::Malformed},
    {"IndexNul", 24, "ATPL", withNul("2", "3"), R::Malformed},
    // Lists by text: the items' digits, no longer than the longest item.
    {"ChannelHex", 24, "ATCH", "1A", R::Value},
    {"ChannelThreeDigits", 24, "ATCH", "00C", R::Malformed},
    {"HoppingDecimal", 920, "ATHP", "6", R::Value},
    {"HoppingHexLetter", 920, "ATHP", "A", R::Malformed},
    {"HoppingTwoDigits", 920, "ATHP", "12", R::Malformed},
    // Register pairs: one byte each.
    {"Pair255", 24, "ATD6D7", "255", R::Value},
    {"Pair256", 24, "ATD6D7", "256", R::Malformed},
    {"PairNegative", 920, "ATCSRT", "-1", R::Malformed},
    // Labels: hex digits up to the cap.
    {"LabelHex", 24, "ATVR", "10CD", R::Value},
    {"LabelDotted", 24, "ATVR", "1.2.3", R::Malformed},
    // A label shown as a figure reads "0x" before its hex digits; others do not.
    {"TemperaturePrefix", 868, "ATTP", "0x1a", R::Value},
    {"TemperaturePrefixUpper", 868, "ATTP", "0X1A", R::Value},
    {"TemperaturePrefixAlone", 868, "ATTP", "0x", R::Malformed},
    {"TemperaturePrefixTwice", 868, "ATTP", "0x0x1a", R::Malformed},
    {"DutyCyclePrefix", 868, "ATDC", "0x64", R::Value},
    {"FirmwarePrefix", 24, "ATVR", "0x10", R::Malformed},
    {"LabelAtTheCap", 24, "ATVR", std::string(99, 'F'), R::Value},
    {"LabelOverTheCap", 24, "ATVR", std::string(100, 'F'), R::Malformed},
    {"HardwareNulInside", 868, "ATHV", withNul("1D", "44"), R::Malformed},
    {"HardwareHex", 868, "ATHV", "1D44", R::Value},
    // Never read: no value.
    {"KeyNeverRead", 24, "ATKY", "00", R::Malformed},
    {"Empty", 24, "ATID", "", R::Malformed},
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, Classifies) {
    const ReplyCase& c = GetParam();
    const FieldRow* row = findRow(c.family, c.key);
    // ASSERT, not EXPECT, because the next line dereferences the row.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(classifyReply(*row, c.line), c.kind);
}

// Without the name generator the cases would be numbered, and adding one in the middle would
// rename those after it.
INSTANTIATE_TEST_SUITE_P(Registers, ReplyTest, ::testing::ValuesIn(kCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(ReplyTest, StatusRepliesOfCommandsWithoutValue) {
    EXPECT_EQ(classifyReply("OK"), ReplyKind::Ok);
    EXPECT_EQ(classifyReply("ERROR"), ReplyKind::Error);
    // The length 3 keeps the NUL; built from the bare literal, the string would be plain "OK" and
    // pass as Ok.
    EXPECT_EQ(classifyReply(std::string("OK\0", 3)), ReplyKind::Malformed);
    EXPECT_EQ(classifyReply("0"), ReplyKind::Malformed);
}

TEST(ReplyTest, ShownAsCameReplacesControlsAndUndefinedBytesAndCutsAt40) {
    EXPECT_EQ(shownAsCame("ERROR"), "ERROR");
    // Nine bytes turn into question marks: NUL, tab, escape, delete, and the five codes
    // Windows-1252 leaves undefined. 0xB0, its degree sign, stays. The length 12 again carries the
    // text past the NUL.
    EXPECT_EQ(shownAsCame(std::string("a\0\t\x1B\x7F\x81\x8D\x8F\x90\x9D\xB0z", 12)),
              "a?????????\xB0z");
    EXPECT_EQ(shownAsCame(std::string(40, 'x')), std::string(40, 'x'));
    // A cut text says so: its first 40 characters would pass for the whole.
    EXPECT_EQ(shownAsCame(std::string(41, 'x')), std::string(40, 'x') + " (cut)");
}

TEST(Numbers, ParseAndFormat) {
    using numbers::Base;
    EXPECT_EQ(numbers::parse("ffFF", Base::Hex), 0xFFFFu);
    EXPECT_EQ(numbers::parse("FFFFFFFFFFFFFFFF", Base::Hex), 0xFFFFFFFFFFFFFFFFu);
    // Sixteen F digits are the largest 64-bit value; this is one more, and must give no value
    // instead of wrapping to 0.
    EXPECT_EQ(numbers::parse("10000000000000000", Base::Hex), std::nullopt);
    EXPECT_EQ(numbers::parse("12", Base::Decimal), 12u);
    EXPECT_EQ(numbers::parse("1A", Base::Decimal), std::nullopt);
    EXPECT_EQ(numbers::parse("", Base::Decimal), std::nullopt);
    EXPECT_EQ(numbers::parse("-1", Base::Decimal), std::nullopt);
    EXPECT_EQ(numbers::parse(" 1", Base::Decimal), std::nullopt);
    EXPECT_EQ(numbers::leadingDigits("12G4", Base::Hex), "12");
    EXPECT_EQ(numbers::format(0, Base::Hex), "0");
    EXPECT_EQ(numbers::format(0xABCDEF, Base::Hex), "ABCDEF");
    EXPECT_EQ(numbers::format(1234, Base::Decimal), "1234");
}

TEST(Numbers, SignedAndRealNumbersAsOptionsWriteThem) {
    EXPECT_EQ(numbers::parseSigned("-4095"), -4095);
    EXPECT_EQ(numbers::parseSigned("25"), 25);
    EXPECT_EQ(numbers::parseSigned("-0"), 0);
    // The last text has digits only but is too large for a 64-bit integer, so it tests overflow
    // and not spelling.
    for (const char* bad : {"", "-", "+5", " 5", "5 ", "--5", "5-", "0x10", "99999999999999999999"})
        EXPECT_EQ(numbers::parseSigned(bad), std::nullopt) << bad;

    // 12.5 and 0.5 have exact binary forms, so plain equality is enough.
    EXPECT_EQ(numbers::parseReal("12.5"), 12.5);
    EXPECT_EQ(numbers::parseReal(".5"), 0.5);
    EXPECT_EQ(numbers::parseReal("10."), 10.0);
    EXPECT_EQ(numbers::parseReal("0"), 0.0);
    // Several of these, such as "1e3", "inf" and "-1", are numbers to strtod, so parseReal has to
    // be stricter than that.
    for (const char* bad : {"", ".", "-1", "+1", "1e3", "1.2.3", " 1", "1 ", "inf", "nan", "5%"})
        EXPECT_EQ(numbers::parseReal(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace vextan::test
