#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>

#include "link/event_pump.h"

namespace vextan {

/// The event pump of the program: one pass of the Qt event loop that sleeps until an
/// event arrives, so a wait costs no processor time. It also owns the 100 ms tick,
/// which runs from construction to destruction; a pass therefore never sleeps longer
/// than one tick. Needs a QCoreApplication and must live on its thread.
class QtEventPump : public EventPump {
public:
    static constexpr int kTickMs = 100;

    /// Starts the tick at once; `onTick` runs at each tick (may be set later).
    explicit QtEventPump(std::function<void()> onTick = {});
    QtEventPump(const QtEventPump&) = delete;
    QtEventPump& operator=(const QtEventPump&) = delete;

    /// The tick's work (the window hands it CommandChannel::onTick). It must not
    /// throw; an exception is stopped at the tick and logged.
    void setTickHandler(std::function<void()> onTick);

    /// Handles the pending events, sleeping until at least one arrives.
    void pumpOnce() override;

    /// Ticks since construction.
    [[nodiscard]] std::uint64_t tickCount() const { return m_ticks; }

private:
    void tick();

    QTimer m_timer;
    std::function<void()> m_onTick;
    std::uint64_t m_ticks = 0;
};

}  // namespace vextan
