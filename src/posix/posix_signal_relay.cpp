/*
 * Routes signals to one pump: the constructor publishes it in a process-wide pointer, the C
 * handler posts each number through that, and the destructor undoes both.
 */
#include "posix/posix_signal_relay.h"

#include <atomic>
#include <csignal>
#include <utility>

namespace vextan {

namespace {

/// The pump of the living relay; null while none lives.
std::atomic<PollEventPump*> g_pump{nullptr};
static_assert(std::atomic<PollEventPump*>::is_always_lock_free);

extern "C" void relaySignal(int signalNumber) {
    PollEventPump* pump = g_pump.load();
    if (pump != nullptr) pump->postSignal(signalNumber);
}

}  // namespace

PosixSignalRelay::PosixSignalRelay(PollEventPump& pump, std::vector<int> caught)
    : m_signals(std::move(caught)) {
    PollEventPump* none = nullptr;
    // Claimed before any handler is set, so an early signal finds its pump; a second relay stays
    // inactive and changes nothing.
    if (!g_pump.compare_exchange_strong(none, &pump)) return;
    m_owner = true;
    struct sigaction action {};
    action.sa_handler = relaySignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
    for (const int signalNumber : m_signals) {
        // Handlers set before a failure stay until the destructor, which resets them because
        // m_owner is already true.
        if (::sigaction(signalNumber, &action, nullptr) != 0) return;
    }
    m_active = true;
}

PosixSignalRelay::~PosixSignalRelay() {
    if (!m_owner) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : m_signals) ::sigaction(signalNumber, &action, nullptr);
    // Cleared last, so a signal caught during the reset still reaches the pump.
    g_pump.store(nullptr);
}

}  // namespace vextan
