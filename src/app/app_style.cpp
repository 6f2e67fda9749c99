#include "app_style.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace vextan::app {

namespace {

/// Fusion, with the box of an unticked check box outlined in the text colour: under
/// a dark palette Fusion's own outline all but vanishes against the base.
class ReadableStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if ((element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck) ||
            (option->state & (State_On | State_NoChange))) {
            return;
        }
        painter->save();
        QColor edge = option->palette.color(QPalette::Text);
        if (!(option->state & State_Enabled)) edge.setAlpha(110);
        painter->setPen(QPen(edge, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5));
        painter->restore();
    }
};

}  // namespace

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QIcon readableIcon(const QIcon& icon, const QPalette& palette, int size) {
    if (!isDark(palette)) return icon;
    QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor ink = palette.color(QPalette::WindowText);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0 || c.lightness() >= 110) continue;
            QColor drawn = ink;
            drawn.setAlpha(c.alpha());
            image.setPixelColor(x, y, drawn);
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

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
        QApplication::setStyle(new ReadableStyle(style));
    QApplication::setFont(baseFont());
}

}  // namespace vextan::app
