/*
 * Adds two actions to the main window's Tools menu, each showing a dialog of its own class.
 * installPairTools makes both through one template, whose type argument picks the dialog that a
 * trigger looks up, makes if absent, and brings forward.
 */
#include "pair_tools.h"

#include <QAction>

#include "compare_window.h"
#include "link_test_window.h"
#include "main_window.h"
#include "tools_menu.h"
#include "window_placement.h"

namespace vextan::app {

namespace {

template <class Dialog>
void addOpener(MainWindow& window, const PortNames& names, const char* objectName,
               const QString& text) {
    auto* action = new QAction(text, &window);
    action->setObjectName(objectName);
    action->setMenuRole(QAction::NoRole);
    addToolsAction(window, action);
    QObject::connect(action, &QAction::triggered, &window, [&window, names] {
        // One window of each tool, named by its own class (CompareWindow, LinkTestWindow).
        auto* dialog = window.findChild<Dialog*>(QString(), Qt::FindDirectChildrenOnly);
        // The new dialog's parent is the window, so the next trigger finds it among the direct
        // children and neither makes nor places it again.
        if (dialog == nullptr) {
            dialog = new Dialog(window, names, &window);
            placeOver(dialog, &window);
        }
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
}

}  // namespace

void installPairTools(MainWindow& window, const PortNames& names) {
    addOpener<CompareWindow>(window, names, "compareModemsAction",
                             QObject::tr("&Compare Modems..."));
    addOpener<LinkTestWindow>(window, names, "linkTestAction", QObject::tr("&Link Test..."));
}

}  // namespace vextan::app
