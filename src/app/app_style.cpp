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
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setFont(baseFont());
}

}  // namespace vextan::app
