/*
 * Carries a signal from its handler into the Qt event loop: relaySignal writes one byte into a
 * pipe, the notifier wakes, and drain gives each byte to m_handler. The pipe's ends are globals
 * because a signal handler receives no object pointer. The relay that made them, marked by
 * m_owner, is the one that closes them.
 */
#include "serial/signal_relay.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

namespace vextan {

namespace {

/// The pipe's ends; -1 while no relay lives.
int g_readEnd = -1;
volatile std::sig_atomic_t g_writeEnd = -1;

// The interrupted code may be about to look at errno, so the handler puts the old value back.
extern "C" void relaySignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds enough to wake the loop.
    if (g_writeEnd >= 0) {
        const ssize_t written = ::write(g_writeEnd, &byte, 1);
        static_cast<void>(written);
    }
    errno = savedErrno;
}

}  // namespace

SignalRelay::SignalRelay(std::vector<int> caught) : m_signals(std::move(caught)) {
    int ends[2];
    // A relay that finds a pipe in place, or gets none, leaves with m_owner false, and its
    // destructor then touches neither pipe nor signal actions.
    if (g_readEnd >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    m_owner = true;
    struct sigaction action {};
    action.sa_handler = relaySignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
    for (const int signalNumber : m_signals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) return;
    }
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
}

SignalRelay::~SignalRelay() {
    if (!m_owner) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The default actions return before the pipe closes, so a later signal does not reach
    // relaySignal.
    for (const int signalNumber : m_signals) ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

void SignalRelay::drain() {
    std::array<unsigned char, 16> bytes{};
    for (;;) {
        const ssize_t n = ::read(g_readEnd, bytes.data(), bytes.size());
        // The pipe is non-blocking: once it is empty, read gives -1 and the loop ends.
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            if (m_handler) m_handler(bytes[static_cast<std::size_t>(i)]);
        }
    }
}

}  // namespace vextan
