/*
 * Pins how the index and the text of a list field relate when the program sets them and when an
 * operator types. The same operations run on the adapter around an editable combo box and on a
 * plain list without a widget, and must give the same answers. Text and index may part: a text
 * that equals no item stays with index -1, and changing the items does not match the text against
 * them again.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "gui_app.h"
#include "link/plain_fields.h"
#include "widget_fields.h"

namespace {

using vextan::app::ComboListField;

const std::vector<std::string> kParity{"NONE", "EVEN", "ODD", "MARK", "SPACE"};

class ListFieldTest : public vextan::test::GuiTest {
protected:
    // The box is editable, but NoInsert keeps a typed text from becoming a new item, which would
    // change the counts and places that the cases compare.
    void SetUp() override {
        m_box.setEditable(true);
        m_box.setInsertPolicy(QComboBox::NoInsert);
        reset();
        m_box.show();
    }

    /// The parity items with "NONE" selected.
    void reset() {
        // The first item is selected explicitly, so that a typed text or an index of -1 left by
        // the previous case is gone.
        m_box.clear();
        for (const std::string& item : kParity) m_box.addItem(QString::fromStdString(item));
        m_box.setCurrentIndex(0);
    }

    /// Types into the box as the operator would: the edit text is replaced.
    void type(const char* text) {
        m_box.setFocus();
        m_box.lineEdit()->selectAll();
        // Needed for the empty text: keyClicks() then sends no key at all, and the old text would
        // stay.
        QTest::keyClick(m_box.lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(m_box.lineEdit(), QString::fromLatin1(text));
    }

    QComboBox m_box;
};

struct ProgramCase {
    const char* name;
    std::function<void(vextan::ListField&)> act;
    int index;
    std::string text;
};

// The same program-side operations on the widget list and on the plain list that
// the procedures' tests use give the same index and text.
TEST_F(ListFieldTest, IndexAndTextFollowTheRulesInWidgetAndPlainListAlike) {
    const ProgramCase cases[] = {
        {"initial item", [](vextan::ListField&) {}, 0, "NONE"},
        {"select an item", [](vextan::ListField& l) { l.setIndex(2); }, 2, "ODD"},
        {"select beyond the list", [](vextan::ListField& l) { l.setIndex(5); }, -1, ""},
        {"select -1", [](vextan::ListField& l) { l.setIndex(-1); }, -1, ""},
        {"text equal to an item", [](vextan::ListField& l) { l.setText("MARK"); }, 3, "MARK"},
        {"text in another case", [](vextan::ListField& l) { l.setText("mark"); }, -1, "mark"},
        {"text that is no item", [](vextan::ListField& l) { l.setText("7"); }, -1, "7"},
        {"reselect after a text",
         [](vextan::ListField& l) {
             l.setText("EVEN");
             l.setText("junk");
             l.setIndex(1);
         },
         1, "EVEN"},
        {"clearing keeps the text",
         [](vextan::ListField& l) {
             // Clearing takes the index but leaves the text: item 4 was selected, and "SPACE"
             // remains with index -1.
             l.setIndex(4);
             l.clearItems();
         },
         -1, "SPACE"},
        {"adding items keeps the text and selects nothing",
         [](vextan::ListField& l) {
             // ODD returns as an item, but adding does not compare it with the text, so nothing is
             // selected until a text or an index is set again.
             l.setText("ODD");
             l.clearItems();
             l.addItem("A");
             l.addItem("ODD");
         },
         -1, "ODD"},
        {"adding items keeps the selection",
         [](vextan::ListField& l) {
             l.setIndex(1);
             l.addItem("EXTRA");
         },
         1, "EVEN"},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The combo box is shared by the cases and has to be put back, while the plain list is
        // made new each time.
        reset();
        ComboListField widget(&m_box);
        vextan::PlainList plain(kParity, "NONE");
        c.act(widget);
        c.act(plain);
        EXPECT_EQ(widget.index(), c.index);
        EXPECT_EQ(widget.text(), c.text);
        EXPECT_EQ(plain.index(), c.index);
        EXPECT_EQ(plain.text(), c.text);
        EXPECT_EQ(widget.count(), plain.count());
    }
}

struct TypedCase {
    const char* typed;
    int index;
    std::string text;
};

TEST_F(ListFieldTest, ATypedTextEqualToAnItemSelectsItAndAnyOtherLeavesNoItem) {
    // The match is exact: another case or a trailing blank makes the text no item, and the index
    // becomes -1.
    const TypedCase cases[] = {
        {"EVEN", 1, "EVEN"},    {"SPACE", 4, "SPACE"}, {"space", -1, "space"},
        {"EVEN ", -1, "EVEN "}, {"9600", -1, "9600"},  {"", -1, ""},
    };
    ComboListField list(&m_box);
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts each case on ODD, which no case expects, so an index that typing failed to change
        // is noticed.
        list.setIndex(2);
        type(c.typed);
        EXPECT_EQ(list.text(), c.text);
        EXPECT_EQ(list.index(), c.index);
    }
}

TEST_F(ListFieldTest, TypingAfterTheProgramRebuiltTheItemsSelectsByTheTypedText) {
    ComboListField list(&m_box);
    list.setText("ODD");
    list.clearItems();
    for (const std::string& item : kParity) list.addItem(item);
    EXPECT_EQ(list.index(), -1);
    type("ODD");
    EXPECT_EQ(list.index(), 2);
    // Typing passes through "ODD" on the way to "ODDS", so the last letter has to take the
    // selection away again.
    type("ODDS");
    EXPECT_EQ(list.index(), -1);
}

TEST_F(ListFieldTest, PickingFromTheDropDownSelectsThatItem) {
    ComboListField list(&m_box);
    list.setIndex(2);
    m_box.setFocus();
    QTest::keyClick(&m_box, Qt::Key_Down);
    EXPECT_EQ(list.index(), 3);
    EXPECT_EQ(list.text(), "MARK");
}

TEST_F(ListFieldTest, TextsCrossAsWindows1252) {
    ComboListField list(&m_box);
    // The byte B0 is the degree sign in Windows-1252 and becomes U+00B0 in the widget. The literal
    // is split because the C would otherwise be read as another digit of the hex escape.
    list.addItem(
        "25\xB0"
        "C");
    list.setText(
        "25\xB0"
        "C");
    EXPECT_EQ(m_box.currentText(), QStringLiteral("25\u00B0C"));
    // Five parity items come first, so the added one has index 5.
    EXPECT_EQ(list.index(), 5);
    EXPECT_EQ(list.itemText(5),
              "25\xB0"
              "C");
}

}  // namespace
