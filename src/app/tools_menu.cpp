/*
 * Finds or builds a window's Tools menu and inserts actions by a fixed rank, so that the listed
 * actions end up in order however the calls are made.
 */
#include "tools_menu.h"

#include <QMenuBar>
#include <QStringList>

namespace vextan::app {
namespace {

const QStringList kOrder{"provisionModemsAction", "compareModemsAction", "linkTestAction",
                         "atConsoleAction"};

}  // namespace

QMenu* toolsMenu(QMainWindow& window) {
    if (auto* menu = window.findChild<QMenu*>("toolsMenu")) return menu;
    QMenuBar* bar = window.menuBar();
    auto* menu = new QMenu(QObject::tr("&Tools"), bar);
    menu->setObjectName("toolsMenu");
    // Left null, this makes insertMenu() append, which covers both a missing File menu and a File
    // menu that stands last.
    QAction* before = nullptr;
    if (const auto* file = window.findChild<QMenu*>("fileMenu")) {
        const QList<QAction*> actions = bar->actions();
        const auto at = actions.indexOf(file->menuAction());
        if (at >= 0 && at + 1 < actions.size()) before = actions.at(at + 1);
    }
    bar->insertMenu(before, menu);
    return menu;
}

void addToolsAction(QMainWindow& window, QAction* action) {
    QMenu* menu = toolsMenu(window);
    const auto rank = kOrder.indexOf(action->objectName());
    QAction* before = nullptr;
    // With ranks 0 and 3 present, rank 1 stops at 3 and goes in before it. An unlisted name has
    // rank -1 and goes before the first listed action.
    for (QAction* present : menu->actions()) {
        const auto presentRank = kOrder.indexOf(present->objectName());
        if (presentRank > rank) {
            before = present;
            break;
        }
    }
    menu->insertAction(before, action);
}

}  // namespace vextan::app
