#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>

namespace vextan::app {

/// The Tools menu after the File menu (QMenu "toolsMenu", "&Tools"), made when the
/// window has none yet. Its items keep one order whoever adds them:
/// provisionModemsAction, compareModemsAction, linkTestAction, atConsoleAction.
QMenu* toolsMenu(QMainWindow& window);

/// Puts `action` (named by its object name) into the Tools menu at its place in
/// that order.
void addToolsAction(QMainWindow& window, QAction* action);

}  // namespace vextan::app
