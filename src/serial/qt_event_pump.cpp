/*
 * Calls a replaceable handler on a precise repeating timer and lets a caller wait for events.
 * Ticks arrive only while events are being processed, by pumpOnce() or a running event loop.
 */
#include "qt_event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QtGlobal>
#include <exception>

namespace vextan {

QtEventPump::QtEventPump(std::function<void()> onTick) : m_onTick(std::move(onTick)) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    m_timer.start();
}

void QtEventPump::setTickHandler(std::function<void()> onTick) { m_onTick = std::move(onTick); }

// Blocks until an event arrives; the running timer keeps that wait bounded.
void QtEventPump::pumpOnce() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

void QtEventPump::tick() {
    ++m_ticks;
    if (!m_onTick) return;
    // An exception must not pass from a slot into Qt's event loop, so it is logged and the timer
    // keeps running.
    try {
        m_onTick();
    } catch (const std::exception& e) {
        qCritical("tick handler failed: %s", e.what());
    } catch (...) {
        qCritical("tick handler failed");
    }
}

}  // namespace vextan
