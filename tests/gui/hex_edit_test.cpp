/*
 * Pins the behaviour of a fixed-width hex field: a "0x" prefix followed by a set number of
 * positions, each holding a character or a blank, with no edit changing that width. Texts set by
 * the program are compared between the widget and the plain field without one; keys, clipboard and
 * selection go to a focused widget as simulated events. A secret field accepts hex digits only and
 * shows asterisks, while fieldText() still returns the key. Expected strings spell out the
 * trailing blanks, so that an exact comparison checks the width too.
 */
#include "hex_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <functional>
#include <string>

#include "gui_app.h"
#include "link/plain_fields.h"
#include "widget_fields.h"

namespace {

using vextan::app::HexEdit;
using vextan::app::HexEditField;

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// The widget is a member held by value and is constructed before SetUp() would run, so the
// application object has to come from the constructor of the base class.
class HexEditTest : public vextan::test::GuiTest {
protected:
    /// A shown edit with the focus, so that key clicks reach it.
    HexEdit& edit(int positions, bool secret = false) {
        // Each call reconfigures the one member widget: a test that calls edit() twice holds two
        // references to the same field, with the settings of the second call.
        m_edit.setPositions(positions);
        m_edit.setSecret(secret);
        m_edit.resize(240, 21);
        m_edit.show();
        m_edit.setFocus();
        return m_edit;
    }

    HexEdit m_edit;
};

struct SetCase {
    int positions;
    const char* set;  ///< nullptr: the field is left untouched
    std::string expected;
};

// One table for the widget and the plain field that the tests of the procedures use:
// both must follow the same rules.
TEST_F(HexEditTest, SetTextIsLaidOverTheMaskInWidgetAndPlainFieldAlike) {
    // Short texts are filled up with blanks, long ones cut at the last position, and a character
    // that is neither letter nor digit becomes a blank: "0x1-2" in four positions gives 1, blank,
    // 2, blank.
    const SetCase cases[] = {
        {4, nullptr, "0x" + blanks(4)},
        {8, nullptr, "0x" + blanks(8)},
        {32, nullptr, "0x" + blanks(32)},
        {8, "0x0", "0x0" + blanks(7)},
        {4, "0x0", "0x0" + blanks(3)},
        {8, "0xFFFF", "0xFFFF" + blanks(4)},
        {4, "0xFFFF", "0xFFFF"},
        {8, "0x123456789ABC", "0x12345678"},
        {4, "0x7FFF1", "0x7FFF"},
        {4, "0xGHZZ", "0xGHZZ"},
        {8, "0xzz9q", "0xzz9q" + blanks(4)},
        {4, "0x", "0x" + blanks(4)},
        {8, "0x12 4", "0x12 4" + blanks(4)},
        {4, "0x1-2", "0x1 2 "},
        {8, "0x123456", "0x123456" + blanks(2)},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(std::string("positions ") + std::to_string(c.positions) + " set " +
                     (c.set ? c.set : "(none)"));
        // A new pair for each case, so that the cases without a text show the state after
        // setPositions() alone.
        HexEdit widget;
        widget.setPositions(c.positions);
        HexEditField field(&widget);
        vextan::PlainHex plain(c.positions);
        if (c.set != nullptr) {
            field.setText(c.set);
            plain.setText(c.set);
        }
        EXPECT_EQ(field.text(), c.expected);
        EXPECT_EQ(plain.text(), c.expected);
        // What the operator sees has every position too, blanks included.
        EXPECT_EQ(widget.text().toStdString(), c.expected);
    }
}

struct TypeCase {
    const char* name;
    int positions;
    const char* before;  ///< text set first
    std::function<void(HexEdit&)> keys;
    std::string expected;
};

TEST_F(HexEditTest, TypingOverwritesPositionsAndKeepsTheFullWidth) {
    // A refused character is skipped and typing goes on: "1-2#.3" leaves 123. A paste at the
    // cursor differs, as it stops there.
    const TypeCase cases[] = {
        {"digits and letters", 4, "0x", [](HexEdit& e) { QTest::keyClicks(&e, "a1B2"); }, "0xa1B2"},
        {"letters beyond F", 4, "0x", [](HexEdit& e) { QTest::keyClicks(&e, "Z9"); }, "0xZ9  "},
        {"surplus dropped", 4, "0x", [](HexEdit& e) { QTest::keyClicks(&e, "123456"); }, "0x1234"},
        {"punctuation refused", 8, "0x", [](HexEdit& e) { QTest::keyClicks(&e, "1-2#.3"); },
         "0x123" + blanks(5)},
        {"typing overwrites", 4, "0xFFFF",
         [](HexEdit& e) {
             // Cursor places count the prefix: 3 lies between the first and second hex position,
             // so the 0 overwrites the second F.
             e.setCursorPosition(3);
             QTest::keyClicks(&e, "0");
         },
         "0xF0FF"},
        {"cursor before the prefix", 4, "0x12",
         [](HexEdit& e) {
             // Home puts the cursor before the prefix, yet the 9 lands in the first position and
             // overwrites the 1.
             QTest::keyClick(&e, Qt::Key_Home);
             QTest::keyClicks(&e, "9");
         },
         "0x92  "},
        {"backspace blanks", 8, "0x",
         [](HexEdit& e) {
             QTest::keyClicks(&e, "1234");
             QTest::keyClick(&e, Qt::Key_Backspace);
             QTest::keyClick(&e, Qt::Key_Backspace);
         },
         "0x12" + blanks(6)},
        {"backspace stops at the prefix", 4, "0x1",
         [](HexEdit& e) {
             // One digit and four presses: the surplus ones meet the prefix and change nothing.
             e.setCursorPosition(3);
             for (int i = 0; i < 4; ++i) QTest::keyClick(&e, Qt::Key_Backspace);
         },
         "0x    "},
        {"delete blanks without shifting", 4, "0x1234",
         [](HexEdit& e) {
             // The 2 leaves a hole, and the 3 and 4 keep their places, since a shift would change
             // the value of the digits after it.
             e.setCursorPosition(3);
             QTest::keyClick(&e, Qt::Key_Delete);
         },
         "0x1 34"},
        {"select all and delete", 8, "0xDEADBEEF",
         [](HexEdit& e) {
             QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(&e, Qt::Key_Delete);
         },
         "0x" + blanks(8)},
        {"typing replaces a selection", 4, "0xABCD",
         [](HexEdit& e) {
             // B and C are selected. The 9 takes the first of the two places and the other is
             // blanked, so ABCD becomes A9 D at the same width.
             e.setSelection(3, 2);
             QTest::keyClicks(&e, "9");
         },
         "0xA9 D"},
        {"a blank blanks one position", 4, "0xABCD",
         [](HexEdit& e) {
             // A blank overwrites like any other character: it clears the A, and the 1 then
             // replaces the B.
             e.setCursorPosition(2);
             QTest::keyClicks(&e, " 1");
         },
         "0x 1CD"},
        {"undo changes nothing", 4, "0x12",
         [](HexEdit& e) {
             e.setCursorPosition(4);
             QTest::keyClicks(&e, "34");
             QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
         },
         "0x1234"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        HexEdit& e = edit(c.positions);
        e.setFieldText(c.before);
        c.keys(e);
        EXPECT_EQ(e.fieldText(), c.expected);
        EXPECT_EQ(e.text().toStdString(), c.expected);
    }
}

TEST_F(HexEditTest, PasteOfAWholeValueReplacesItAndOtherTextIsTypedAtTheCursor) {
    HexEdit& e = edit(8);
    QApplication::clipboard()->setText(QStringLiteral("0xBEEF"));
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.fieldText(), "0xBEEF" + blanks(4));

    // Place 6 is right after BEEF. The text has no prefix, so it is typed from there: 12 goes in,
    // and the semicolon ends the paste before 34.
    e.setCursorPosition(6);
    QApplication::clipboard()->setText(QStringLiteral("12;34"));
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.fieldText(), "0xBEEF12  ") << "typing stops at the first character refused";
}

// Accepts the prefix followed by asterisks and blanks. A text without the prefix is rejected, so
// an empty selection fails the check instead of passing for want of digits.
bool showsOnlyMask(const QString& shown) {
    if (!shown.startsWith(QLatin1String("0x"))) return false;
    for (qsizetype i = 2; i < shown.size(); ++i) {
        if (shown[i] != QLatin1Char('*') && shown[i] != QLatin1Char(' ')) return false;
    }
    return true;
}

TEST_F(HexEditTest, KeyFieldShowsAnAsteriskPerFilledPositionAndHandsOnTheKeyAsTyped) {
    HexEdit& e = edit(32, true);
    HexEditField field(&e);
    QTest::keyClicks(&e, "C0FFEE42");
    EXPECT_EQ(field.text(), "0xC0FFEE42" + blanks(24));
    // Eight characters typed give eight asterisks: how much is filled can be seen, but not with
    // what.
    EXPECT_EQ(e.text().toStdString(), "0x********" + blanks(24));
    EXPECT_EQ(e.displayText().toStdString(), "0x********" + blanks(24));

    field.setText("0x0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(field.text(), "0x0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(e.text().toStdString(), "0x" + std::string(32, '*'));
}

// The key is hex digits: a key field refuses every other letter, typed or pasted,
// where the other hex fields take any letter or digit.
TEST_F(HexEditTest, KeyFieldTakesHexDigitsOnly) {
    HexEdit& e = edit(32, true);
    QTest::keyClicks(&e, "aB9G12");
    EXPECT_EQ(e.fieldText(), "0xaB912" + blanks(27)) << "the G is refused and takes no position";

    QApplication::clipboard()->setText(QStringLiteral("0x12XY34"));
    // A paste with the prefix is laid over the mask by position, so X and Y turn into blanks and
    // 34 stays in the fifth and sixth places, where a refused typed letter takes no place.
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.fieldText(), "0x12  34" + blanks(26));

    e.setFieldText("0xZZ");
    EXPECT_EQ(e.fieldText(), "0x" + blanks(32));

    // The same widget as above, now with four positions and no longer secret, which is why its
    // text is set anew first.
    HexEdit& plain = edit(4, false);
    plain.setFieldText("0x");
    QTest::keyClicks(&plain, "G1");
    EXPECT_EQ(plain.fieldText(), "0xG1  ");
}

TEST_F(HexEditTest, KeyFieldGivesTheKeyToNoCopySelectionOrQuery) {
    HexEdit& e = edit(32, true);
    const QString key = QStringLiteral("0x5A5A5A5A123456789ABCDEF012345678");
    e.setFieldText(key.toStdString());
    // A known text in the clipboard tells "nothing was copied" apart from a copy of asterisks or
    // of an empty text.
    QApplication::clipboard()->setText(QStringLiteral("before"));

    QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(showsOnlyMask(e.selectedText()));
    QTest::keyClick(&e, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&e, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    // Not every platform has a selection clipboard, which is filled by selecting alone, without a
    // copy key.
    if (QApplication::clipboard()->supportsSelection()) {
        EXPECT_FALSE(
            QApplication::clipboard()->text(QClipboard::Selection).contains(QLatin1String("5A5A")));
    }

    EXPECT_TRUE(showsOnlyMask(e.text()));
    EXPECT_TRUE(showsOnlyMask(e.displayText()));
    // Input methods ask the widget for the text around the cursor, so masking only what is painted
    // would still hand them the key.
    EXPECT_TRUE(showsOnlyMask(e.inputMethodQuery(Qt::ImSurroundingText).toString()));
    EXPECT_TRUE(showsOnlyMask(e.property("text").toString()));
    EXPECT_EQ(e.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(e.dragEnabled());

    // Cut blanks the key's positions and copies nothing.
    QTest::keyClick(&e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    // The Ctrl+A selection from above still stands, so the cut covers all 32 positions.
    EXPECT_EQ(e.fieldText(), "0x" + blanks(32));
}

}  // namespace
