/*
 * Drives the real windows through a fixed series of states and grabs each one to a PNG file. The
 * startup hooks lead in: the splash is saved once the windows exist, and the rest runs where the
 * event loop would. Since that loop is replaced, events are pumped by hand before each grab. The
 * steps share the main window, so its panels, field values and log lines carry over from one
 * picture to the next. A failed save is remembered while the later pictures are still taken.
 */
#include "screenshots.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QScrollArea>
#include <QWidget>

#include "about_window.h"
#include "help_window.h"
#include "main_window.h"
#include "registers/fields.h"
#include "registers/tables.h"
#include "splash_window.h"

namespace vextan::app {

namespace {

// Several short rounds, because handling one event may post others, such as a layout followed by a
// repaint. Each round is limited to 20 ms, so a steady flow of events cannot hold the tool here.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(const QString& dir, const QString& name, QWidget& widget) {
    settle();
    return widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// `menuName` is the menu's Qt object name, not its visible title. The menu is opened with popup(),
// which returns at once; exec() would wait for a choice that nobody makes.
bool saveMenu(const QString& dir, const QString& name, MainWindow& form1, const char* menuName) {
    auto* menu = form1.findChild<QMenu*>(QString::fromLatin1(menuName));
    if (menu == nullptr) return false;
    menu->popup(form1.mapToGlobal(QPoint(0, 0)));
    const bool ok = save(dir, name, *menu);
    menu->hide();
    return ok;
}

/// Each window of the Tools menu, as its item opens it.
bool saveToolWindows(const QString& dir, MainWindow& form1) {
    const struct {
        const char* item;
        const char* window;
        const char* name;
    } tools[] = {{"provisionModemsAction", "StationWindow", "tool-station"},
                 {"compareModemsAction", "CompareWindow", "tool-compare"},
                 {"linkTestAction", "LinkTestWindow", "tool-link-test"},
                 {"atConsoleAction", "AtConsoleWindow", "tool-at-console"}};
    bool ok = true;
    for (const auto& tool : tools) {
        auto* item = form1.findChild<QAction*>(QString::fromLatin1(tool.item));
        if (item == nullptr) return false;
        // The window is looked up only after the trigger, so that one created by the action is
        // found too. It must be a descendant of the main window.
        item->trigger();
        auto* window = form1.findChild<QWidget*>(QString::fromLatin1(tool.window));
        if (window == nullptr) return false;
        // save() stands on the left so that it still runs after an earlier failure; with `ok`
        // first, the remaining pictures would be skipped.
        ok = save(dir, QString::fromLatin1(tool.name), *window) && ok;
        window->close();
    }
    return ok;
}

}  // namespace

bool saveSplashScreenshot(const QString& dir, QWidget& splash) {
    QDir().mkpath(dir);
    return save(dir, QStringLiteral("splash"), splash);
}

bool saveScreenshots(const QString& dir, MainWindow& form1, AboutWindow& form2, HelpWindow& help) {
    QDir().mkpath(dir);
    bool ok = save(dir, QStringLiteral("main"), form1);
    ok = saveMenu(dir, QStringLiteral("menu-file"), form1, "fileMenu") && ok;
    ok = saveMenu(dir, QStringLiteral("menu-help"), form1, "helpMenu") && ok;
    ok = saveMenu(dir, QStringLiteral("menu-tools"), form1, "toolsMenu") && ok;
    ok = saveToolWindows(dir, form1) && ok;

    Fields& fields = form1.fields();
    // Made-up keys; the pictures must show asterisks in their place.
    fields.hex("key24Edit").setText("0x0123456789ABCDEF0123456789ABCDEF");
    fields.hex("key868Edit").setText("0xFEDCBA9876543210");
    Control* panels[] = {&fields.control("panel24"), &fields.control("panel868"),
                         &fields.control("panel920")};
    const QString names[] = {QStringLiteral("panel-24"), QStringLiteral("panel-868"),
                             QStringLiteral("panel-920")};
    for (int shown = 0; shown < 3; ++shown) {
        // Shows one panel and hides the other two on each pass, so that no two are in the same
        // picture.
        for (int i = 0; i < 3; ++i) panels[i]->setVisible(i == shown);
        ok = save(dir, names[shown], form1) && ok;
    }

    // The 2.4 GHz panel as a read leaves it, with the longest list item chosen.
    for (int i = 0; i < 3; ++i) panels[i]->setVisible(i == 0);
    fields.label("modemModelLabel").setText("Corvane - Series 3");
    fields.label("modemModelLabel").setVisible(true);
    fields.label("firmware24Label").setText("10A5");
    fields.label("hardware24Label").setText("424B");
    fields.label("serial24Label").setText("13A20040A1B2C3");
    fields.list("channel24List").setText("17");
    fields.hex("networkId24Edit").setText("0x3332");
    fields.hex("destHigh24Edit").setText("0x0013A200");
    fields.hex("destLow24Edit").setText("0x40A1B2C4");
    fields.hex("sourceAddress24Edit").setText("0x1");
    fields.list("power24List").setIndex(4);
    fields.list("dataRate24List").setIndex(7);
    fields.list("parity24List").setIndex(2);
    fields.list("flow24List").setIndex(4);
    fields.list("encryption24List").setIndex(1);
    form1.appendLine("Reading modem settings...");
    form1.appendLine("Entering Command Mode...");
    form1.appendLine("OK");
    form1.appendLine("Reading hardware version...");
    form1.appendLine("424B");
    ok = save(dir, QStringLiteral("panel-24-read"), form1) && ok;
    // A missing list only leaves this picture out and does not count as a failure, unlike a
    // missing menu or tool window.
    if (auto* list = form1.findChild<QComboBox*>(QStringLiteral("flow24List"))) {
        list->showPopup();
        settle();
        // The open list is a top-level window of its own, so a grab of the main window would not
        // contain it.
        if (QWidget* popup = list->view()->window())
            ok = save(dir, QStringLiteral("list-popup"), *popup) && ok;
        list->hidePopup();
    }

    form2.show();
    ok = save(dir, QStringLiteral("about"), form2) && ok;
    form2.hide();

    // A page of each family that has one, named by its family's option: "help-24".
    for (const Family& family : families()) {
        // A family without a help page is passed over, which also makes the pointer used below
        // valid.
        if (help.pageArea(family.code) == nullptr) continue;
        help.showPage(family.code);
        // The option's length is passed along, so the text need not end in a null character.
        const QString name =
            QStringLiteral("help-") +
            QString::fromLatin1(family.option.data(), static_cast<qsizetype>(family.option.size()));
        ok = save(dir, name, help) && ok;
        // The scroll area's inner widget is grabbed as well, which gives the whole page, including
        // what is scrolled out of view: "help-24.png" shows the window, "help-24-page.png" the
        // full content.
        if (QWidget* content = help.pageArea(family.code)->widget()) {
            ok = save(dir, name + QStringLiteral("-page"), *content) && ok;
        }
    }
    help.hide();
    return ok;
}

// `options` is a copy, so replacing its two hooks leaves the caller's object alone. Both lambdas
// refer to locals of this function, which stay alive while runProgram() runs.
int runScreenshots(const QString& dir, StartupOptions options) {
    // Starts as false, so a run in which the splash hook is never called ends with 1 rather than
    // passing unnoticed.
    bool splashSaved = false;
    options.afterWindowsCreated = [&](const StartupWindows& windows) {
        splashSaved = saveSplashScreenshot(dir, windows.splash);
    };
    options.eventLoop = [&](MainWindow& form1, AboutWindow& form2, HelpWindow& help) {
        const bool allSaved = saveScreenshots(dir, form1, form2, help);
        return splashSaved && allSaved ? 0 : 1;
    };
    return runProgram(options);
}

}  // namespace vextan::app
