/*
 * Exercises the main window as a whole: its layout, texts, menus, keys and lists, and the
 * procedures that its controls start. The fixture records message and error boxes; tests that need
 * a port open a pseudo-terminal and play the modem, or its silence, on the other end. Procedures
 * run on a port thread while the GUI thread keeps handling events, so a test can drive the
 * window's tick from a fast timer to shorten waits and look at the widgets meanwhile. Connecting
 * comes before any such exchange, and once the window is ending it shows no more boxes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "com_led.h"
#include "fast_line.h"
#include "hex_edit.h"
#include "link/pc_items.h"
#include "link/plain_fields.h"
#include "link/port_lock.h"
#include "main_window_fixture.h"
#include "plain_panels.h"
#include "procedures/procedures.h"
#include "procedures/safe_commands.h"
#include "registers/core.h"
#include "registers/tables.h"
#include "widget_fields.h"

namespace {

using vextan::test::FastLine;
using vextan::test::MainWindowTest;
using vextan::test::pcList;
using vextan::test::Pty;

// The caption as the button adapter returns it, on three lines and with the ampersand of its
// shortcut still in place.
const std::string kBroadcast = "&Set\nBroadcast\nMode";

TEST_F(MainWindowTest, StartsWithNoPanelTheInstructionsConnectAndTheFirstSelections) {
    for (const char* panel : {"panel24", "panel868", "panel920"}) {
        // isHidden() asks for the widget's own state. The window is not shown in this test, so
        // isVisible() would be false for every child and prove nothing.
        EXPECT_TRUE(child<QGroupBox>(panel)->isHidden()) << panel;
    }
    // The runs of blanks belong to the texts: they push the next words onto a new line of the
    // wrapped label, and the test of the wrapped instructions counts the lines that result.
    const std::pair<const char*, const char*> instructions[] = {
        {"stepOneLabel", "1) Select the PC COM port, baud rate            and line settings."},
        {"stepTwoLabel", "2) Click Connect to open the PC COM port."},
        {"stepThreeLabel", "3) Click Read Settings."},
        {"stepFourLabel",
         "4) Modify settings as needed and then click      Write Settings, or click Restore "
         "Factory        "
         "Settings to return to factory defaults."},
    };
    for (const auto& [name, text] : instructions) {
        auto* label = child<QLabel>(name);
        EXPECT_FALSE(label->isHidden()) << name;
        EXPECT_EQ(label->text().toStdString(), text);
        EXPECT_TRUE(label->font().bold()) << name;
    }
    EXPECT_FALSE(child<QPushButton>("connectButton")->isHidden());
    EXPECT_EQ(child<QPushButton>("connectButton")->text(), QStringLiteral("&Connect"));
    EXPECT_TRUE(child<QPushButton>("disconnectButton")->isHidden());
    EXPECT_EQ(child<QPushButton>("disconnectButton")->text(), QStringLiteral("&Disconnect"));
    EXPECT_TRUE(child<QLabel>("modemModelLabel")->isHidden());
    EXPECT_EQ(child<QLabel>("modemModelLabel")->text(), QStringLiteral("MODEM"));

    // Index and text are both checked, because an editable list can hold a text that belongs to no
    // item. Index 3 of the baud rates is the "9600" expected below.
    EXPECT_EQ(child<QComboBox>("pcPortList")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>("pcBaudList")->currentIndex(), 3);
    EXPECT_EQ(child<QComboBox>("pcParityList")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>("pcFlowList")->currentIndex(), 0);
    EXPECT_EQ(pcList(*form, "pcPortList")->text(), "COM1");
    EXPECT_EQ(pcList(*form, "pcBaudList")->text(), "9600");
    EXPECT_EQ(pcList(*form, "pcParityList")->text(), "NONE");
    EXPECT_EQ(pcList(*form, "pcFlowList")->text(), "NONE");
    // The connection already holds the line that the lists show, although nothing has been clicked
    // or typed yet.
    EXPECT_EQ(form->core().connection.line(), (vextan::PcLine{"COM1", "9600", "NONE", "NONE"}));
    EXPECT_TRUE(memoLines().empty());
    EXPECT_EQ(form->core().modemFamily, 0);
    EXPECT_FALSE(form->core().connection.Connected());
    for (const char* led : {"txLight", "rxLight", "portOpenLight"}) {
        EXPECT_FALSE(child<vextan::app::ComLed>(led)->isLit()) << led;
    }
}

void expectSameList(const vextan::ListField& shown, const vextan::PlainList& described,
                    const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shown.text(), described.text());
    EXPECT_EQ(shown.index(), described.index());
    // Fatal on purpose: with unequal counts the loop below would ask one of the lists for an item
    // that it does not have.
    ASSERT_EQ(shown.count(), described.count());
    for (int i = 0; i < shown.count(); ++i) EXPECT_EQ(shown.itemText(i), described.itemText(i));
}

// The form's lists, initial texts and placeholders are those of the plain form, which
// the procedures' tests use and which is built from the item tables.
TEST_F(MainWindowTest, EveryFieldStartsWithTheItemsAndTextOfTheFormDescription) {
    // The plain form supplies the expected values. Both forms are reached through the same Fields
    // interface by the same names, so each comparison is between two controls of one name.
    vextan::PlainPanels plain;
    vextan::Fields& f = form->fields();
    vextan::Fields& p = plain.fields;
    // The PC lists hold the items whose places Connect judges, at the default line.
    expectSameList(*pcList(*form, "pcPortList"), vextan::PlainList(vextan::items::kPcPorts, "COM1"),
                   "pcPortList");
    expectSameList(*pcList(*form, "pcBaudList"), vextan::PlainList(vextan::items::kPcBaud, "9600"),
                   "pcBaudList");
    expectSameList(*pcList(*form, "pcParityList"),
                   vextan::PlainList(vextan::items::kPcParity, "NONE"), "pcParityList");
    expectSameList(*pcList(*form, "pcFlowList"), vextan::PlainList(vextan::items::kPcFlow, "NONE"),
                   "pcFlowList");
    expectSameList(f.list("channel24List"), plain.list("channel24List"), "channel24List");
    expectSameList(f.list("power24List"), plain.list("power24List"), "power24List");
    expectSameList(f.list("dataRate24List"), plain.list("dataRate24List"), "dataRate24List");
    expectSameList(f.list("parity24List"), plain.list("parity24List"), "parity24List");
    expectSameList(f.list("flow24List"), plain.list("flow24List"), "flow24List");
    expectSameList(f.list("encryption24List"), plain.list("encryption24List"), "encryption24List");
    expectSameList(f.list("power868List"), plain.list("power868List"), "power868List");
    expectSameList(f.list("dataRate868List"), plain.list("dataRate868List"), "dataRate868List");
    expectSameList(f.list("parity868List"), plain.list("parity868List"), "parity868List");
    expectSameList(f.list("flow868List"), plain.list("flow868List"), "flow868List");
    expectSameList(f.list("encryption868List"), plain.list("encryption868List"),
                   "encryption868List");
    expectSameList(f.list("hoppingChannelList"), plain.list("hoppingChannelList"),
                   "hoppingChannelList");
    expectSameList(f.list("power920List"), plain.list("power920List"), "power920List");
    expectSameList(f.list("dataRate920List"), plain.list("dataRate920List"), "dataRate920List");
    expectSameList(f.list("parity920List"), plain.list("parity920List"), "parity920List");
    expectSameList(f.list("flow920List"), plain.list("flow920List"), "flow920List");

    // The texts include the prefix and the blanks of unfilled positions, so equal texts also mean
    // that both fields have the same number of positions.
    const std::pair<vextan::HexField*, vextan::HexField*> hex[] = {
        {&f.hex("networkId24Edit"), &p.hex("networkId24Edit")},
        {&f.hex("destHigh24Edit"), &p.hex("destHigh24Edit")},
        {&f.hex("destLow24Edit"), &p.hex("destLow24Edit")},
        {&f.hex("sourceAddress24Edit"), &p.hex("sourceAddress24Edit")},
        {&f.hex("key24Edit"), &p.hex("key24Edit")},
        {&f.hex("networkId868Edit"), &p.hex("networkId868Edit")},
        {&f.hex("destHigh868Edit"), &p.hex("destHigh868Edit")},
        {&f.hex("destLow868Edit"), &p.hex("destLow868Edit")},
        {&f.hex("key868Edit"), &p.hex("key868Edit")},
        {&f.hex("networkId920Edit"), &p.hex("networkId920Edit")},
        {&f.hex("address920Edit"), &p.hex("address920Edit")}};
    for (const auto& [shown, described] : hex) EXPECT_EQ(shown->text(), described->text());

    const std::pair<vextan::Label*, vextan::Label*> labels[] = {
        {&f.label("modemModelLabel"), &p.label("modemModelLabel")},
        {&f.label("firmware24Label"), &p.label("firmware24Label")},
        {&f.label("hardware24Label"), &p.label("hardware24Label")},
        {&f.label("serial24Label"), &p.label("serial24Label")},
        {&f.label("firmware868Label"), &p.label("firmware868Label")},
        {&f.label("hardware868Label"), &p.label("hardware868Label")},
        {&f.label("serial868Label"), &p.label("serial868Label")},
        {&f.label("dutyCycleLabel"), &p.label("dutyCycleLabel")},
        {&f.label("temperatureLabel"), &p.label("temperatureLabel")},
        {&f.label("firmware920Label"), &p.label("firmware920Label")},
        {&f.label("hardware920Label"), &p.label("hardware920Label")},
        {&f.label("serial920Label"), &p.label("serial920Label")}};
    for (const auto& [shown, described] : labels) {
        EXPECT_EQ(shown->text(), described->text());
        EXPECT_EQ(shown->isVisible(), described->isVisible()) << described->text();
    }
    for (vextan::Button* button : {&f.button("broadcast24Button"), &f.button("broadcast868Button"),
                                   &f.button("broadcast920Button")}) {
        EXPECT_EQ(button->caption(), kBroadcast);
    }
    // The value labels are bold, their captions not.
    EXPECT_TRUE(child<QLabel>("firmware24Label")->font().bold());
    EXPECT_FALSE(child<QLabel>("firmware24Caption")->font().bold());
    // Index 1 of the PC parity list is ODD, of every modem parity list EVEN.
    EXPECT_EQ(pcList(*form, "pcParityList")->itemText(1), "ODD");
    for (vextan::ListField* parity :
         {&f.list("parity24List"), &f.list("parity868List"), &f.list("parity920List")}) {
        EXPECT_EQ(parity->itemText(1), "EVEN");
    }
    // A sample of the lists: they take typed text, but must not add it to their items, or the
    // items would no longer be those of the tables compared above.
    for (const char* name : {"channel24List", "pcPortList", "flow920List", "hoppingChannelList"}) {
        auto* box = child<QComboBox>(name);
        EXPECT_TRUE(box->isEditable()) << name;
        EXPECT_EQ(box->insertPolicy(), QComboBox::NoInsert) << name;
    }
}

TEST_F(MainWindowTest, LabelsSetByTheProgramGrowWithTheirText) {
    vextan::Fields& f = form->fields();
    auto* model = child<QLabel>("modemModelLabel");
    f.label("modemModelLabel").setText("Corvane - Series 3");
    f.label("modemModelLabel").setVisible(true);
    EXPECT_FALSE(model->isHidden());
    EXPECT_EQ(model->text(), QStringLiteral("Corvane - Series 3"));
    // The text is longer than the placeholder, so the label has to widen when the program sets it
    // or the model name would be cut off. Its top left corner must stay where the layout put it.
    EXPECT_GE(model->width(), model->sizeHint().width());
    EXPECT_GT(model->width(), 98);
    EXPECT_EQ(model->pos(), QPoint(80, 0));

    auto* temperature = child<QLabel>("temperatureLabel");
    // The program side holds texts in Windows-1252, one byte for the degree sign, and the widget
    // holds Unicode. The text has to survive the way in and the way back.
    f.label("temperatureLabel")
        .setText(
            "-9\xB0"
            "C");
    EXPECT_EQ(temperature->text(), QStringLiteral("-9\u00B0C"));
    EXPECT_EQ(f.label("temperatureLabel").text(),
              "-9\xB0"
              "C");
    // This label follows its text exactly, where the model label above only has to be wide enough.
    EXPECT_EQ(temperature->width(), temperature->sizeHint().width());
    // As plain text the value is shown character by character; a label left to detect the format
    // itself could take it for rich text.
    EXPECT_EQ(temperature->textFormat(), Qt::PlainText);
}

TEST_F(MainWindowTest, TheWindowStartsAt601By604AndMayBeMaximised) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vextan"));
    EXPECT_EQ(form->objectName(), QStringLiteral("MainWindow"));
    form->show();
    // The sizes are compared only after the window has been exposed, when the menu bar has its
    // final height and the central widget its final size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->centralWidget()->size(), QSize(601, 604));
    // The 604 pixels belong to the central widget alone; the menu bar's height comes on top of
    // them.
    EXPECT_EQ(form->height(), 604 + form->menuBar()->height());
    EXPECT_EQ(form->minimumSize(), form->size()) << "the starting size is the smallest";
    // The figure is only a bound far above the starting width: it shows that the window has no
    // fixed maximum that would make the maximise button pointless.
    EXPECT_GT(form->maximumWidth(), 2000);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowSystemMenuHint);
}

/// The geometry of every named widget of the window, by name.
std::map<QString, QRect> geometries(const QWidget* window) {
    // Places are relative to each widget's parent. Unnamed widgets and those that Qt names itself
    // with "qt_" are left out, as their places are Qt's business. Two widgets with one name would
    // share a single entry.
    std::map<QString, QRect> places;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            places[w->objectName()] = w->geometry();
    }
    return places;
}

// Enlarged, the window gives the room it gains to the communication window; every
// other control stays where it stood, and back at the starting size so does the
// communication window.
TEST_F(MainWindowTest, EnlargedOnlyTheCommunicationWindowGrows) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QSize start = form->size();
    const std::map<QString, QRect> before = geometries(form.get());
    EXPECT_EQ(before.at(QStringLiteral("communicationGroup")), QRect(0, 467, 601, 137));
    EXPECT_EQ(before.at(QStringLiteral("communicationLog")), QRect(2, 14, 597, 121));

    // 400 wider and 300 taller: the group goes from 601 by 137 to 1001 by 437, and the log inside
    // it from 597 by 121 to 997 by 421, so the margins around the log stay the same.
    form->resize(start + QSize(400, 300));
    QCoreApplication::processEvents();
    const std::map<QString, QRect> grown = geometries(form.get());
    EXPECT_EQ(grown.at(QStringLiteral("communicationGroup")), QRect(0, 467, 1001, 437));
    EXPECT_EQ(grown.at(QStringLiteral("communicationLog")), QRect(2, 14, 997, 421));
    for (const auto& [name, place] : before) {
        // Left out of the comparison are the two that are meant to grow, and the central widget
        // and menu bar, which follow the window's size in any case.
        if (name == QLatin1String("communicationGroup") ||
            name == QLatin1String("communicationLog") || name == QLatin1String("centralWidget") ||
            name == QLatin1String("menuBar"))
            continue;
        EXPECT_EQ(grown.at(name), place) << name.toStdString();
    }

    form->resize(start);
    QCoreApplication::processEvents();
    // The whole maps are compared, the communication window included: growing and shrinking must
    // leave no trace in any named widget.
    EXPECT_EQ(geometries(form.get()), before);
}

TEST_F(MainWindowTest, RegionsAndControlsStandWhereTheLayoutPutsThem) {
    // Each rectangle is x, y, width and height within the control's parent, so the figures of a
    // tool button count from the status bar and not from the window. Connect and Disconnect have
    // the same rectangle on purpose: one is hidden while the other is shown. The three panels
    // share a corner in the same way.
    const std::pair<const char*, QRect> places[] = {
        {"statusRule", {0, 0, 601, 2}},
        {"statusBar", {0, 2, 601, 30}},
        {"stepsRule", {0, 32, 601, 2}},
        {"panel24", {4, 40, 365, 425}},
        {"panel868", {4, 40, 365, 417}},
        {"panel920", {4, 40, 365, 377}},
        {"stepOneLabel", {16, 80, 335, 40}},
        {"stepTwoLabel", {16, 128, 343, 20}},
        {"stepThreeLabel", {16, 160, 185, 20}},
        {"stepFourLabel", {16, 192, 353, 60}},
        {"pcSettingsGroup", {376, 40, 217, 241}},
        {"functionGroup", {376, 288, 217, 177}},
        {"communicationGroup", {0, 467, 601, 137}},
        {"exitTool", {8, 4, 23, 22}},
        {"aboutTool", {40, 4, 23, 22}},
        {"portOpenLight", {456, 0, 25, 29}},
        {"rxLight", {520, 0, 25, 29}},
        {"txLight", {568, 0, 25, 29}},
        {"pcPortList", {104, 32, 97, 21}},
        {"pcFlowList", {104, 128, 97, 21}},
        {"connectButton", {56, 176, 105, 49}},
        {"disconnectButton", {56, 176, 105, 49}},
        {"readButton", {32, 40, 153, 25}},
        {"writeButton", {32, 80, 153, 25}},
        {"restoreButton", {32, 120, 153, 25}},
        {"communicationLog", {2, 14, 597, 121}},
        {"panel24Scroll", {2, 15, 361, 408}},
        {"panel868Scroll", {2, 15, 361, 400}},
        {"panel920Scroll", {2, 15, 361, 360}},
        {"broadcast24Button", {264, 136, 89, 49}},
        {"broadcast868Button", {264, 120, 89, 49}},
        {"broadcast920Button", {264, 120, 89, 49}},
        {"help24Button", {288, 8, 67, 33}},
        {"help868Button", {288, 16, 67, 33}},
        {"help920Button", {288, 8, 67, 33}},
        {"key24Edit", {128, 367, 225, 21}},
        {"key868Edit", {128, 343, 225, 21}},
        {"destHigh24Edit", {176, 136, 77, 21}},
        {"address920Edit", {176, 120, 81, 21}},
        {"flow24List", {176, 300, 177, 21}},
    };
    for (const auto& [name, rect] : places) {
        EXPECT_EQ(child<QWidget>(name)->geometry(), rect) << name;
    }
    EXPECT_EQ(child<QGroupBox>("panel24")->title(), QStringLiteral(" Radio Modem Settings "));
    EXPECT_EQ(child<QGroupBox>("pcSettingsGroup")->title(),
              QStringLiteral(" PC Communication Settings "));
    EXPECT_EQ(child<QGroupBox>("functionGroup")->title(), QStringLiteral(" Function "));
    EXPECT_EQ(child<QGroupBox>("communicationGroup")->title(),
              QStringLiteral(" Communication Window "));
    // Each scroll area hangs directly in its panel, which is what makes the offsets of 2 and 15 in
    // the table distances from the panel's own corner.
    EXPECT_EQ(child<QScrollArea>("panel24Scroll")->parentWidget(), child<QWidget>("panel24"));
    EXPECT_EQ(child<QScrollArea>("panel868Scroll")->parentWidget(), child<QWidget>("panel868"));
    EXPECT_EQ(child<QScrollArea>("panel920Scroll")->parentWidget(), child<QWidget>("panel920"));
}

TEST_F(MainWindowTest, MenuItemsHaveTheirCaptionsPicturesAndOrder) {
    struct Item {
        const char* name;
        const char* caption;
        const char* shown;  ///< the caption as the menu draws it
    };
    const Item items[] = {
        {"exitAction", "&Exit", "Exit"},
        {"forceRs485Action", "Force RS&485 mode (868MHz/2.4GHz radio modems)",
         "Force RS485 mode (868MHz/2.4GHz radio modems)"},
        {"forceRs485Action920", "Force RS485 mode (&920MHz radio modems)",
         "Force RS485 mode (920MHz radio modems)"},
        {"forceRs422Action", "Force RS4&22 mode (868MHz/2.4Ghz radio modems)",
         "Force RS422 mode (868MHz/2.4Ghz radio modems)"},
        {"forceRs422Action920", "Force RS422 mode (92&0MHz radio modems)",
         "Force RS422 mode (920MHz radio modems)"},
        {"discoverAction", "Auto &Discover Radio Modems  Baud Rate && Parity",
         "Auto Discover Radio Modems  Baud Rate & Parity"},
        {"aboutAction", "&About", "About"},
    };
    for (const Item& item : items) {
        auto* action = child<QAction>(item.name);
        EXPECT_EQ(action->text().toStdString(), item.caption);
        // iconText() falls back on the caption without its mnemonic marks when no text was set for
        // it: "RS&485" becomes "RS485", and the doubled ampersand of the discovery item becomes a
        // single one.
        EXPECT_EQ(action->iconText().toStdString(), item.shown);
        EXPECT_FALSE(action->icon().isNull()) << item.name;
        EXPECT_TRUE(action->isEnabled()) << item.name;
    }

    const QList<QAction*> bar = form->menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("&Tools"));
    EXPECT_EQ(bar[1]->menu(), child<QMenu>("toolsMenu"));
    EXPECT_EQ(bar[2]->text(), QStringLiteral("&Help"));
    const QList<QAction*> tools = child<QMenu>("toolsMenu")->actions();
    ASSERT_FALSE(tools.isEmpty());
    EXPECT_EQ(tools.back()->objectName(), QStringLiteral("atConsoleAction"))
        << "the AT console is the last item of the Tools menu";
    EXPECT_EQ(tools.back()->text(), QStringLiteral("&AT Console..."));
    std::vector<std::string> fileItems;
    for (QAction* a : child<QMenu>("fileMenu")->actions())
        fileItems.push_back(a->objectName().toStdString());
    ASSERT_FALSE(fileItems.empty());
    EXPECT_EQ(fileItems.back(), "exitAction") << "Exit stays the last item of the File menu";
    std::vector<std::string> helpItems;
    for (QAction* a : child<QMenu>("helpMenu")->actions()) {
        // A separator is noted as "-", so that the comparison below covers the grouping as well as
        // the order.
        helpItems.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    }
    // The whole menu is compared. No further family is registered in this fixture, so the
    // force-mode items are just the drawn ones.
    EXPECT_EQ(helpItems, (std::vector<std::string>{"forceRs485Action", "forceRs485Action920",
                                                   "forceRs422Action", "forceRs422Action920", "-",
                                                   "discoverAction", "-", "aboutAction"}));
}

TEST_F(MainWindowTest, HintedControlsShowTheirTooltipsAndTheOthersNone) {
    const char* netId =
        "Only radio modems with matching Network IDs can communicate with each other.";
    const char* power = "Select the radio modems transmitter output power.";
    const char* rate = "Select the radio modems baud rate.";
    const char* parity = "Select the radio modems parity bit.";
    const char* flow = "Select the radio modems flow control.";
    const char* aes = "Select to enable the AES encryption.";
    const char* key =
        "Sets the AES key used for encryption and decryption. This register can not be read.";
    const char* address =
        "Part of the different addressing modes. See the help for more information.";
    const std::pair<const char*, const char*> tips[] = {
        {"exitTool", "Exit the program"},
        {"aboutTool", "Show about information"},
        {"pcPortList", "Select the PC COM Port"},
        {"pcBaudList", "Select the PC Baud Rate"},
        {"pcParityList", "Select the PC Parity Bit"},
        {"pcFlowList", "Select the PC Flow Control"},
        {"connectButton", "Open the PC COM port"},
        {"disconnectButton", "Close the PC COM port"},
        {"readButton", "Read the radio modems settings"},
        {"writeButton", "Write the current settings to the radio modem"},
        {"restoreButton", "Restore factory settings"},
        {"communicationLog", "Communication traffic"},
        {"channel24List",
         "Only radio modems with the same channel number can communicate with each other."},
        {"networkId24Edit", netId},
        {"destHigh24Edit", address},
        {"destLow24Edit", address},
        {"sourceAddress24Edit", address},
        {"power24List", power},
        {"dataRate24List", rate},
        {"parity24List", parity},
        {"flow24List", flow},
        {"encryption24List", aes},
        {"key24Edit", key},
        {"help24Button", "Show the help file"},
        {"networkId868Edit", netId},
        {"destHigh868Edit",
         "Unicast Mode: Upper 32 bits of the 64 bit destination serial number. Broadcast Mode: Set "
         "to 0x0."},
        {"destLow868Edit",
         "Unicast Mode: Lower 32 bits of the 64 bit destination serial number. Broadcast Mode: Set "
         "to 0xFFFF."},
        {"power868List", power},
        {"dataRate868List", rate},
        {"parity868List", parity},
        {"flow868List", flow},
        {"encryption868List", aes},
        {"key868Edit", key},
        {"help868Button", "Show the help file"},
        {"hoppingChannelList",
         "Only radio modems with the same hopping channel number can communicate with each other."},
        {"networkId920Edit",
         "Only radio modems with matching Network IDs can communicate with each other. Range "
         "0x10-0x7FFF"},
        {"address920Edit",
         "Only radio modems having matching addresses can communitcate with each other."},
        {"power920List", power},
        {"dataRate920List", rate},
        {"parity920List", parity},
        {"flow920List", flow},
        {"help920Button", "Help"},
    };
    // Remembers the widgets that have a hint, so that the next loop can demand an empty one from
    // all the others.
    std::vector<QWidget*> hinted;
    for (const auto& [name, tip] : tips) {
        auto* widget = child<QWidget>(name);
        EXPECT_EQ(widget->toolTip().toStdString(), tip) << name;
        hinted.push_back(widget);
    }
    // Goes through all descendants, unnamed ones included: a hint set on a container or on an
    // inner widget by mistake is found as well.
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (std::find(hinted.begin(), hinted.end(), widget) != hinted.end()) continue;
        EXPECT_TRUE(widget->toolTip().isEmpty()) << widget->objectName().toStdString();
    }
}

/// The control that has the focus, named as in the form: the edit inside a list
/// counts as the list.
std::string focusedControl(QWidget* window) {
    // Climbs from the focused widget to the nearest one with a name of the form's own, since Qt's
    // inner widgets have no name or one that starts with "qt_". Without a focus, or without such
    // an ancestor, the result is empty.
    for (QWidget* w = window->focusWidget(); w != nullptr; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) {
            return w->objectName().toStdString();
        }
    }
    return {};
}

struct FocusCase {
    const char* panel;
    std::vector<std::string> order;
};

// Tab walks the PC settings down to Connect, then the panel on screen from top to
// bottom and left to right (Help at the top right comes first), the function
// buttons and the communication window, and comes round to the port list.
TEST_F(MainWindowTest, TabWalksEachPanelTopToBottomAndLeftToRight) {
    const FocusCase cases[] = {
        {"panel24",
         {"help24Button", "channel24List", "networkId24Edit", "destHigh24Edit", "broadcast24Button",
          "destLow24Edit", "sourceAddress24Edit", "power24List", "dataRate24List", "parity24List",
          "flow24List", "encryption24List", "key24Edit"}},
        {"panel868",
         {"help868Button", "networkId868Edit", "destHigh868Edit", "broadcast868Button",
          "destLow868Edit", "power868List", "dataRate868List", "parity868List", "flow868List",
          "encryption868List", "key868Edit"}},
        {"panel920",
         {"help920Button", "hoppingChannelList", "networkId920Edit", "address920Edit",
          "broadcast920Button", "power920List", "dataRate920List", "parity920List", "flow920List"}},
    };
    form->show();
    QApplication::setActiveWindow(form.get());
    // Focus belongs to the active window. Without this wait, focusWidget() could still be null
    // when the first Tab is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.panel);
        // The order is the panel's reading order: each control stands below the one
        // before it, or on the same row to its right.
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            const QRect before = child<QWidget>(c.order[i - 1].c_str())->geometry();
            const QRect here = child<QWidget>(c.order[i].c_str())->geometry();
            // In panel24, destHigh24Edit stands at (176, 136) and broadcast24Button at (264, 136):
            // the same top and further right, so the button comes second. The comparison relies on
            // the controls of a panel having the same parent, as geometry() counts from there.
            EXPECT_TRUE(here.top() > before.top() ||
                        (here.top() == before.top() && here.left() > before.left()))
                << c.order[i - 1] << " then " << c.order[i];
        }
        // The panels are switched directly instead of by a Read. Tab passes over hidden widgets,
        // so exactly one panel may be visible or the walk would take in another panel's controls.
        for (const char* panel : {"panel24", "panel868", "panel920"}) {
            child<QWidget>(panel)->setVisible(std::string(panel) == c.panel);
        }
        // The port list stands at both ends, which checks that the walk comes full circle.
        // Disconnect is absent because it is hidden while the port is closed.
        std::vector<std::string> expected{"pcPortList", "pcBaudList", "pcParityList", "pcFlowList",
                                          "connectButton"};
        expected.insert(expected.end(), c.order.begin(), c.order.end());
        expected.insert(expected.end(), {"readButton", "writeButton", "restoreButton",
                                         "communicationLog", "pcPortList"});

        // Each case starts from the same control instead of from wherever the walk through the
        // previous panel ended.
        child<QWidget>("pcPortList")->setFocus(Qt::TabFocusReason);
        std::vector<std::string> walked{focusedControl(form.get())};
        // Starts at 1 because the first control is recorded before any key: the number of Tabs is
        // one less than the number of entries.
        for (std::size_t i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked.push_back(focusedControl(form.get()));
        }
        EXPECT_EQ(walked, expected);
    }
}

/// Claims every key an edit field is offered before a shortcut, as an edit field does
/// with Ctrl+E ("end of line") under the desktop key schemes; the offscreen platform's
/// scheme has no such binding, so without this the field would never compete.
class ClaimsEveryKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        // Accepting a ShortcutOverride tells Qt that the field wants the key for itself, so it
        // would not be tried as a shortcut. Returning false lets the event go on to the field as
        // usual.
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        return false;
    }
};

// The keys of the menus work wherever the focus is: Ctrl+E (Verify Settings) also in
// an edit field, which would otherwise take it as "end of line"; Ctrl+Q ends the
// program.
TEST_F(MainWindowTest, MenuKeysWorkWhileAnEditFieldHasTheFocus) {
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    int verified = 0;
    // The count rises only when the action itself is triggered, which is the proof that the key
    // worked as a menu key and was not swallowed by the field.
    QObject::connect(child<QAction>("verifySettingsAction"), &QAction::triggered,
                     [&] { ++verified; });
    // One field is a hex edit inside a panel, which has to be visible before it can take the
    // focus; the other is an editable list outside the panels.
    for (const char* field : {"networkId868Edit", "pcPortList"}) {
        SCOPED_TRACE(field);
        child<QWidget>("panel868")->setVisible(true);
        QWidget* widget = child<QWidget>(field);
        widget->setFocus();
        // The filter has to sit on the widget that really receives the keys, which need not be the
        // one that was asked to take the focus.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Lives for one round of the loop. Qt drops an event filter when its object is destroyed,
        // so nothing has to be removed by hand.
        ClaimsEveryKey claimer;
        focused->installEventFilter(&claimer);
        const int before = verified;
        QTest::keyClick(focused, Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(verified, before + 1);
    }
    // Pressed, it would end the test program's event loop as it ends the program.
    EXPECT_EQ(child<QAction>("exitAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(child<QAction>("exitAction")->shortcutContext(), Qt::WindowShortcut);
}

TEST_F(MainWindowTest, F1OpensTheHelpOfThePanelOnScreen) {
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    using Page = std::int32_t;  // a help page, by the family code it describes
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_FALSE(help->isVisible()) << "no panel, no page";
    const std::pair<const char*, Page> panels[] = {
        {"panel24", 24}, {"panel868", 868}, {"panel920", 920}};
    for (const auto& [panel, page] : panels) {
        SCOPED_TRACE(panel);
        for (const auto& [other, unused] : panels) {
            // F1 chooses its page by the panel on screen, so exactly one panel is made visible in
            // each round.
            child<QWidget>(other)->setVisible(std::string(other) == panel);
        }
        // Hidden again before each key: a help window left open by the previous round would
        // otherwise satisfy the check below.
        help->hide();
        // Showing the help may have taken the activation away from the main window, and the key
        // has to find its shortcut there.
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form.get(),
            Qt::Key_F1);
        EXPECT_TRUE(help->isVisible());
        EXPECT_FALSE(help->pageArea(page)->isHidden());
    }
}

// Read Settings and Restore Factory Settings both have Alt+R: the key moves the focus
// between the two and clicks neither.
TEST_F(MainWindowTest, AltRMovesTheFocusBetweenReadAndRestore) {
    EXPECT_EQ(child<QPushButton>("readButton")->text(), QStringLiteral("&Read Settings"));
    EXPECT_TRUE(child<QPushButton>("restoreButton")->text().startsWith(QStringLiteral("&R")));
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Starts on a control that has no part in Alt+R, so the first press shows which of the two
    // buttons comes first.
    child<QWidget>("pcBaudList")->setFocus();
    std::vector<std::string> focused;
    for (int i = 0; i < 3; ++i) {
        // When one key belongs to two controls, Qt treats it as ambiguous and only moves the focus
        // from one to the next, so the third press comes back to the first button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
        focused.push_back(focusedControl(form.get()));
    }
    EXPECT_EQ(focused, (std::vector<std::string>{"readButton", "restoreButton", "readButton"}));
    // With the port closed, a click on either button would have left "First connect to COM Port!"
    // here, so an empty list does prove that none happened.
    EXPECT_TRUE(messages.empty()) << "nothing was clicked";
    EXPECT_TRUE(memoLines().empty());
}

// The communication window's context menu: Copy and Select All, Save Log As... and
// Clear. (Before the tests that end the program: a dialog's loop ends at once after.)
TEST_F(MainWindowTest, TheLogMenuSavesAndClearsTheCommunicationWindow) {
    form->appendLine("Entering Command Mode...");
    form->appendLine("OK");
    // The caller owns the menu it gets, hence the unique_ptr. The menu is not popped up: its
    // actions are triggered directly.
    const std::unique_ptr<QMenu> menu(form->createLogMenu());
    std::vector<std::string> texts;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) texts.push_back(a->text().remove(QLatin1Char('&')).toStdString());
    }
    for (const char* wanted : {"Copy", "Select All", "Save Log As...", "Clear"}) {
        // rfind() with position 0 tests for a beginning. Qt's own entries, such as Copy, can carry
        // their shortcut behind the caption, so an exact comparison would fail.
        EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                               [&](const std::string& t) { return t.rfind(wanted, 0) == 0; }),
                  texts.end())
            << wanted;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("session.txt"));
    int answered = 0;
    // Triggering the action blocks in the file dialog, so the answer has to come from a timer that
    // fires in the dialog's event loop. As long as no file dialog is the active modal widget, the
    // function books itself again 5 ms later; it is a std::function so that it can name itself.
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            QTimer::singleShot(5, form.get(), answer);
            return;
        }
        // Counted only once a dialog was found, so the check for 1 after the trigger shows that
        // the dialog came up, and came up once.
        ++answered;
        EXPECT_EQ(dialog->objectName(), QStringLiteral("logFileDialog"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Save)->click();
    };
    QTimer::singleShot(0, form.get(), answer);
    menu->findChild<QAction*>(QStringLiteral("saveLogAs"))->trigger();
    EXPECT_EQ(answered, 1);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file holds the two lines logged before, each with its line end. The confirmation is
    // logged after the saving, so it appears in the window but not in the file.
    EXPECT_EQ(saved.readAll().toStdString(), "Entering Command Mode...\nOK\n");
    EXPECT_EQ(memoLines().back(), "Log saved to " + path.toStdString() + ".");

    menu->findChild<QAction*>(QStringLiteral("clearLog"))->trigger();
    EXPECT_TRUE(memoLines().empty());
}

struct HandlerCase {
    const char* name;
    std::function<void(vextan::test::MainWindowTest&)> click;
};

// With the port closed, each procedure behind a button or menu item answers with its
// first precondition: the click reached the right procedure and sent nothing.
TEST_F(MainWindowTest, ButtonsAndMenuItemsReachTheirProceduresWhichNeedAnOpenPort) {
    // These helpers build a click to be carried out later on the fixture passed in, so that the
    // table can name a control without looking it up while the table is being filled.
    auto button = [](const char* name) {
        return [name](MainWindowTest& t) { t.child<QPushButton>(name)->click(); };
    };
    auto item = [](const char* name) {
        return [name](MainWindowTest& t) { t.child<QAction>(name)->trigger(); };
    };
    const HandlerCase cases[] = {
        {"readButton", button("readButton")},
        {"writeButton", button("writeButton")},
        {"restoreButton", button("restoreButton")},
        {"forceRs485Action", item("forceRs485Action")},
        {"forceRs485Action920", item("forceRs485Action920")},
        {"forceRs422Action", item("forceRs422Action")},
        {"forceRs422Action920", item("forceRs422Action920")},
        {"discoverAction", item("discoverAction")},
        {"applySettingsFileAction", item("applySettingsFileAction")},
    };
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, since all of them expect the same text and one left over from the
        // previous click would pass for the new one.
        messages.clear();
        c.click(*this);
        // Exactly one box, and the same for all. What each procedure does beyond this check is
        // told apart in the test with an open line further down.
        EXPECT_EQ(messages, std::vector<std::string>{"First connect to COM Port!"});
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(memoLines().empty());
        EXPECT_TRUE(child<QGroupBox>("panel24")->isHidden());
    }
}

TEST_F(MainWindowTest, BroadcastButtonsFillTheirPanelsAddressFields) {
    vextan::Fields& f = form->fields();
    child<QPushButton>("broadcast24Button")->click();
    // Broadcast is 0x0 in the high part and 0xFFFF in the low part of the address. The blanks fill
    // the eight positions of these fields; the source address has four, hence fewer blanks.
    EXPECT_EQ(f.hex("destHigh24Edit").text(), "0x0       ");
    EXPECT_EQ(f.hex("destLow24Edit").text(), "0xFFFF    ");
    EXPECT_EQ(f.hex("sourceAddress24Edit").text(), "0x0   ");
    child<QPushButton>("broadcast868Button")->click();
    EXPECT_EQ(f.hex("destHigh868Edit").text(), "0x0       ");
    EXPECT_EQ(f.hex("destLow868Edit").text(), "0xFFFF    ");
    child<QPushButton>("broadcast920Button")->click();
    // The 920 MHz panel has a single address field of four positions, which FFFF fills completely.
    EXPECT_EQ(f.hex("address920Edit").text(), "0xFFFF");
    // The buttons only fill fields: they need no open port, and there is neither a box nor a log
    // line.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(memoLines().empty());
}

TEST_F(MainWindowTest, HelpButtonsShowTheirFamilysPage) {
    using Page = std::int32_t;  // a help page, by the family code it describes
    const std::pair<const char*, Page> cases[] = {
        {"help868Button", 868}, {"help24Button", 24}, {"help920Button", 920}};
    for (const auto& [button, page] : cases) {
        SCOPED_TRACE(button);
        child<QPushButton>(button)->click();
        EXPECT_TRUE(help->isVisible());
        // All pages are checked in each round, so a page that a previous button opened must have
        // been hidden again.
        for (const Page other : {868, 24, 920}) {
            EXPECT_EQ(help->pageArea(other)->isHidden(), other != page);
        }
    }
}

TEST_F(MainWindowTest, AboutOpensModally) {
    for (const char* source : {"aboutTool", "aboutAction"}) {
        SCOPED_TRACE(source);
        bool modal = false;
        // The click below returns only when the modal window has closed. The timer fires inside
        // that window's event loop, notes whether it is the modal one and presses OK; without it
        // the test would hang.
        QTimer::singleShot(0, about.get(), [&] {
            modal = QApplication::activeModalWidget() == about.get();
            about->okClicked();
        });
        if (std::string(source) == "aboutAction") {
            child<QAction>(source)->trigger();
        } else {
            child<QToolButton>(source)->click();
        }
        EXPECT_TRUE(modal);
        EXPECT_FALSE(about->isVisible());
    }
}

TEST_F(MainWindowTest, MessageAndErrorBoxesAreTitledVextanWithOneOk) {
    // An empty hook brings back the real boxes that the fixture otherwise replaces, as this test
    // is about their looks.
    form->setBoxHook({});
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton*> buttons;
    };
    // Has to be called before the box opens: the timer then fires in the box's own event loop,
    // records what it shows and closes it. The target is held by reference and must still exist at
    // that moment, as the locals below do.
    auto inspectNextBox = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = {box->windowTitle(), box->text(), box->icon(), box->buttons()};
            box->button(QMessageBox::Ok)->click();
        });
    };
    Seen message;
    inspectNextBox(message);
    form->messageBox("Reading modem settings complete!");
    EXPECT_EQ(message.title, QStringLiteral("Vextan"));
    EXPECT_EQ(message.text, QStringLiteral("Reading modem settings complete!"));
    // A plain message carries no icon, which sets it apart from the critical icon of an error
    // further down.
    EXPECT_EQ(message.icon, QMessageBox::NoIcon);
    EXPECT_EQ(message.buttons.size(), 1);

    // An error of the port layer that escapes a handler, with the full-stop rule.
    Seen error;
    inspectNextBox(error);
    // guarded() catches the exception, shows it as an error box and answers false. The thrown text
    // has no full stop; the box adds one.
    EXPECT_FALSE(
        form->core().guarded([] { throw vextan::PortError("WriteFile function failed"); }));
    EXPECT_EQ(error.title, QStringLiteral("Vextan"));
    EXPECT_EQ(error.text, QStringLiteral("WriteFile function failed."));
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.buttons.size(), 1);
}

TEST_F(MainWindowTest, AFailedConnectShowsThePortErrorAndConnectStays) {
    pcList(*form, "pcPortList")->setText("/dev/vextan-no-such-port");
    child<QPushButton>("connectButton")->click();
    ASSERT_EQ(errors.size(), 1U);
    // Only the beginning and the device name are checked; the wording between and after them is
    // left open.
    EXPECT_EQ(errors[0].rfind("Unable to open com port", 0), 0U) << errors[0];
    EXPECT_NE(errors[0].find("/dev/vextan-no-such-port"), std::string::npos) << errors[0];
    // A failed attempt leaves the pair of buttons as it was, with Connect on show, so that the
    // operator can try again.
    EXPECT_FALSE(child<QPushButton>("connectButton")->isHidden());
    EXPECT_TRUE(child<QPushButton>("disconnectButton")->isHidden());
    EXPECT_FALSE(child<vextan::app::ComLed>("portOpenLight")->isLit());
}

/// Types `text` into the PC list `name` with the keyboard, in place of its text.
void typeInto(vextan::app::MainWindow& form, const char* name, const QString& text) {
    QLineEdit* edit = form.findChild<QComboBox*>(QString::fromLatin1(name))->lineEdit();
    ASSERT_NE(edit, nullptr) << name;
    // With everything selected, the first key replaces the old text. Unlike a text set through
    // pcList(), this sends real key events and so sets off what the window does when an operator
    // edits a list.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // A completer may add the rest of an item to a typed beginning. The check keeps a case from
    // going on with a text other than the one it names.
    ASSERT_EQ(edit->text(), text) << name << ": the completer changed the typed text";
}

// Connect judges the lists' texts as the operator typed them: a text that names
// nothing is named in the message box, and nothing is opened.
TEST_F(MainWindowTest, ConnectRefusesATypedTextThatNamesNothingByItsOwnText) {
    const struct {
        const char* list;
        QString typed;
        std::string message;
    } cases[] = {
        {"pcPortList", QStringLiteral("COM11"), "Invalid COM port: COM11"},
        {"pcPortList", QStringLiteral("ttyUSB0 "), "Invalid COM port: ttyUSB0 "},
        {"pcBaudList", QStringLiteral("19k2"), "Invalid baud rate: 19k2"},
        {"pcParityList", QStringLiteral(" mark"), "Invalid parity:  mark"},
        {"pcFlowList", QStringLiteral("xon"), "Invalid flow control: xon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Puts all four lists back to the default line, so that the one typed into next is the
        // only thing that Connect can refuse.
        form->showPcLine(vextan::PcLine{});
        messages.clear();
        typeInto(*form, c.list, c.typed);
        child<QPushButton>("connectButton")->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(errors.empty());
        EXPECT_FALSE(form->core().connection.Connected());
        EXPECT_FALSE(child<QPushButton>("connectButton")->isHidden());
        // The refused text stays in the list for the operator to correct.
        EXPECT_EQ(pcList(*form, c.list)->text(), c.typed.toStdString());
    }
}

// What the operator types is the connection's line at once, before any Connect: a
// discovery or a Restore Factory starts from what the lists show.
TEST_F(MainWindowTest, TheOperatorsTypingIsHeldAsTheLine) {
    typeInto(*form, "pcBaudList", QStringLiteral("57600 "));
    typeInto(*form, "pcFlowList", QStringLiteral("hardware"));
    // The typing went to the port thread as jobs; this one runs after them.
    ASSERT_TRUE(form->runOnPort([](vextan::Core&) {}));
    // The trailing blank and the small letters are still there: the line holds the text as typed
    // and not the item that it names.
    EXPECT_EQ(form->core().connection.line(),
              (vextan::PcLine{"COM1", "57600 ", "NONE", "hardware"}));
    EXPECT_EQ(pcList(*form, "pcBaudList")->text(), "57600 ");
}

// A typed text that names an item (case and blanks aside) or a device opens it; the
// lists keep the texts as typed.
TEST_F(MainWindowTest, ConnectOpensTheLineTheOperatorTyped) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    // The three typed texts each take another way to a valid setting: a device path instead of a
    // COMn name, a rate with a blank before it, and a parity in small letters.
    typeInto(*form, "pcPortList", QString::fromStdString(pty.path()));
    typeInto(*form, "pcBaudList", QStringLiteral(" 19200"));
    typeInto(*form, "pcParityList", QStringLiteral("even"));
    child<QPushButton>("connectButton")->click();
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(form->core().connection.Connected());
    EXPECT_TRUE(child<QPushButton>("connectButton")->isHidden());
    EXPECT_FALSE(child<QPushButton>("disconnectButton")->isHidden());
    // Connecting has not tidied the texts up: the line still has the blank and the small letters,
    // although the port is open at the rate they name.
    EXPECT_EQ(form->core().connection.line(),
              (vextan::PcLine{pty.path(), " 19200", "even", "NONE"}));
    // The rate the port was opened at, as the line shows it.
    const int slave = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Terminal settings belong to the device and not to one descriptor, so this second opening
    // sees the rate that the program set.
    ASSERT_GE(slave, 0);
    termios t{};
    EXPECT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    ::close(slave);
    EXPECT_EQ(pcList(*form, "pcBaudList")->text(), " 19200");
    EXPECT_EQ(pcList(*form, "pcParityList")->text(), "even");
}

TEST_F(MainWindowTest, ExitWithThePortOpenClosesItFirst) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    pcList(*form, "pcPortList")->setText(pty.path());
    child<QPushButton>("connectButton")->click();
    ASSERT_TRUE(errors.empty()) << errors[0];
    ASSERT_TRUE(form->core().connection.Connected());
    // Connect and Disconnect have changed places, and the light is on: the state that Exit has to
    // undo.
    EXPECT_TRUE(child<QPushButton>("connectButton")->isHidden());
    EXPECT_FALSE(child<QPushButton>("disconnectButton")->isHidden());
    EXPECT_TRUE(child<vextan::app::ComLed>("portOpenLight")->isLit());

    child<QAction>("exitAction")->trigger();
    // Checked as soon as trigger() returns, without giving the event loop another turn: the port
    // is already closed, the window is marked as ending and the light is out.
    EXPECT_FALSE(form->core().connection.Connected());
    EXPECT_TRUE(form->isEnding());
    EXPECT_FALSE(child<vextan::app::ComLed>("portOpenLight")->isLit());
}

TEST_F(MainWindowTest, ClosingTheWindowClosesThePort) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    pcList(*form, "pcPortList")->setText(pty.path());
    form->connectClicked();
    ASSERT_TRUE(form->core().connection.Connected());
    form->show();
    // Closing the window is the second way out and must end the same way as Exit does, with the
    // port closed and the window marked as ending.
    form->close();
    EXPECT_FALSE(form->core().connection.Connected());
    EXPECT_TRUE(form->isEnding());
}

struct ProcedureCase {
    const char* name;
    std::function<void(MainWindowTest&)> click;
    std::string firstLine;           ///< the first line the procedure logs
    std::string sent;                ///< the bytes it put on the line, no modem answering
    std::vector<std::string> boxes;  ///< the message boxes it shows
};

// With the port open on a line where no modem answers, every procedure runs its own
// steps to their end: its own first log line, its own commands on the line and its own
// closing message. The 100 ms tick is driven faster, so the waits take milliseconds;
// each fast tick first takes in what the program has sent.
TEST_F(MainWindowTest, ButtonsAndMenuItemsEachRunTheirOwnProcedureOnTheLine) {
    // FastLine ticks the window and collects the bytes sent; the two references are only short
    // names for its members.
    FastLine fast(*form);
    Pty& pty = fast.pty;
    std::string& sent = fast.sent;
    ASSERT_FALSE(pty.path().empty());
    auto button = [](const char* name) {
        return [name](MainWindowTest& t) { t.child<QPushButton>(name)->click(); };
    };
    auto item = [](const char* name) {
        return [name](MainWindowTest& t) { t.child<QAction>(name)->trigger(); };
    };
    // Write and Restore both begin with the network ID. Without an answer they stop at that first
    // register: Write has sent the 1234 of the panel, Restore the factory value 7FFF.
    const std::string writeSent = "+++ATID1234\r";
    const std::string restoreSent = "+++ATID7FFF\r";
    // Discovery makes 24 attempts, and in each of them only "+++" goes out, as nothing answers it.
    std::string probes;
    for (int i = 0; i < 24; ++i) probes += "+++";
    // Read and Verify need the hardware version first, so they end after ATHV. The force-mode
    // procedures behave differently: they send their whole sequence although nothing answers, and
    // only report at the end that it was not confirmed.
    const ProcedureCase cases[] = {
        {"readButton",
         button("readButton"),
         "Reading modem settings...",
         "+++ATHV\r",
         {"Error reading settings!"}},
        {"writeButton",
         button("writeButton"),
         "Writing modem settings...",
         writeSent,
         {"Error writing network ID!", "Error writing settings!"}},
        {"restoreButton",
         button("restoreButton"),
         "Restore factory settings...",
         restoreSent,
         {"Error writing network ID!", "Error restoring factory settings!"}},
        {"forceRs485Action",
         item("forceRs485Action"),
         "Forcing RS485 Mode...",
         "+++ATD77\rATWR\rATCN\r",
         {"Forcing RS485 Mode not confirmed: the modem did not answer OK to every command."}},
        {"forceRs485Action920",
         item("forceRs485Action920"),
         "Forcing RS485 Mode...",
         "+++ATCS3\rATRT0\rATWR\rATCN\r",
         {"Forcing RS485 Mode not confirmed: the modem did not answer OK to every command."}},
        {"forceRs422Action",
         item("forceRs422Action"),
         "Forcing RS422 Mode...",
         "+++ATD74\rATWR\rATCN\r",
         {"Forcing RS422 Mode not confirmed: the modem did not answer OK to every command."}},
        {"forceRs422Action920",
         item("forceRs422Action920"),
         "Forcing RS422 Mode...",
         "+++ATCS4\rATRT0\rATWR\rATCN\r",
         {"Forcing RS422 Mode not confirmed: the modem did not answer OK to every command."}},
        {"discoverAction",
         item("discoverAction"),
         "Auto Discovering Radio Modems Baud Rate & Parity...",
         probes,
         {"Cannot find setttings!"}},
        {"verifySettingsAction",
         item("verifySettingsAction"),
         "Verifying modem settings...",
         "+++ATHV\r",
         {"Error verifying settings!"}},
    };
    vextan::Fields& f = form->fields();
    for (const ProcedureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new connection at 9600 baud without parity or flow control, whatever
        // state the procedure before it left the port and the lists in.
        form->disconnectClicked();
        pcList(*form, "pcPortList")->setText(pty.path());
        pcList(*form, "pcBaudList")->setIndex(3);
        pcList(*form, "pcParityList")->setIndex(0);
        pcList(*form, "pcFlowList")->setIndex(0);
        form->connectClicked();
        ASSERT_TRUE(form->core().connection.Connected());
        // An 868 MHz modem read before, with a network ID of its own in the panel.
        form->core().modemFamily = 868;
        // The panels are set by hand to what a Read would have left, since no modem answers on
        // this line.
        f.control("panel24").setVisible(false);
        f.control("panel920").setVisible(false);
        f.control("panel868").setVisible(true);
        f.hex("networkId868Edit").setText("0x1234");
        f.hex("destHigh868Edit").setText("0x0");
        f.hex("destLow868Edit").setText("0xFFFF");
        // Every list of the panel gets one of its items, so that no field gives Write a reason to
        // refuse before it sends anything.
        f.list("power868List").setIndex(4);
        f.list("dataRate868List").setIndex(3);
        f.list("parity868List").setIndex(0);
        f.list("flow868List").setIndex(0);
        f.list("encryption868List").setIndex(0);
        child<QPlainTextEdit>("communicationLog")->clear();
        messages.clear();
        // First takes out and drops what is still waiting on the line, then empties the record, so
        // that the comparison starts with the first byte of this case.
        pty.written();
        sent.clear();

        c.click(*this);
        // Adds what was sent after the last fast tick.
        sent += pty.written();

        EXPECT_TRUE(errors.empty()) << errors.front();
        const std::vector<std::string> lines = memoLines();
        ASSERT_FALSE(lines.empty());
        // The first log line is enough to name the procedure that ran, and the lines after it are
        // not pinned here.
        EXPECT_EQ(lines.front(), c.firstLine);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(messages, c.boxes);
    }
}

// A register write logs the command it sends, which ends with its carriage return;
// the communication window shows it on its own line, with no empty line after it.
TEST_F(MainWindowTest, ALoggedCommandTakesOneLineWithoutAnEmptyLineAfterIt) {
    FastLine fast(*form);
    Pty& pty = fast.pty;
    std::string& sent = fast.sent;
    ASSERT_FALSE(pty.path().empty());
    vextan::Fields& f = form->fields();
    pcList(*form, "pcPortList")->setText(pty.path());
    form->connectClicked();
    ASSERT_TRUE(form->core().connection.Connected());
    // Set by hand as no Read has run. Restore then takes the 920 MHz sequence, whose first write
    // is ATHP0, and stops there for want of an answer.
    form->core().modemFamily = 920;
    f.control("panel920").setVisible(true);
    child<QPushButton>("restoreButton")->click();
    sent += pty.written();

    EXPECT_EQ(sent, "+++ATHP0\r") << "what is sent keeps its carriage return";
    const std::vector<std::string> lines = memoLines();
    // In the log the command stands on its own, without the "+++" before it and without its
    // carriage return.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ATHP0"), lines.end());
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.empty()) << "an empty line in the communication window";
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
    // The number of text blocks in the widget must equal the number of lines read from it.
    EXPECT_EQ(child<QPlainTextEdit>("communicationLog")->blockCount(),
              static_cast<int>(lines.size()));
}

// A signal (SIGTERM, SIGINT, SIGHUP reach the window as endOnSignal) while a Read
// waits for the modem: the read ends at that wait, the modem, which answered "+++",
// is sent out of command mode, and the program closes its port, leaving no lock
// behind, and ends.
TEST_F(MainWindowTest, ASignalDuringAReadSendsTheModemOutOfCommandModeClosesThePortAndEnds) {
    FastLine fast(*form);
    Pty& pty = fast.pty;
    std::string& sent = fast.sent;
    ASSERT_FALSE(pty.path().empty());
    bool answered = false;
    bool signalled = false;
    // Plays the modem on each fast tick: it answers the first "+++" and then falls silent. The two
    // flags make each step happen once, as later ticks find the same end of the sent text.
    fast.onTick = [&] {
        if (!answered && sent.ends_with("+++")) {
            answered = true;
            pty.answer("OK\r");
        }
        // The modem stays silent after "ATHV": the signal comes during that wait.
        if (!signalled && sent.ends_with("ATHV\r")) {
            signalled = true;
            form->endOnSignal();
        }
    };
    pcList(*form, "pcPortList")->setText(pty.path());
    form->connectClicked();
    ASSERT_TRUE(form->core().connection.Connected());
    // The lock's name can be empty, and the file may not exist where the folder cannot be used.
    // Its presence is therefore noted while connected, and its removal demanded only if it was
    // there.
    const std::string lock =
        vextan::portlock::lockPath(pty.path(), vextan::portlock::standardFolders());
    const bool locked = !lock.empty() && QFile::exists(QString::fromStdString(lock));

    child<QPushButton>("readButton")->click();
    // Lets work that the end of the read has queued run before the results are looked at.
    QCoreApplication::processEvents();
    sent += pty.written();

    EXPECT_TRUE(signalled);
    // ATCN follows although the read was broken off. Without it the modem would be left in command
    // mode and would go on taking data for commands.
    EXPECT_EQ(sent, "+++ATHV\rATCN\r");
    EXPECT_TRUE(form->isEnding());
    EXPECT_FALSE(form->core().connection.Connected());
    EXPECT_TRUE(messages.empty()) << "no box after a signal: " << messages.front();
    // A "No reply" line would mean that the wait for ATHV ran to its limit instead of being cut
    // short by the signal.
    for (const std::string& line : memoLines()) {
        EXPECT_EQ(line.find("No reply"), std::string::npos) << "the read ran out its wait";
    }
    if (locked) {
        EXPECT_FALSE(QFile::exists(QString::fromStdString(lock))) << lock;
    }
    // Taking the device's lock anew is the direct proof that the program has given it back; 0
    // means that it was obtained.
    vextan::portlock::DeviceLock device;
    EXPECT_EQ(device.acquire(pty.path()), 0) << "the device is still held";
}

TEST_F(MainWindowTest, WhileAnExchangeRunsOnlyTheControlsThatStartOneAreDisabled) {
    const char* exchangeButtons[] = {"readButton", "writeButton", "restoreButton"};
    const char* exchangeItems[] = {
        "forceRs485Action", "forceRs485Action920",  "forceRs422Action",       "forceRs422Action920",
        "discoverAction",   "verifySettingsAction", "applySettingsFileAction"};
    // What stays live does not start an exchange of its own. Disconnect and Exit have to work
    // meanwhile, as they are the way out of a long one, and the Broadcast buttons only fill
    // fields.
    const char* liveButtons[] = {"connectButton",      "disconnectButton",   "broadcast24Button",
                                 "help24Button",       "broadcast868Button", "help868Button",
                                 "broadcast920Button", "help920Button"};
    const char* liveItems[] = {"exitAction", "aboutAction", "openSettingsAction",
                               "saveSettingsAsAction"};
    bool ran = false;
    bool nestedRan = false;
    // The exchange runs on the port thread; the controls are looked at on the GUI thread.
    form->runOnPort([&](vextan::Core& core) {
        core.exchange([&] {
            ran = true;
            // Widgets may be touched only on the GUI thread, so the port thread hands the checks
            // over from the middle of the exchange.
            form->onGui([&] {
                for (const char* name : exchangeButtons)
                    EXPECT_FALSE(child<QPushButton>(name)->isEnabled()) << name;
                for (const char* name : exchangeItems)
                    EXPECT_FALSE(child<QAction>(name)->isEnabled()) << name;
                for (const char* name : liveButtons)
                    EXPECT_TRUE(child<QPushButton>(name)->isEnabled()) << name;
                for (const char* name : liveItems)
                    EXPECT_TRUE(child<QAction>(name)->isEnabled()) << name;
                EXPECT_TRUE(child<QPlainTextEdit>("communicationLog")->isEnabled());
                // A handler called directly meanwhile runs nothing.
                form->readClicked();
            });
            // A second exchange started meanwhile is refused.
            core.exchange([&] { nestedRan = true; });
        });
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(nestedRan);
    // The port is closed, so a Read that had run would have left its "First connect to COM Port!"
    // here.
    EXPECT_TRUE(messages.empty()) << "the refused Read Settings did not run";
    // The disabling ends with the exchange: the same controls must be usable again as soon as it
    // is over.
    for (const char* name : exchangeButtons)
        EXPECT_TRUE(child<QPushButton>(name)->isEnabled()) << name;
    for (const char* name : exchangeItems) EXPECT_TRUE(child<QAction>(name)->isEnabled()) << name;
}

TEST_F(MainWindowTest, EndingWhileAProcedureWaitsEndsItQuietly) {
    bool finishedWait = false;
    bool completed = true;
    int ticksLeft = 0;
    // 150 ms is late enough for the wait to have begun and far before its end, which would take 50
    // ticks of 100 ms.
    QTimer::singleShot(150, form.get(), [this] { form->exitClicked(); });
    form->runOnPort([&](vextan::Core& core) {
        // Exit breaks off the wait in such a way that the rest of the job is not reached:
        // finishedWait stays false, and exchange() reports false because the job did not complete.
        completed = core.exchange([&] {
            core.channel.tickWait(50);  // five seconds unless the end cuts it short
            finishedWait = true;
        });
        // What is left of the 50 ticks is the proof that the wait was cut short and did not run
        // out.
        ticksLeft = core.channel.ticksLeft();
    });
    EXPECT_FALSE(completed);
    EXPECT_FALSE(finishedWait);
    EXPECT_GT(ticksLeft, 0) << "the wait ran its whole length";
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(messages.empty());
    // Once the window is ending, a message is dropped before it reaches even the hook, so no box
    // can hold up the end.
    form->messageBox("shown after the end?");
    EXPECT_TRUE(messages.empty());
}

/// What the four PC lists show: each one's text and selected item.
std::vector<std::pair<std::string, int>> pcLists(const vextan::app::MainWindow& form) {
    std::vector<std::pair<std::string, int>> lists;
    for (const char* name : {"pcPortList", "pcBaudList", "pcParityList", "pcFlowList"}) {
        // Text and index are taken together, because a typed text such as "odd " stands in the
        // list with index -1, and either alone would not show that it was put back.
        const auto list = pcList(form, name);
        lists.emplace_back(list->text(), list->index());
    }
    return lists;
}

// The search shows each attempt in its progress dialog; Cancel ends it at its next
// wait with the port closed, the PC lists as they were and one line in the log. The
// tick is driven fast, as above.
TEST_F(MainWindowTest, DiscoveryShowsEachAttemptAndCancelPutsThePcSideBack) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    pcList(*form, "pcPortList")->setText(pty.path());
    // Baud index 5 is 38400 and flow index 1 is HARDWARE, as the line at the end shows. The first
    // attempts run at other rates and without parity, so a line that was not put back would be
    // noticed.
    pcList(*form, "pcBaudList")->setIndex(5);
    // The operator types the parity as a text of their own, which names ODD.
    typeInto(*form, "pcParityList", QStringLiteral("odd "));
    pcList(*form, "pcFlowList")->setIndex(1);
    const auto before = pcLists(*form);
    ASSERT_EQ(before[2], (std::pair<std::string, int>{"odd ", -1}));
    form->connectClicked();
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_TRUE(form->core().connection.Connected());

    std::vector<std::string> shown;
    QString title;
    QString cancelText;
    bool modal = true;
    bool cancelled = false;
    bool returnPressed = false;
    QTimer fastTicks;
    // One timer plays both sides: it ticks the window so that waits pass quickly, and acts as the
    // operator at the dialog. It can fire because the event loop keeps turning while the search
    // runs on the port thread.
    QObject::connect(&fastTicks, &QTimer::timeout, form.get(), [&] {
        // Read and dropped: no modem answers in this test, and the bytes would otherwise pile up
        // on the line.
        pty.written();
        form->onTick();
        // Looked up anew at each tick, as the dialog appears only after the search has begun and
        // is gone when it ends; a pointer kept from an earlier tick could dangle.
        auto* dialog = form->findChild<QProgressDialog*>(QStringLiteral("discoveryProgress"));
        if (dialog == nullptr || !dialog->isVisible() || cancelled) return;
        const std::string text = dialog->labelText().toStdString();
        // Many ticks fall into one attempt, so a text is recorded only when it differs from the
        // last one.
        if (shown.empty() || shown.back() != text) shown.push_back(text);
        if (shown.size() == 2 && !returnPressed) {
            // A stray Return, on the dialog or on its focused button, goes on searching.
            returnPressed = true;
            auto* button = dialog->findChild<QPushButton*>();
            ASSERT_NE(button, nullptr);
            button->setFocus();
            // The events are sent straight to each target, so the outcome does not depend on the
            // focus. Press and release both go out, since a button acts on the release.
            for (QWidget* target : {static_cast<QWidget*>(dialog), static_cast<QWidget*>(button)}) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &release);
            }
            return;
        }
        // Cancel is pressed in the third attempt, which explains the three texts in the dialog and
        // the three "Trying" lines in the log.
        if (shown.size() < 3) return;
        title = dialog->windowTitle();
        modal = dialog->isModal();
        auto* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancelText = cancel->text();
        // Set before the click, so that a tick that comes while the search is winding down does
        // not press Cancel again.
        cancelled = true;
        cancel->click();
    });
    fastTicks.start(1);

    child<QAction>("discoverAction")->trigger();

    EXPECT_TRUE(cancelled);
    EXPECT_EQ(shown, (std::vector<std::string>{"1200 baud, no parity: 1 of 24",
                                               "2400 baud, no parity: 2 of 24",
                                               "4800 baud, no parity: 3 of 24"}));
    EXPECT_EQ(title, QStringLiteral("Vextan"));
    EXPECT_EQ(cancelText, QStringLiteral("Cancel"));
    EXPECT_FALSE(modal) << "the window stays live for Disconnect and Exit";
    EXPECT_EQ(form->findChild<QProgressDialog*>(QStringLiteral("discoveryProgress")), nullptr);

    EXPECT_FALSE(form->core().connection.Connected());
    EXPECT_FALSE(child<QPushButton>("connectButton")->isHidden());
    EXPECT_TRUE(child<QPushButton>("disconnectButton")->isHidden());
    // Everything is back as it was, the typed "odd " with its blank and index -1 included, and
    // nothing is left of the 4800 baud of the last attempt.
    EXPECT_EQ(pcLists(*form), before);
    EXPECT_EQ(form->core().connection.line(),
              (vextan::PcLine{pty.path(), "38400", "odd ", "HARDWARE"}));
    const std::vector<std::string> lines = memoLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Auto discovery cancelled.");
    // Exactly one line for the cancelling, and it is the last: the attempts log nothing after it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Auto discovery cancelled."), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Trying ", 0) == 0; }),
              3);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(child<QAction>("discoverAction")->isEnabled());
}

TEST_F(MainWindowTest, ExitDuringDiscoveryEndsItQuietlyWithItsDialog) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    pcList(*form, "pcPortList")->setText(pty.path());
    form->connectClicked();
    ASSERT_TRUE(form->core().connection.Connected());
    bool dialogSeen = false;
    QTimer fastTicks;
    QObject::connect(&fastTicks, &QTimer::timeout, form.get(), [&] {
        pty.written();
        form->onTick();
        auto* dialog = form->findChild<QProgressDialog*>(QStringLiteral("discoveryProgress"));
        // Once the window is ending, the dialog is left alone, so that Exit is not asked for
        // twice.
        if (dialog == nullptr || !dialog->isVisible() || form->isEnding()) return;
        dialogSeen = true;
        // The blank before the 2 matters: without it "12 of 24" and "22 of 24" would match as
        // well.
        if (dialog->labelText().endsWith(QStringLiteral(" 2 of 24"))) form->exitClicked();
    });
    fastTicks.start(1);

    child<QAction>("discoverAction")->trigger();

    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(form->isEnding());
    EXPECT_EQ(form->findChild<QProgressDialog*>(), nullptr);
    EXPECT_FALSE(form->core().connection.Connected());
    const std::vector<std::string> lines = memoLines();
    // Exit is not the operator's Cancel: the search ends without the line that a cancelling
    // leaves.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Auto discovery cancelled."), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowTest, DiscoveryRefusedAtOnceShowsNoProgress) {
    child<QAction>("discoverAction")->trigger();
    // The refusal comes with its usual message and leaves no dialog behind.
    EXPECT_EQ(messages, std::vector<std::string>{"First connect to COM Port!"});
    EXPECT_EQ(form->findChild<QProgressDialog*>(), nullptr);
}

// Read, Write and Restore show the busy cursor while they run and give the cursor
// back however they end: at their own end, or cut short by Exit.
TEST_F(MainWindowTest, ReadWriteAndRestoreShowTheBusyCursorWhileTheyRun) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    vextan::Fields& f = form->fields();
    std::vector<Qt::CursorShape> seen;
    bool exitAtTick = false;
    int ticks = 0;
    QTimer fastTicks;
    QObject::connect(&fastTicks, &QTimer::timeout, form.get(), [&] {
        pty.written();
        form->onTick();
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // BitmapCursor stands in for "no busy cursor set", so a gap in the middle of a procedure
        // would show as a second entry in the record.
        const Qt::CursorShape shape = cursor != nullptr ? cursor->shape() : Qt::BitmapCursor;
        if (seen.empty() || seen.back() != shape) seen.push_back(shape);
        // The count starts only when exitAtTick is set, as the second half of the condition is not
        // evaluated before that; Exit is then pressed at the fifth tick of the last Read.
        if (exitAtTick && ++ticks == 5) form->exitClicked();
    });
    fastTicks.start(1);
    for (const char* name : {"readButton", "writeButton", "restoreButton"}) {
        SCOPED_TRACE(name);
        form->disconnectClicked();
        pcList(*form, "pcPortList")->setText(pty.path());
        pcList(*form, "pcBaudList")->setIndex(3);
        pcList(*form, "pcParityList")->setIndex(0);
        pcList(*form, "pcFlowList")->setIndex(0);
        form->connectClicked();
        ASSERT_TRUE(form->core().connection.Connected());
        form->core().modemFamily = 868;
        f.control("panel868").setVisible(true);
        // Drops what ticks have seen before the click, when there was no busy cursor yet.
        seen.clear();

        child<QPushButton>(name)->click();

        // A single entry means that the busy cursor was there at the first tick of the procedure
        // and at each one up to the last.
        EXPECT_EQ(seen, std::vector<Qt::CursorShape>{Qt::WaitCursor});
        // Override cursors are kept on a stack in Qt. Null means that it is empty, so each setting
        // was matched by a restoring.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(messages.empty()) << "the procedure ran to its end";
        messages.clear();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();

    seen.clear();
    // The last round left the line connected. This Read is cut short by Exit, and the cursor has
    // to be given back on that way out as well.
    exitAtTick = true;
    child<QPushButton>("readButton")->click();
    EXPECT_TRUE(form->isEnding());
    EXPECT_EQ(seen, std::vector<Qt::CursorShape>{Qt::WaitCursor});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, TheCommunicationWindowKeepsTheNewestLineInViewAndStaysEditable) {
    auto* memo = child<QPlainTextEdit>("communicationLog");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // 60 lines are far more than the log's 121 pixels can show, so the scroll bar gets a range and
    // its place can be checked.
    for (int i = 0; i < 60; ++i) form->appendLine("Reading line " + std::to_string(i) + "...");
    // appendLine() takes Windows-1252, while memoLines() returns UTF-8, hence the two spellings of
    // the degree sign in this test.
    form->appendLine(
        "25\xB0"
        "C");
    QCoreApplication::processEvents();
    const std::vector<std::string> lines = memoLines();
    ASSERT_EQ(lines.size(), 61U);
    EXPECT_EQ(lines.front(), "Reading line 0...");
    EXPECT_EQ(lines.back(), "25\u00B0C");
    EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
    // The bar stands at its very end, so the line added last is the one in view.
    EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

/// The room a push button's caption needs: its widest line beside the picture, its
/// lines one above the other, inside the button's frame and margins. (The style's
/// size hint would also ask for a minimum width that has nothing to do with fit.)
QSize neededForCaption(const QPushButton* button) {
    const QFontMetrics metrics = button->fontMetrics();
    QString caption = button->text();
    // A doubled ampersand is drawn as one and a single one is not drawn at all. The doubled ones
    // are parked as a control character while the single ones are removed, and then come back as
    // one; removing all at once would lose them.
    caption.replace(QLatin1String("&&"), QLatin1String("\x01"));
    caption.remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    int widest = 0;
    const QStringList lines = caption.split(QLatin1Char('\n'));
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    // The margin is added once and the frame for each side, the way Qt's common style sizes a push
    // button.
    int width = widest + margin + 2 * frame;
    if (!button->icon().isNull()) width += button->iconSize().width() + 4;
    // The three lines of a Broadcast caption thus need three line heights and the frame, which
    // must fit into the button's 49 pixels.
    const int height = static_cast<int>(lines.size()) * metrics.lineSpacing() + 2 * frame;
    return {width, height};
}

// The layout's boxes hold their captions in the font the program uses.
TEST_F(MainWindowTest, EveryCaptionFitsItsBox) {
    for (QLabel* label : form->findChildren<QLabel*>()) {
        // The search also finds labels of other windows that are children of this one; window()
        // keeps the check to those that stand on the form itself.
        if (label->window() != form.get() || label->text().isEmpty()) continue;
        SCOPED_TRACE(label->objectName().toStdString());
        // A wrapped label has its width fixed by the layout, so the question is how high its text
        // becomes. Any other label has to hold its text in one piece, which the size hint
        // measures.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        } else {
            EXPECT_LE(label->sizeHint().width(), label->width());
            EXPECT_LE(label->sizeHint().height(), label->height());
        }
    }
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        if (button->window() != form.get()) continue;
        SCOPED_TRACE(button->objectName().toStdString());
        const QSize needed = neededForCaption(button);
        EXPECT_LE(needed.width(), button->width());
        EXPECT_LE(needed.height(), button->height());
    }
    for (QGroupBox* group : form->findChildren<QGroupBox*>()) {
        EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width());
    }
    for (QComboBox* box : form->findChildren<QComboBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        const int room = vextan::app::listTextRoom(box);
        // The letters of a list may be set closer together to make its items fit, but by no more
        // than 1, so that they stay readable.
        EXPECT_GE(box->font().letterSpacing(), -1.0);
        for (int i = 0; i < box->count(); ++i) {
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->itemText(i)), room)
                << box->itemText(i).toStdString();
        }
    }
}

// The wrapped instructions break where their runs of blanks push the next words.
TEST_F(MainWindowTest, InstructionLabelsWrapIntoTwoAndThreeLines) {
    for (const auto& [name, lines] :
         {std::pair<const char*, int>{"stepOneLabel", 2}, {"stepFourLabel", 3}}) {
        auto* label = child<QLabel>(name);
        const int lineHeight = label->fontMetrics().lineSpacing();
        const int height = label->heightForWidth(label->width());
        // Adding half a line before the division rounds to the nearest number of lines: with a
        // line height of 16 and a label height of 47, (47 + 8) / 16 gives 3, where 47 / 16 would
        // give 2.
        EXPECT_EQ((height + lineHeight / 2) / lineHeight, lines) << name;
    }
}

// Every control of the tables is in the form, of the kind its row says; the window's
// adapters are made from these rows by name.
class TableControlTest : public MainWindowTest,
                         public ::testing::WithParamInterface<vextan::ControlRow> {};

TEST_P(TableControlTest, ExistsInTheFormWithItsKind) {
    const vextan::ControlRow& row = GetParam();
    const std::string name(row.name);
    auto* widget = child<QWidget>(name.c_str());
    ASSERT_NE(widget, nullptr);
    // Control is the widest kind and accepts a group box as well as a push button; each of the
    // other kinds asks for one class.
    switch (row.kind) {
        case vextan::ControlKind::Control:
            EXPECT_TRUE(qobject_cast<QGroupBox*>(widget) || qobject_cast<QPushButton*>(widget))
                << name;
            break;
        case vextan::ControlKind::Label:
            EXPECT_NE(qobject_cast<QLabel*>(widget), nullptr) << name;
            break;
        case vextan::ControlKind::Button:
            EXPECT_NE(qobject_cast<QPushButton*>(widget), nullptr) << name;
            break;
        case vextan::ControlKind::List: {
            auto* box = qobject_cast<QComboBox*>(widget);
            ASSERT_NE(box, nullptr) << name;
            // The items are dereferenced below, so a list row without them has to end the test
            // here.
            ASSERT_NE(row.items, nullptr) << name;
            std::vector<std::string> items;
            for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
            EXPECT_EQ(items, *row.items) << name;
            break;
        }
        case vextan::ControlKind::Hex: {
            auto* edit = qobject_cast<vextan::app::HexEdit*>(widget);
            ASSERT_NE(edit, nullptr) << name;
            // The number of positions decides how a value is cut or filled up, so it must be the
            // one in the row.
            EXPECT_EQ(edit->positions(), row.positions) << name;
            break;
        }
    }
}

// Called while GoogleTest registers the tests, before a fixture has made the application object,
// so the rows have to come from tables and must not need a widget.
std::vector<vextan::ControlRow> tableControls() { return vextan::windowControls(); }

INSTANTIATE_TEST_SUITE_P(Tables, TableControlTest, ::testing::ValuesIn(tableControls()),
                         [](const ::testing::TestParamInfo<vextan::ControlRow>& p) {
                             // The control's name becomes part of the test's name. GoogleTest
                             // wants such names unique and made of letters, digits and
                             // underscores, which the names in the tables have to respect.
                             return std::string(p.param.name);
                         });

// A list exchanged as its text is typed into, so it is editable.
TEST_F(MainWindowTest, EveryListOfATextRegisterIsEditable) {
    for (const vextan::Family& family : vextan::families()) {
        for (const vextan::FieldRow& row : family.rows) {
            // Other kinds of value are passed over: only a register that is exchanged as its text
            // must be able to take a text that is no item.
            if (row.reg->kind != vextan::ValueKind::ListText) continue;
            EXPECT_TRUE(child<QComboBox>(std::string(row.control).c_str())->isEditable())
                << row.control;
        }
    }
}

/// A connected window whose 2.4 GHz panel is shown, as after a read.
void connectWith24Panel(MainWindowTest& t, vextan::app::MainWindow& form, const Pty& pty) {
    pcList(form, "pcPortList")->setText(pty.path());
    form.connectClicked();
    ASSERT_TRUE(form.core().connection.Connected());
    // Family and series are written straight into the core and the panel is shown by hand, as
    // nothing on this line would answer a Read. The connection must be open first, which the
    // assertion above checks.
    form.core().modemFamily = 24;
    form.core().modemSeries = 1;
    t.child<QGroupBox>("panel24")->setVisible(true);
}

// A character that Windows-1252 cannot carry would reach the modem as "?": Write
// refuses it, naming the field, before "+++".
TEST_F(MainWindowTest, ACharacterOutsideWindows1252InTheChannelRefusesTheWrite) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    connectWith24Panel(*this, *form, pty);
    auto* channel = child<QComboBox>("channel24List");
    channel->lineEdit()->clear();
    QTest::keyClicks(channel->lineEdit(), "1");
    // QTest types ASCII only: the omega comes as the key event a keyboard layout sends.
    QKeyEvent omega(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x03A9)));
    QCoreApplication::sendEvent(channel->lineEdit(), &omega);
    // Through the adapter the omega already reads as "?", the same as a question mark typed by the
    // operator. The refusal therefore cannot rest on this text alone.
    ASSERT_EQ(form->fields().list("channel24List").text(), "1?");
    // Taken after connecting, so that the comparison after the click covers the Write alone.
    const std::vector<std::string> linesBefore = memoLines();

    child<QPushButton>("writeButton")->click();

    EXPECT_EQ(messages, std::vector<std::string>{"Channel number holds a character outside "
                                                 "Windows-1252; nothing was sent to the modem."});
    EXPECT_EQ(memoLines(), linesBefore) << "something was sent";
    // Asks for the same refusal as a value, without a click and a box, so that the kind and the
    // field's name can be checked apart from the wording.
    const vextan::Outcome outcome = vextan::checkCommands(form->core(), false);
    EXPECT_EQ(outcome.kind(), vextan::Outcome::Kind::Refused);
    EXPECT_EQ(outcome.field(), "Channel number");
}

// How the window tells the operator each way a procedure ends: the outcome and the
// boxes it shows.
TEST_F(MainWindowTest, EachOutcomeHasItsMessages) {
    vextan::Core& core = form->core();
    using Kind = vextan::Outcome::Kind;

    // Refused: no port.
    EXPECT_EQ(core.run([&] { return vextan::writeSettings(core); }).kind(), Kind::Refused);
    EXPECT_EQ(messages, std::vector<std::string>{"First connect to COM Port!"});

    // The port failed: Connect names a device that is not there.
    messages.clear();
    // open() fails by an exception, so completed() is not reached; run() turns the exception into
    // an outcome and an error box instead of letting it out.
    const vextan::Outcome port = core.run([&] {
        core.connection.takeLine({"/dev/vextan-no-such-port", "9600", "NONE", "NONE"});
        core.connection.open();
        return vextan::Outcome::completed();
    });
    EXPECT_EQ(port.kind(), Kind::PortFailed);
    EXPECT_FALSE(port.message().empty());
    EXPECT_EQ(errors.size(), 1U);
    EXPECT_TRUE(messages.empty());

    // The modem failed: nothing answers the first write of the sequence.
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    // The failed port left an error behind; it has to go so that the check at the end speaks for
    // the modem's failure alone.
    errors.clear();
    connectWith24Panel(*this, *form, pty);
    const vextan::Outcome modem =
        core.run([&] { return vextan::writeFamilySettings(core, 24, false); });
    EXPECT_EQ(modem.kind(), Kind::ModemFailed);
    // The outcome names the command that failed: register CH with the value C, the first write of
    // the sequence.
    EXPECT_EQ(modem.command(), "ATCHC");
    // An absent reply is not the same as an empty or a wrong one: the modem did not answer at all.
    EXPECT_FALSE(modem.reply().has_value());
    EXPECT_EQ(messages, std::vector<std::string>{"Error writing settings!"});
    EXPECT_TRUE(errors.empty());
}

/// A modem on a pseudo-terminal that answers each command it hears from a table,
/// polled on a fast timer that also drives the window's 100 ms tick, so that waits
/// take milliseconds.
class ScriptedLine {
public:
    ScriptedLine(vextan::app::MainWindow& form, std::map<std::string, std::string> replies)
        : m_replies(std::move(replies)) {
        // Polls before it ticks, so that a reply to what was just heard is on the line before the
        // window counts its wait down further.
        QObject::connect(&m_ticks, &QTimer::timeout, &form, [this, &form] {
            poll();
            form.onTick();
        });
        m_ticks.start(1);
    }
    Pty pty;
    /// The commands heard, "+++" and each line with its CR.
    std::vector<std::string> heard;

private:
    void poll() {
        m_pending += pty.written();
        for (;;) {
            std::size_t end = std::string::npos;
            // "+++" has no carriage return and is known by its three characters at the front;
            // anything else is complete only with its CR. So "+++ATHV\r" gives two commands, and
            // an unfinished rest stays in m_pending for the next poll.
            if (m_pending.rfind("+++", 0) == 0) {
                end = 3;
            } else if (const std::size_t cr = m_pending.find('\r'); cr != std::string::npos) {
                end = cr + 1;
            }
            if (end == std::string::npos) return;
            const std::string command = m_pending.substr(0, end);
            m_pending.erase(0, end);
            heard.push_back(command);
            // A command that is not in the table is recorded but not answered, which is how a test
            // plays a modem that stays silent.
            if (const auto it = m_replies.find(command); it != m_replies.end())
                pty.answer(it->second);
        }
    }

    std::map<std::string, std::string> m_replies;
    std::string m_pending;
    // The last member and so the first to be destroyed: no tick can come while the other members
    // are going away.
    QTimer m_ticks;
};

struct AdviceCase {
    const char* name;
    std::map<std::string, std::string> replies;
    std::string message;
    std::string lastLine;
};

// After the message box of a failed read the window says in one line what failed
// and what to check.
TEST_F(MainWindowTest, AFailedReadEndsWithALineSayingWhatToCheck) {
    // The cases part at ATHV: the first modem says nothing to it, the second refuses it and the
    // third answers with something that is no known version. The advice differs accordingly, and
    // the cable is mentioned only where no answer came.
    const AdviceCase cases[] = {
        {"no reply",
         {{"+++", "OK\r"}},
         "Error reading settings!",
         "No reply to ATHV within 2 s: check the cable and the modem's power, the baud rate and "
         "parity (Help \u2192 Auto Discover finds them), and the port."},
        {"ERROR",
         {{"+++", "OK\r"}, {"ATHV\r", "ERROR\r"}},
         "Invalid radio modem type!",
         "The modem answered \"ERROR\" to ATHV: the modem refused this command: check that its "
         "value is one this modem takes and that the panel is the modem's own (Read Settings "
         "first)."},
        {"malformed",
         {{"+++", "OK\r"}, {"ATHV\r", "x?\r"}},
         "Invalid radio modem type!",
         // The modem answered "+++" and ATHV: the line is right, the type is unknown.
         "The modem answered \"x?\" to ATHV: the hardware version \"x?\" names no modem type "
         "this program knows: the modem is of another make or model."},
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        child<QPlainTextEdit>("communicationLog")->clear();
        // A new pseudo-terminal for each case, so its path has to be set and connected to in each
        // round.
        ScriptedLine line(*form, c.replies);
        ASSERT_FALSE(line.pty.path().empty());
        pcList(*form, "pcPortList")->setText(line.pty.path());
        form->connectClicked();
        ASSERT_TRUE(form->core().connection.Connected());
        child<QPushButton>("readButton")->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        ASSERT_FALSE(memoLines().empty());
        EXPECT_EQ(QString::fromStdString(memoLines().back()),
                  QString::fromUtf8(c.lastLine.c_str()));
        // Disconnects while the line still exists: it is destroyed at the end of this round, and
        // the port must not stay open on it.
        form->disconnectClicked();
    }
}

// Tools > AT Console: each line typed is one command with its reply, in one
// command-mode session that closing the console ends; the key never shows.
TEST_F(MainWindowTest, TheAtConsoleSendsEachLineAndLeavesCommandModeWhenClosed) {
    // 32 hex digits that begin with 0011, the piece that the checks below search for in the
    // transcript and the log.
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    // The reply to the key command repeats the key before its OK, so the masking has to cover what
    // the modem sends back as well as what is typed.
    ScriptedLine line(*form, {{"+++", "OK\r"},
                              {"ATID\r", "7FFF\r"},
                              {"ATKY" + key + "\r", "ATKY" + key + "\rOK\r"},
                              {"ATCN\r", "OK\r"}});
    ASSERT_FALSE(line.pty.path().empty());
    form->show();
    // The console is not modal, so trigger() returns while it is open and the test can go on to
    // connect in the main window.
    child<QAction>("atConsoleAction")->trigger();
    auto* console = form->findChild<QDialog*>(QStringLiteral("AtConsoleWindow"));
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->isVisible());
    EXPECT_FALSE(console->isModal());
    auto* command = console->findChild<QLineEdit*>(QStringLiteral("command"));
    auto* transcript = console->findChild<QPlainTextEdit*>(QStringLiteral("transcript"));
    ASSERT_NE(command, nullptr);
    ASSERT_NE(transcript, nullptr);

    // Before Connect nothing is sent.
    QTest::keyClicks(command, "ATID");
    QTest::keyClick(command, Qt::Key_Return);
    // The console answers this line itself. The modem's record at the end has a single ATID, the
    // one typed after Connect.
    EXPECT_TRUE(transcript->toPlainText().endsWith(QStringLiteral("First connect to COM Port!")));

    pcList(*form, "pcPortList")->setText(line.pty.path());
    form->connectClicked();
    ASSERT_TRUE(form->core().connection.Connected());
    QTest::keyClicks(command, "ATID");
    QTest::keyClick(command, Qt::Key_Return);
    EXPECT_TRUE(transcript->toPlainText().endsWith(QStringLiteral("> ATID\n7FFF")))
        << transcript->toPlainText().toStdString();
    EXPECT_TRUE(command->text().isEmpty());

    // Only the key digits are masked, while typed and after a correction.
    QTest::keyClicks(command, QString::fromStdString("ATKY" + key + "9"));
    // A 33rd digit is typed and taken back. The record at the end shows the key with its 32
    // digits, so corrections reach the real text behind the mask.
    QTest::keyClick(command, Qt::Key_Backspace);
    // The field is not switched to password mode, which would hide the command too: ATKY stays
    // readable and only the digits become bullets.
    EXPECT_EQ(command->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(command->text(), QStringLiteral("ATKY") + QString(32, QChar(0x2022)));
    QTest::keyClick(command, Qt::Key_Return);
    EXPECT_TRUE(command->text().isEmpty());
    // The transcript uses asterisks where the edit showed bullets, again one for each digit.
    const QString masked = QStringLiteral("ATKY") + QString(32, QLatin1Char('*'));
    EXPECT_TRUE(transcript->toPlainText().contains(QStringLiteral("> ") + masked));
    EXPECT_FALSE(transcript->toPlainText().contains(QStringLiteral("0011")));
    // The communication window is searched too, as the commands of other procedures are logged
    // there.
    for (const std::string& memo : memoLines()) EXPECT_EQ(memo.find("0011"), std::string::npos);

    // Up and Down walk the commands sent; the key is not kept.
    std::vector<std::string> recalled;
    for (Qt::Key arrow : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(command, arrow);
        recalled.push_back(command->text().toStdString());
    }
    // The history has ATID once, although it was typed twice, and ATKY without its digits. The
    // third Up therefore stays on the oldest entry, the first Down returns to ATKY and the second
    // one to an empty line.
    EXPECT_EQ(recalled, (std::vector<std::string>{"ATKY", "ATID", "ATID", "ATKY", ""}));

    EXPECT_TRUE(console->isVisible()) << "Return sends; it does not close the console";
    console->close();
    EXPECT_FALSE(console->isVisible());
    // ATCN goes out after close() has returned, so the event loop is kept turning until the fourth
    // command is heard, for at most 200 times 10 ms.
    for (int i = 0; i < 200 && line.heard.size() < 4; ++i) QTest::qWait(10);
    // One "+++" serves both commands, and ATCN comes only at the end: the console keeps a single
    // command-mode session open until it is closed.
    EXPECT_EQ(line.heard,
              (std::vector<std::string>{"+++", "ATID\r", "ATKY" + key + "\r", "ATCN\r"}));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(errors.empty());
}

}  // namespace
