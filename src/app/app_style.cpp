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
    QApplication::setApplicationName(QStringLiteral("vextan"));
    QApplication::setApplicationDisplayName(kAppTitle);
    QApplication::setApplicationVersion(QStringLiteral("1.20"));
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setFont(baseFont());
}

}  // namespace vextan::app
