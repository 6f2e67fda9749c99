#pragma once

#include <QRect>

class QMenu;
class QWidget;

namespace vextan {
struct Family;
}

namespace vextan::app {

/// A settings panel built from a family's rows, for a family whose panel the form
/// does not draw: a group box named as the record names the panel, hidden, in
/// `geometry` of `parent`; in it one line per register (its caption, then its field:
/// a value label, a list with the row's items, or a hex field of the register's
/// width), and the broadcast and help buttons the record names. Every field is
/// named as its row names its control, so the window finds it as it finds a drawn one.
QWidget* buildFamilyPanel(const Family& family, QWidget* parent, const QRect& geometry);

/// Builds the panel of each family that `window` has none of, over the first drawn
/// panel's place.
void buildMissingPanels(QWidget& window);

/// Adds to `menu` the force-mode items that the families name and `window` has not
/// got: each RS485 item after the menu's last RS485 item, each RS422 item after its
/// last RS422 item.
void addMissingForceItems(QWidget& window, QMenu& menu);

}  // namespace vextan::app
