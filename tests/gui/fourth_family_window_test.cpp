/*
 * Drives a real main window with a radio family that reaches it only as a data record registered
 * at run time. The fixture writes a help page into a temporary folder, names it in the record,
 * registers the record and only then builds the windows, because the panel and menu items are
 * looked up straight after construction. The tests inspect those generated widgets, or put a modem
 * model on a line, connect, press Read and check what arrives in the panel. Message and error
 * boxes are captured in two vectors, so a test can read the outcome of a click.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare_window.h"
#include "emulator/modem.h"
#include "fast_line.h"
#include "fourth_family.h"
#include "gui_app.h"
#include "help_window.h"
#include "hex_edit.h"
#include "link/port_names.h"
#include "main_window.h"
#include "main_window_fixture.h"
#include "modem_on_line.h"
#include "registers/core.h"
#include "registers/tables.h"

// The window with a family that its form does not draw, known from the family's record
// alone: the window builds its panel, its help page and its force-mode items, a Read of
// such a modem on the line fills the built panel, F1 opens the family's help, and
// Compare flags the family's own must-match register.

namespace vextan::test {
namespace {

// Owns the record, its registration and both windows. The registration is made before the windows
// and dropped after them, so the family is known for as long as a window exists.
class FourthFamilyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        guiApp();
        // A fatal failure in SetUp skips the test body but not TearDown, which copes because
        // reset() on an empty pointer or optional does nothing.
        ASSERT_TRUE(m_dir.isValid());
        // Its help page, as a file that the record names.
        m_helpPath = m_dir.filePath("help433.html").toStdString();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // anything can open the page.
        std::ofstream(m_helpPath) << "<h2>Tessaly 433 MHz radio modems</h2><p>Hop Pattern</p>";
        // A copy, so that the help path can be set per test without touching the shared
        // kFourthFamily.
        m_record = kFourthFamily;
        m_record.helpResource = m_helpPath;
        m_registration.emplace(m_record);
        form = std::make_unique<app::MainWindow>(PortNames(m_dir.filePath("dev").toStdString()));
        help = std::make_unique<app::HelpWindow>(form.get());
        form->setSecondaryWindows(nullptr, help.get());
        // The hook captures the fixture. TearDown destroys the window while both vectors still
        // exist, so a late box has somewhere to go.
        form->setBoxHook([this](app::MainWindow::BoxKind kind, const QString& text) {
            (kind == app::MainWindow::BoxKind::Error ? errors : messages)
                .push_back(text.toStdString());
        });
    }

    void TearDown() override {
        help.reset();
        form.reset();
        m_registration.reset();
    }

    // Gives null for a missing name or another widget type and records no failure itself, so a
    // test asserts on the result where the following lines depend on it.
    template <class T>
    T* child(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    /// Connects to the modem model on a fast line and reads it with the Read button.
    void readModem(FastLine& line) {
        // The path of the pseudo-terminal is set as the port text itself, as it has no COMn name.
        // The assertions below return only from this helper, not from the test that called it.
        pcList(*form, "pcPortList")->setText(line.pty.path());
        form->connectClicked();
        ASSERT_TRUE(form->core().connection.Connected());
        child<QPushButton>("readButton")->click();
        ASSERT_TRUE(errors.empty()) << errors.front();
        ASSERT_FALSE(messages.empty());
        ASSERT_EQ(messages.back(), "Reading modem settings complete!");
    }

    QTemporaryDir m_dir;
    std::string m_helpPath;
    Family m_record;
    std::optional<FamilyRegistration> m_registration;
    std::unique_ptr<app::MainWindow> form;
    std::unique_ptr<app::HelpWindow> help;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
};

TEST_F(FourthFamilyWindowTest, ItsPanelIsBuiltFromItsRowsInTheirOrderWithTheirFieldKinds) {
    auto* panel = child<QGroupBox>("T4GroupBox");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isHidden()) << "no panel before a Read";
    EXPECT_EQ(panel->geometry(), child<QGroupBox>("panel24")->geometry())
        << "it takes the drawn panels' place";
    auto* form433 = panel->findChild<QFormLayout*>();
    ASSERT_NE(form433, nullptr);
    // One line per register with a field, in the record's order: caption, then field.
    std::vector<std::string> lines;
    // itemAt() gives null for a cell without an item; a row that lacks a caption or a field is
    // passed over and does not count as a register's line.
    for (int r = 0; r < form433->rowCount(); ++r) {
        QLayoutItem* caption = form433->itemAt(r, QFormLayout::LabelRole);
        QLayoutItem* field = form433->itemAt(r, QFormLayout::FieldRole);
        if (caption == nullptr || field == nullptr) continue;
        // Caption and object name are joined by a blank, so "Retries:" beside T4Retries gives
        // "Retries: T4Retries" and one comparison covers order, captions and pairing.
        lines.push_back(qobject_cast<QLabel*>(caption->widget())->text().toStdString() + " " +
                        field->widget()->objectName().toStdString());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Firmware Version: T4Firmware", "Hardware Version: T4Hardware",
                         "Serial Number: T4Serial", "Network ID: T4Network", "Retries: T4Retries",
                         "Hop Pattern: T4HopPattern", "RF Transmit Power Level: T4Power",
                         "Interface Data Rate: T4Rate"}));
    EXPECT_EQ(child<QLabel>("T4Firmware")->text(), "Firmware Version");
    auto* retries = child<app::HexEdit>("T4Retries");
    ASSERT_NE(retries, nullptr);
    EXPECT_EQ(retries->positions(), 2);
    EXPECT_EQ(child<app::HexEdit>("T4Network")->positions(), 4);
    auto* hop = child<QComboBox>("T4HopPattern");
    ASSERT_NE(hop, nullptr);
    // The items stand for the values 0 to 3 by their place: later tests see value 1 as B, 2 as C
    // and 3 as D.
    EXPECT_EQ(hop->count(), 4);
    EXPECT_EQ(hop->currentText(), "A");
    EXPECT_EQ(child<QComboBox>("T4Rate")->currentText(), "9600");
    ASSERT_NE(child<QPushButton>("T4Broadcast"), nullptr);
    ASSERT_NE(child<QPushButton>("T4Help"), nullptr);
    // The drawn panels are as they were.
    EXPECT_EQ(child<QGroupBox>("panel24")->findChild<QFormLayout*>(), nullptr);
}

TEST_F(FourthFamilyWindowTest, ItsForceModeItemsAreMadeBesideTheDrawnOnesAndSendItsCommands) {
    auto* menu = child<QMenu>("helpMenu");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> names;
    for (const QAction* action : menu->actions()) {
        names.push_back(action->isSeparator() ? "-" : action->objectName().toStdString());
    }
    ASSERT_GE(names.size(), 7u);
    // Only the first seven entries matter here: three RS485 items, three RS422 items and the
    // separator that closes the group. The size check above keeps begin() + 7 within the vector.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
              (std::vector<std::string>{"forceRs485Action", "forceRs485Action920",
                                        "ForceRS485mode433", "forceRs422Action",
                                        "forceRs422Action920", "ForceRS422mode433", "-"}));
    EXPECT_EQ(child<QAction>("ForceRS422mode433")->text(),
              "Force RS422 mode (433 MHz radio modems)");

    FastLine line(*form);
    ModemOnLine modem(line, fourthModem());
    pcList(*form, "pcPortList")->setText(line.pty.path());
    form->connectClicked();
    ASSERT_TRUE(form->core().connection.Connected());
    child<QAction>("ForceRS422mode433")->trigger();
    // Takes in what was written after the last fast tick; without it the end of the exchange could
    // be absent from the comparison.
    line.sent += line.pty.written();
    EXPECT_EQ(line.sent, "+++ATIF2\rATWR\rATCN\r");
    EXPECT_EQ(modem.modem().savedValue("IF"), "2");
}

TEST_F(FourthFamilyWindowTest, ReadFillsItsBuiltPanelAndF1OpensItsHelp) {
    FastLine line(*form);
    ModemOnLine modem(line, fourthModem());
    // The hop pattern is preset to 2 because a new panel already shows item 0, "A": a field that
    // the Read left alone would otherwise pass.
    ASSERT_TRUE(modem.modem().preset("ID", "BEEF"));
    ASSERT_TRUE(modem.modem().preset("RR", "7"));
    ASSERT_TRUE(modem.modem().preset("HS", "2"));
    ASSERT_TRUE(modem.modem().preset("PL", "3"));
    readModem(line);

    EXPECT_FALSE(child<QGroupBox>("T4GroupBox")->isHidden());
    EXPECT_TRUE(child<QGroupBox>("panel24")->isHidden());
    EXPECT_EQ(child<QLabel>("modemModelLabel")->text(), "Tessaly");
    EXPECT_EQ(child<QLabel>("T4Hardware")->text(), "7701");
    EXPECT_EQ(child<QLabel>("T4Firmware")->text(), "3001");
    // Hex fields keep their full width: BEEF fills four positions, while 7 takes the first of two
    // and leaves a blank behind it.
    EXPECT_EQ(child<app::HexEdit>("T4Network")->text(), "0xBEEF");
    EXPECT_EQ(child<app::HexEdit>("T4Retries")->text(), "0x7 ");
    EXPECT_EQ(child<QComboBox>("T4HopPattern")->currentText(), "C");
    EXPECT_EQ(child<QComboBox>("T4Power")->currentText(), "HIGH");

    EXPECT_TRUE(help->isHidden());
    // A shortcut needs an active window, so the window is shown and activated before F1 is sent.
    // With no focused widget, the key goes to the window itself.
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form.get(),
        Qt::Key_F1);
    EXPECT_TRUE(help->isVisible());
    QScrollArea* page = help->pageArea(433);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isHidden());
    for (const std::int32_t other : {24, 868, 920}) {
        EXPECT_TRUE(help->pageArea(other)->isHidden()) << other;
    }
    auto* text = qobject_cast<QLabel*>(page->widget());
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("Tessaly 433 MHz radio modems"))
        << text->text().toStdString();

    // Its help button shows the same page.
    help->hide();
    child<QPushButton>("T4Help")->click();
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(page->isHidden());
}

TEST_F(FourthFamilyWindowTest, CompareFlagsItsOwnMustMatchRegister) {
    FastLine line(*form);
    ModemOnLine modem(line, fourthModem());
    // Only the hop pattern is preset. The retries 0x3 and network ID 0x1111 in the table below are
    // the model's own starting values.
    ASSERT_TRUE(modem.modem().preset("HS", "1"));
    readModem(line);

    const QString path = m_dir.filePath("other.json");
    // The stream closes the file at the end of the statement, before the compare opens it. List
    // registers stand as numbers, the place of the item, and hex registers as text.
    std::ofstream(path.toStdString())
        << R"({"format":1,"family":433,"series":0,"model":"Tessaly","ATVR":"3001",)"
           R"("ATHV":"7701","ATSHSL":"13A20040A1B2C3","ATID":"1111","ATRR":"5","ATHS":3,)"
           R"("ATPL":0,"ATBD":3})";
    app::CompareWindow window(*form, PortNames(m_dir.filePath("dev").toStdString()));
    ASSERT_TRUE(window.compareWithFile(path));
    auto* table = window.findChild<QTableWidget*>("compareTable");
    // Keyed by the caption in column 1; each entry holds the mark of column 0 and then the two
    // values compared.
    std::map<std::string, std::vector<std::string>> shown;
    for (int r = 0; r < table->rowCount(); ++r) {
        shown[table->item(r, 1)->text().toStdString()] = {table->item(r, 0)->text().toStdString(),
                                                          table->item(r, 2)->text().toStdString(),
                                                          table->item(r, 3)->text().toStdString()};
    }
    // "*" marks a difference and "!" a register that must match. Hop Pattern (1 against 3) has
    // both, Retries may differ and has only "*", Network ID must match and does, so it has only
    // "!".
    EXPECT_EQ(shown["Hop Pattern"], (std::vector<std::string>{"*!", "B", "D"}));
    EXPECT_EQ(shown["Retries"], (std::vector<std::string>{"*", "0x3", "0x5"}));
    EXPECT_EQ(shown["Network ID"], (std::vector<std::string>{"!", "0x1111", "0x1111"}));
    const QString verdict = window.findChild<QLabel*>("compareVerdict")->text();
    EXPECT_TRUE(verdict.contains("must match: Hop Pattern differs")) << verdict.toStdString();
    EXPECT_TRUE(verdict.contains("These modems cannot talk.")) << verdict.toStdString();
    EXPECT_FALSE(verdict.contains("Retries")) << verdict.toStdString();
}

}  // namespace
}  // namespace vextan::test
