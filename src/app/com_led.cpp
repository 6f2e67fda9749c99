/*
 * Paints a round light that comes on at once and goes dark no sooner than its hold time allows.
 * setLit records the signal in m_signal, display changes the painted state m_lit, and the timer's
 * end brings m_lit back in line with m_signal.
 */
#include "com_led.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace vextan::app {

ComLed::ComLed(QWidget* parent) : QWidget(parent) {
    m_hold.setSingleShot(true);
    m_hold.setInterval(0);
    connect(&m_hold, &QTimer::timeout, this, [this] { display(m_signal); });
}

void ComLed::setLitColor(const QColor& color) {
    m_litColor = color;
    update();
}

void ComLed::setLit(bool lit) {
    m_signal = lit;
    if (lit) {
        display(true);
        // Each lit signal starts the hold again: with 50 ms, signals at 0 and 30 ms keep the light
        // on until 80 ms.
        if (m_hold.interval() > 0) m_hold.start();
    } else if (!m_hold.isActive()) {
        display(false);
    }
}

void ComLed::display(bool lit) {
    if (lit == m_lit) return;
    m_lit = lit;
    update();
}

void ComLed::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 40 by 29 widget gets a disc of 20, centred.
    const qreal diameter = std::min(width(), height()) - 9.0;
    const QRectF disc(QPointF((width() - diameter) / 2.0, (height() - diameter) / 2.0),
                      QSizeF(diameter, diameter));
    // An unlit light keeps a dim trace of its colour so the three stay told apart.
    const QColor base = m_lit ? m_litColor : m_litColor.darker(300);
    QRadialGradient shine(disc.center() - QPointF(diameter / 5.0, diameter / 5.0), diameter * 0.75);
    shine.setColorAt(0.0, m_lit ? base.lighter(170) : base.lighter(140));
    shine.setColorAt(1.0, base);
    painter.setPen(QPen(QColor(90, 90, 90), 1.0));
    painter.setBrush(shine);
    painter.drawEllipse(disc);
}

}  // namespace vextan::app
