#pragma once

#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

// The look that the window layouts are measured for. The windows place their
// controls at fixed pixel positions, so the font is given in pixels and the style
// is fixed: a desktop's own style or font scaling would push captions out of
// their boxes.

namespace vextan::app {

/// The application title: caption of the main window and of every message box.
inline const QString kAppTitle = QStringLiteral("Vextan");

/// The face every window uses. It is narrow enough that each caption fits the box
/// the layout gives it at kBasePixelSize.
inline const QString kFontFamily = QStringLiteral("DejaVu Sans Condensed");
inline constexpr int kBasePixelSize = 11;

/// The default font of every window: kFontFamily at kBasePixelSize.
QFont baseFont();

/// True when `palette` draws dark windows (a dark desktop theme).
bool isDark(const QPalette& palette);

/// `icon` as it reads on `palette`'s windows: under a dark palette its dark strokes
/// are drawn in the window text colour; under a light one it is left as it is.
QIcon readableIcon(const QIcon& icon, const QPalette& palette, int size = 32);

/// Sets the title, the style and the default font. Call once the application object
/// exists and before any window is made.
void setupApplication();

}  // namespace vextan::app
