#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <vector>

// Signals that ask the program to end, as events of the Qt event loop; shared by the
// window and vextan-cli.

namespace vextan {

/// Catches the given signals for as long as it lives and hands each to a handler on
/// the event thread, from the event loop: the signal handler only writes the
/// signal's number into a pipe (async-signal-safe), and a socket notifier on the
/// pipe's other end wakes the loop. A second arrival of the same signal finds the
/// default action again and ends the program at once, for a run that no longer
/// pumps events. One relay per process; needs a QCoreApplication.
class SignalRelay : public QObject {
    Q_OBJECT

public:
    /// Catches `caught` (SIGINT and SIGTERM for vextan-cli; SIGHUP too for the
    /// window, which the desktop session's end sends).
    explicit SignalRelay(std::vector<int> caught);
    ~SignalRelay() override;
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

    /// Whether the pipe and both handlers could be set up.
    [[nodiscard]] bool active() const { return m_notifier != nullptr; }
    /// The handler for the signals that arrive from now on (none: they are dropped).
    void setHandler(std::function<void(int)> handler) { m_handler = std::move(handler); }

private:
    void drain();

    std::vector<int> m_signals;
    bool m_owner = false;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void(int)> m_handler;
};

}  // namespace vextan
