#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "link/event_pump.h"

namespace vextan {

/// The event pump without Qt: one poll(2) over the watched descriptors (the serial
/// port's), a timerfd for the 100 ms tick and an eventfd through which another
/// thread or a signal handler wakes it. A pass sleeps in poll until an event arrives,
/// so a wait costs no processor time, and never longer than one tick. Everything but
/// wake(), requestStop() and postSignal() belongs to the thread that pumps.
class PollEventPump : public EventPump {
public:
    static constexpr int kTickMs = 100;

    /// How a wait of waitFor ended.
    enum class Wait { Ready, TimedOut, Interrupted };

    /// Starts the tick at once; `onTick` runs at each tick (may be set later). Throws
    /// std::system_error when the eventfd or the timer cannot be made.
    explicit PollEventPump(std::function<void()> onTick = {});
    ~PollEventPump() override;
    PollEventPump(const PollEventPump&) = delete;
    PollEventPump& operator=(const PollEventPump&) = delete;

    /// The tick's work (CommandChannel::onTick). An exception it throws is
    /// stopped at the tick and written to standard error.
    void setTickHandler(std::function<void()> onTick) { m_onTick = std::move(onTick); }
    /// Runs on the pumping thread once for each requestStop().
    void setStopHandler(std::function<void()> onStop) { m_onStop = std::move(onStop); }
    /// Runs on the pumping thread with the number of each signal posted.
    void setSignalHandler(std::function<void(int)> onSignal) { m_onSignal = std::move(onSignal); }

    /// Handles the pending events, sleeping until at least one arrives.
    void pumpOnce() override;

    /// Wakes a pass that sleeps (any thread; async-signal-safe).
    void wake() noexcept;
    /// Asks the pumping thread to stop: the stop handler runs at the next pass, and
    /// a wait of waitFor that runs meanwhile ends at once (any thread;
    /// async-signal-safe).
    void requestStop() noexcept;
    /// Hands signal `number` (1..63) to the signal handler at the next pass, and ends
    /// a wait of waitFor that runs meanwhile, as requestStop does. Async-signal-safe:
    /// meant for a signal handler.
    void postSignal(int number) noexcept;
    /// A stop or signal is waiting for the next pass.
    [[nodiscard]] bool interruptPending() const noexcept { return m_pending.load() != 0; }

    using FdHandler = std::function<void(short revents)>;
    /// Calls `handler` from the passes in which `fd` reports any of `events` (or an
    /// error or hang-up). A second watch of the same descriptor replaces the first.
    void watch(int fd, short events, FdHandler handler);
    /// Stops watching `fd`; a report of this pass not yet handed on is dropped.
    void unwatch(int fd);
    /// Runs `call` at the next pass, on the pumping thread (from that thread only).
    void post(std::function<void()> call);

    /// Waits, without handling events, until `fd` reports `events` (fd -1: nothing
    /// but the time), at most `limit`; ends at once with Interrupted when a stop or a
    /// signal is pending. For the port's blocking steps, on the pumping thread.
    Wait waitFor(int fd, short events, std::chrono::milliseconds limit);

    /// Ticks since construction.
    [[nodiscard]] std::uint64_t tickCount() const { return m_ticks; }

private:
    struct Watch {
        int fd;
        short events;
        FdHandler handler;
        std::uint64_t id;
    };
    void drainWake();
    void tick();
    void dispatchInterrupts();

    int m_wakeFd = -1;
    int m_timerFd = -1;
    std::atomic<std::uint64_t> m_pending{0};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    bool m_wokenAside = false;
    std::vector<Watch> m_watches;
    std::uint64_t m_nextWatchId = 1;
    std::vector<std::function<void()>> m_posted;
    std::function<void()> m_onTick;
    std::function<void()> m_onStop;
    std::function<void(int)> m_onSignal;
    std::uint64_t m_ticks = 0;
};

}  // namespace vextan
