#pragma once

class QWidget;

namespace vextan::app {

/// Moves a top-level window so that it stands in the middle of the screen it is on
/// (the primary screen before it is shown).
void centreOnScreen(QWidget* window);

/// Gives a top-level window a frame that cannot be resized: its current size is
/// kept fixed.
void fixSize(QWidget* window);

}  // namespace vextan::app
