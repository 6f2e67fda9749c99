#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace vextan::app {

/// A round indicator light in the top bar: a lit disc of its colour, or a dark one.
/// A light with a hold time stays lit at least that long, so that a write or a read
/// that is over within one event pass still shows as a flash.
class ComLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor litColor READ litColor WRITE setLitColor)
    Q_PROPERTY(int holdMs READ holdMs WRITE setHoldMs)

public:
    explicit ComLed(QWidget* parent = nullptr);

    [[nodiscard]] QColor litColor() const { return m_litColor; }
    void setLitColor(const QColor& color);
    [[nodiscard]] int holdMs() const { return m_hold.interval(); }
    void setHoldMs(int ms) { m_hold.setInterval(ms); }

    /// Whether the light shows lit now.
    [[nodiscard]] bool isLit() const { return m_lit; }
    /// Follows the signal the light is bound to; going dark waits out the hold time.
    void setLit(bool lit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void display(bool lit);

    QColor m_litColor = Qt::red;
    QTimer m_hold;
    bool m_lit = false;
    bool m_signal = false;
};

}  // namespace vextan::app
