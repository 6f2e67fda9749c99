#include "help_page.h"

#include <QEvent>
#include <QPainter>

#include "logo.h"

namespace vextan::app {

namespace {

constexpr qreal kLogoOpacity = 0.18;
constexpr int kMargin = 14;
constexpr int kTextPixelSize = 12;
/// The warnings' red, as the pages write it, and a lighter red that reads on a dark
/// base as the first does on a light one.
const QString kWarningRed = QStringLiteral("#d00000");
const QString kWarningRedOnDark = QStringLiteral("#ff8a80");

}  // namespace

HelpPage::HelpPage(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(kMargin);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    // Running text reads better a little larger than the window's captions.
    QFont text = font();
    text.setPixelSize(kTextPixelSize);
    setFont(text);
}

void HelpPage::setPage(const QString& html) {
    m_html = html;
    showPage();
}

bool HelpPage::darkBase() const {
    return palette().color(QPalette::Base).lightness() <
           palette().color(QPalette::Text).lightness();
}

void HelpPage::showPage() {
    QString html = m_html;
    if (darkBase()) html.replace(kWarningRed, kWarningRedOnDark, Qt::CaseInsensitive);
    setText(html);
}

void HelpPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) showPage();
    QLabel::changeEvent(event);
}

void HelpPage::paintEvent(QPaintEvent* event) {
    const QImage& logo = logoImage();
    if (!logo.isNull()) {
        QPainter painter(this);
        painter.setOpacity(kLogoOpacity);
        const QSize size = logo.size().scaled(width() * 2 / 3, height(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, kMargin * 3), size);
        if (darkBase()) {
            // The logo is dark on white. Inverted and added to a dark base, its white
            // leaves the base as it is and its drawing shows light, as it shows dark
            // on a light base; drawn as it is, it would be a light block behind the text.
            QImage inverted = logo.convertToFormat(QImage::Format_RGB32);
            inverted.invertPixels();
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            painter.drawImage(target, inverted);
        } else {
            painter.drawImage(target, logo);
        }
    }
    QLabel::paintEvent(event);
}

}  // namespace vextan::app
