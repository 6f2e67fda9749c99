/*
 * Plays the operator's mouse and keys against the main window's port list, while a fake enumerator
 * decides which devices exist and counts how often it is asked. A test sets the devices, drops the
 * list down and then compares items, tooltips and text. The drop-down is what starts a lookup, so
 * a change of devices shows only at the next one. Detected devices stand after the fixed COM
 * items, and the operator's choice or typed text has to outlive each refresh.
 */
#include "port_list.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "fake_port_enumerator.h"
#include "main_window_fixture.h"

namespace vextan::test {
namespace {

// The size of this list is the index of the first detected device: COM1 is 0, COM10 is 9, and
// devices start at 10.
const std::vector<std::string> kComItems{"COM1", "COM2", "COM3", "COM4", "COM5",
                                         "COM6", "COM7", "COM8", "COM9", "COM10"};

/// The main window with its port list fed by a fake enumerator, and the operator's
/// hand on the list: the drop-down arrow, F4, picking an item.
class PortListTest : public MainWindowTest {
protected:
    // The base class makes the form, so it goes first. The window must be exposed before a click
    // can reach the arrow or a popup can open.
    void SetUp() override {
        MainWindowTest::SetUp();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        box = child<QComboBox>("pcPortList");
        ASSERT_NE(app::DetectedPortList::attach(form.get(), ports), nullptr);
    }

    /// A click on the list's arrow, as the operator drops the list down; the list is
    /// closed again afterwards.
    void dropDown() {
        // Where the arrow lies depends on the style, so the style is asked. initFrom() fills in
        // only the general widget state; that the box is editable has to be set by hand.
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = true;
        const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxArrow, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(box->view()->isVisible()) << "the list did not drop down";
    }

    // The popup is still open when dropDown() returns, so that a test can measure the view; a test
    // that picks no item closes it with this.
    void closeDropDown() { box->hidePopup(); }

    /// Drops the list down, moves to the item at `index` and takes it with Enter.
    void pick(int index) {
        // The drop-down refreshes the items, so the index is looked up after it and counts in the
        // new list.
        dropDown();
        QAbstractItemView* view = box->view();
        // This only moves the highlight in the view; the box takes the item when Return is
        // pressed.
        view->setCurrentIndex(box->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_FALSE(view->isVisible());
    }

    std::vector<std::string> items() const {
        std::vector<std::string> result;
        for (int i = 0; i < box->count(); ++i) result.push_back(box->itemText(i).toStdString());
        return result;
    }

    // An item without a tooltip gives an empty string.
    std::string toolTip(int index) const {
        return box->itemData(index, Qt::ToolTipRole).toString().toStdString();
    }

    // Shared with the attached list, so a set() in a test changes what the next lookup finds.
    std::shared_ptr<FakePortEnumerator> ports = std::make_shared<FakePortEnumerator>();
    QComboBox* box = nullptr;
};

// The fixed items come first, then the devices in the order the enumerator gave them.
std::vector<std::string> withDetected(std::vector<std::string> stableNames) {
    std::vector<std::string> expected = kComItems;
    expected.insert(expected.end(), stableNames.begin(), stableNames.end());
    return expected;
}

// Where both lists are equal, the second drop-down shows that a refresh does not add the same
// device twice.
struct DropDownCase {
    const char* name;
    std::vector<DetectedPort> first;   ///< devices present at the first drop-down
    std::vector<DetectedPort> second;  ///< and at the second
};

// A by-id name is far wider than the field: the drop-down shows it whole, and so does
// the list's tooltip once it is the list's text.
TEST_F(PortListTest, TheDropDownAndTheTooltipShowTheWholeName) {
    const std::string hint = "Select the PC COM Port";
    EXPECT_EQ(box->toolTip().toStdString(), hint) << "COM1 fits the field";
    ports->set({ftdiAdapter(), cp210xAdapter()});
    dropDown();
    // The view draws the items, so its font, not the box's, decides how wide a name is.
    const QFontMetrics metrics = box->view()->fontMetrics();
    const int longest =
        metrics.horizontalAdvance(QString::fromStdString(cp210xAdapter().stableName));
    EXPECT_GE(box->view()->width(), longest);
    EXPECT_GT(box->view()->width(), box->width());
    closeDropDown();

    // Index 10 + 1 = 11 is the second device of the set, the one with the name measured above.
    pick(static_cast<int>(kComItems.size()) + 1);
    EXPECT_EQ(box->currentText().toStdString(), cp210xAdapter().stableName);
    EXPECT_EQ(box->toolTip().toStdString(), hint + "\n" + cp210xAdapter().stableName);

    box->setEditText(QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(box->toolTip().toStdString(), hint) << "a short text fits the field";
}

TEST_F(PortListTest, EachDropDownShowsTheDevicesPresentThen) {
    const std::vector<DropDownCase> cases{
        {"no device", {}, {}},
        {"one adapter with a by-id link", {ftdiAdapter()}, {ftdiAdapter()}},
        {"two adapters and an on-board UART",
         {ftdiAdapter(), cp210xAdapter(), onboardUart()},
         {ftdiAdapter(), cp210xAdapter(), onboardUart()}},
        {"an adapter removed between two drop-downs",
         {ftdiAdapter(), cp210xAdapter()},
         {cp210xAdapter()}},
        {"an adapter plugged in between two drop-downs", {}, {ftdiAdapter()}},
    };
    // The cases share one window, so each starts with the items the one before left behind, and
    // those must vanish as well.
    for (const DropDownCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto* present : {&c.first, &c.second}) {
            ports->set(*present);
            const int before = ports->lookups();
            dropDown();
            // One drop-down asks the enumerator exactly once.
            EXPECT_EQ(ports->lookups(), before + 1);
            std::vector<std::string> names;
            for (const DetectedPort& p : *present) names.push_back(p.stableName);
            EXPECT_EQ(items(), withDetected(names));
            for (std::size_t i = 0; i < present->size(); ++i) {
                const DetectedPort& p = (*present)[i];
                const int at = static_cast<int>(kComItems.size() + i);
                const std::string tip = toolTip(at);
                EXPECT_NE(tip.find(p.device), std::string::npos) << tip;
                EXPECT_NE(tip.find(p.description), std::string::npos) << tip;
                // The serial number's label appears only for a device that has one. For an empty
                // number the search below finds the empty string at once and passes.
                EXPECT_EQ(tip.find("Serial number") != std::string::npos, !p.serialNumber.empty())
                    << tip;
                EXPECT_NE(tip.find(p.serialNumber), std::string::npos) << tip;
            }
            for (std::size_t i = 0; i < kComItems.size(); ++i) {
                EXPECT_TRUE(toolTip(static_cast<int>(i)).empty()) << kComItems[i];
            }
            closeDropDown();
            // Nothing was picked, so the refresh must leave the first item selected.
            EXPECT_EQ(box->currentText().toStdString(), "COM1");
        }
    }
}

TEST_F(PortListTest, F4AndAltDownInTheEditFieldLookAgain) {
    box->lineEdit()->setFocus();
    ports->set({ftdiAdapter()});
    QTest::keyClick(box->lineEdit(), Qt::Key_F4);
    // The count includes the time since the set-up, so attaching the list has not looked for
    // devices by itself.
    EXPECT_EQ(ports->lookups(), 1);
    EXPECT_EQ(items(), withDetected({ftdiAdapter().stableName}));
    box->hidePopup();

    // A different adapter this time: the first one's name must go, not stay beside the new one.
    ports->set({cp210xAdapter()});
    QTest::keyClick(box->lineEdit(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(ports->lookups(), 2);
    EXPECT_EQ(items(), withDetected({cp210xAdapter().stableName}));
    box->hidePopup();

    // Other keys in the edit field leave the devices alone.
    QTest::keyClicks(box->lineEdit(), "x");
    EXPECT_EQ(ports->lookups(), 2);
}

TEST_F(PortListTest, APickedAdapterStaysShownAfterItIsPulledOut) {
    ports->set({ftdiAdapter(), cp210xAdapter()});
    // Ten COM items come first, so 11 is the second adapter.
    pick(11);
    EXPECT_EQ(box->currentText().toStdString(), cp210xAdapter().stableName);

    ports->set({ftdiAdapter()});
    dropDown();
    // The name is no longer an item, yet the edit field still shows it.
    EXPECT_EQ(items(), withDetected({ftdiAdapter().stableName}));
    EXPECT_EQ(box->currentText().toStdString(), cp210xAdapter().stableName);
    closeDropDown();

    // Plugged in again, it is the selected item once more.
    ports->set({cp210xAdapter(), ftdiAdapter()});
    dropDown();
    // The adapter is now first of the two, at 10 instead of 11: the selection follows the name,
    // not the old position.
    EXPECT_EQ(box->currentIndex(), 10);
    EXPECT_EQ(box->currentText().toStdString(), cp210xAdapter().stableName);
    closeDropDown();
}

TEST_F(PortListTest, TypedTextAndAComItemAreKept) {
    ports->set({ftdiAdapter()});
    pick(2);
    EXPECT_EQ(box->currentText().toStdString(), "COM3");
    ports->set({cp210xAdapter(), ftdiAdapter()});
    dropDown();
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(box->currentText().toStdString(), "COM3");
    closeDropDown();

    // With the whole text selected, typing replaces COM3 instead of adding to it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "/dev/ttyUSB7");
    // Position 5 is just after "/dev/", while typing left the cursor at 12. Setting the text anew
    // during the refresh would move it to the end, which the check below would show.
    box->lineEdit()->setCursorPosition(5);
    ports->set({});
    dropDown();
    closeDropDown();
    EXPECT_EQ(box->currentText().toStdString(), "/dev/ttyUSB7");
    EXPECT_EQ(box->lineEdit()->cursorPosition(), 5);
    EXPECT_EQ(items(), kComItems);
}

TEST_F(PortListTest, ConnectOpensAPickedAdapterByItsStableName) {
    ports->set({ftdiAdapter()});
    pick(10);
    child<QPushButton>("connectButton")->click();
    // The open is expected to fail here, and the error text then proves which name was used.
    ASSERT_EQ(errors.size(), 1U);
    // A search from position 0 backwards can match only at the start, so this asks whether the
    // message begins with these words.
    EXPECT_EQ(errors[0].rfind("Unable to open com port", 0), 0U) << errors[0];
    EXPECT_NE(errors[0].find(ftdiAdapter().stableName), std::string::npos) << errors[0];
}

TEST_F(PortListTest, AttachingAgainReplacesTheEnumerator) {
    auto other = std::make_shared<FakePortEnumerator>();
    other->set({onboardUart()});
    auto* first = app::DetectedPortList::attach(form.get(), other);
    // The form keeps one list object: attaching again returns the same one.
    EXPECT_EQ(first, app::DetectedPortList::attach(form.get(), other));
    dropDown();
    closeDropDown();
    // The enumerator from the set-up is no longer asked. The new one is asked once, although it
    // was attached twice, so the drop-down is not handled twice.
    EXPECT_EQ(ports->lookups(), 0);
    EXPECT_EQ(other->lookups(), 1);
    EXPECT_EQ(items(), withDetected({"/dev/ttyS0"}));
}

}  // namespace
}  // namespace vextan::test
