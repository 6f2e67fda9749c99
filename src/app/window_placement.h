#pragma once

class QWidget;

namespace vextan::app {

/// Moves a top-level window so that it stands in the middle of the screen it is on
/// (the primary screen before it is shown).
void centreOnScreen(QWidget* window);

/// Moves a tool window, before it is first shown, so that it stands over the middle
/// of `owner` (kept within the screen), not at the screen's corner.
void placeOver(QWidget* window, const QWidget* owner);

/// Escape and Ctrl+W close the window (a dialog's Escape already rejects it).
void addCloseKeys(QWidget* window);

/// Gives a top-level window a frame that cannot be resized: its current size is
/// kept fixed.
void fixSize(QWidget* window);

}  // namespace vextan::app
