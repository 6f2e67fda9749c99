/*
 * Checks fixed text rules: the closing stop of an error message, the fixed-width hex field, the
 * list that also takes typed text, and conversion between Windows-1252 and UTF-8. The field
 * objects are driven through their setters and read back through text() and index(), while the
 * free functions are compared with literal results. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "link/cp1252.h"
#include "link/field_rules.h"
#include "link/plain_fields.h"
#include "link/ui.h"

namespace vextan {
namespace {

// The code of the last character decides: ')' (0x29) and '!' (0x21) lie below '.' (0x2E) and get
// nothing, while '5' (0x35) and 'd' (0x64) lie above it and get a stop. A '.' is not above itself,
// so it is not doubled.
TEST(ErrorBoxText, FullStopOnlyAfterCharactersAboveTheFullStop) {
    EXPECT_EQ(errorBoxText("Unable to open com port (errno 2)"),
              "Unable to open com port (errno 2)");
    EXPECT_EQ(errorBoxText("Port failed"), "Port failed.");
    EXPECT_EQ(errorBoxText("Code 5"), "Code 5.");
    EXPECT_EQ(errorBoxText("Done."), "Done.");
    EXPECT_EQ(errorBoxText("Odd!"), "Odd!");
    EXPECT_EQ(errorBoxText(""), "");
}

TEST(HexField, LayOverTable) {
    // The result is "0x" and then exactly as many characters as there are positions: "0x0" over 8
    // gives one digit and seven blanks, "0x123456" over 4 loses its "56". Letters beyond F stay as
    // they are, but a '-' leaves a blank in its place.
    const struct {
        int positions;
        std::string set;
        std::string text;
    } cases[] = {
        {8, "0x0", "0x0       "},
        {8, "0xFFFF", "0xFFFF    "},
        {4, "0xFFFF", "0xFFFF"},
        {4, "0x123456", "0x1234"},
        {4, "0xGHIJ", "0xGHIJ"},
        {4, "0x", "0x    "},
        {8, "0x13A2-0", "0x13A2 0  "},
        {4, "0x ERR", "0x ERR"},
        {32, "0x" + std::string(40, 'A'), "0x" + std::string(32, 'A')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexFieldLayOver(c.set, c.positions), c.text) << c.set;
    }
    EXPECT_EQ(hexFieldBlank(8), "0x        ");
    PlainHex untouched(8);
    EXPECT_EQ(untouched.text(), "0x        ");
}

TEST(PlainList, IndexAndTypedText) {
    PlainList list({"NONE", "EVEN", "ODD"}, "NONE");
    EXPECT_EQ(list.index(), 0);
    list.setText("ODD");
    EXPECT_EQ(list.index(), 2);
    // Matching is exact in case: "odd" is kept as typed text but belongs to no item, hence -1.
    list.setText("odd");
    EXPECT_EQ(list.index(), -1);
    EXPECT_EQ(list.text(), "odd");
    list.setIndex(1);
    EXPECT_EQ(list.text(), "EVEN");
    // An index past the three items clears the text too, whereas clearItems() below drops the
    // items and leaves the text standing.
    list.setIndex(7);
    EXPECT_EQ(list.index(), -1);
    EXPECT_EQ(list.text(), "");
    list.setText("EVEN");
    list.clearItems();
    EXPECT_EQ(list.text(), "EVEN");
    EXPECT_EQ(list.index(), -1);
}

TEST(Cp1252, RoundTripsAndRefusesWhatItCannotCarry) {
    // The literal is split because 'C' is a hex digit: written in one piece, "\xB0C" would be read
    // as a single escape.
    EXPECT_EQ(cp1252ToUtf8("25\xB0"
                           "C"),
              "25\xC2\xB0"
              "C");
    EXPECT_EQ(cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
    std::string out;
    ASSERT_TRUE(
        utf8ToCp1252("25\xC2\xB0"
                     "C \xE2\x82\xAC",
                     out));
    EXPECT_EQ(out,
              "25\xB0"
              "C \x80");
    EXPECT_FALSE(utf8ToCp1252("\xE2\x98\x83", out));  // a snowman
    EXPECT_FALSE(utf8ToCp1252("\xC2", out));          // cut short
}

TEST(Cp1252, TakesOnlyTheShortestFormOfACharacter) {
    struct Case {
        const char* name;
        std::string utf8;
        bool valid;
        std::string bytes;
    };
    // Overlong forms carry a character in more bytes than it needs: C0 8D holds the bits of 0x0D,
    // so a lax decoder would turn "AT\xC0\x8DWR" into two lines.
    const Case cases[] = {
        {"carriage return", "\r", true, "\r"},
        {"carriage return in two bytes", "\xC0\x8D", false, ""},
        {"carriage return in three bytes", "\xE0\x80\x8D", false, ""},
        {"carriage return in four bytes", "\xF0\x80\x80\x8D", false, ""},
        {"NUL in two bytes", "\xC0\x80", false, ""},
        {"DEL in two bytes", "\xC1\xBF", false, ""},
        {"not sign in three bytes", "\xE0\x82\xAC", false, ""},
        {"euro sign in four bytes", "\xF0\x82\x82\xAC", false, ""},
        {"smallest two-byte character", "\xC2\x80", false, ""},  // U+0080 has no byte
        {"no-break space", "\xC2\xA0", true, "\xA0"},
        {"y with diaeresis", "\xC3\xBF", true, "\xFF"},
        {"euro sign", "\xE2\x82\xAC", true, "\x80"},
        {"trade mark sign", "\xE2\x84\xA2", true, "\x99"},
        {"first surrogate", "\xED\xA0\x80", false, ""},
        {"last surrogate", "\xED\xBF\xBF", false, ""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, ""},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false, ""},
        {"text around a bad character", "AT\xC0\x8DWR", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(utf8ToCp1252(c.utf8, out), c.valid);
        if (c.valid) {
            EXPECT_EQ(out, c.bytes);
        } else {
            // Even after a refusal the output must hold no carriage return, whatever else was left
            // in it.
            EXPECT_EQ(out.find('\r'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vextan
