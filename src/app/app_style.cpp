#include "app_style.h"

#include <QApplication>
#include <QStyleFactory>

namespace vextan::app {

QFont baseFont() {
    QFont font(kFontFamily);
    font.setPixelSize(kBasePixelSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void setupApplication() {
    // No display name: the window system would append it to every title that does
    // not already end with it, and "Vextan Help" must stay as it is. Each window and
    // box sets its own title.
    QApplication::setApplicationName(QStringLiteral("vextan"));
    QApplication::setApplicationVersion(QStringLiteral("1.20"));
    // The desktop entry's name: docks match the window to the entry (and its icon)
    // by it on Wayland; on X11 by the window class, which is the application name
    // and the entry's StartupWMClass.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vextan.vextan"));
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setFont(baseFont());
}

}  // namespace vextan::app
