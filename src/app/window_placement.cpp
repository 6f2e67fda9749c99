/*
 * Positions top-level windows, fixes their size and gives them closing keys. Both placing
 * functions centre the frame geometry and not the client area, then pass the frame's top-left
 * corner to move(), which takes the frame's position for a top-level window.
 */
#include "window_placement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace vextan::app {

void centreOnScreen(QWidget* window) {
    QScreen* screen =
        window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void placeOver(QWidget* window, const QWidget* owner) {
    if (owner == nullptr) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        // max() is applied last, so a frame wider than the screen starts at the left edge instead
        // of beyond it. On a screen from 0 to 1919, a frame 400 wide at 1700 moves to 1519. The
        // line below does the same for the height.
        frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() - frame.width())));
        frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() - frame.height())));
    }
    window->move(frame.topLeft());
}

void addCloseKeys(QWidget* window) {
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window);
    close->setObjectName(QStringLiteral("closeKey"));
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
    if (qobject_cast<QDialog*>(window) == nullptr) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        escape->setObjectName(QStringLiteral("escapeKey"));
        QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    }
}

void fixSize(QWidget* window) { window->setFixedSize(window->size()); }

}  // namespace vextan::app
