#include "help_page.h"

#include <QPainter>

#include "logo.h"

namespace vextan::app {

namespace {

constexpr qreal kLogoOpacity = 0.18;
constexpr int kMargin = 14;
constexpr int kTextPixelSize = 12;

}  // namespace

HelpPage::HelpPage(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(kMargin);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Running text reads better a little larger than the window's captions.
    QFont text = font();
    text.setPixelSize(kTextPixelSize);
    setFont(text);
}

void HelpPage::paintEvent(QPaintEvent* event) {
    const QImage& logo = logoImage();
    if (!logo.isNull()) {
        QPainter painter(this);
        painter.setOpacity(kLogoOpacity);
        const QSize size = logo.size().scaled(width() * 2 / 3, height(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, kMargin * 3), size);
        painter.drawImage(target, logo);
    }
    QLabel::paintEvent(event);
}

}  // namespace vextan::app
