#pragma once

#include <QPalette>

namespace vextan::app {

/// A dark palette as a dark desktop theme (Adwaita dark, Breeze dark) gives it: for
/// pictures of the windows under such a theme on a machine without one, and for the
/// check that every text reads under it.
QPalette darkPalette();

}  // namespace vextan::app
