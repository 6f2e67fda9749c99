#pragma once

#include <QObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

// The thread that the window's exchanges run on. The serial ports, their event pumps
// and their Cores live there, so a write that the line holds (flow control held, up
// to a second a byte) never freezes the window: the window posts work to the thread,
// and what the work needs of the window (a field's text, a line in the communication
// window, a message box that waits for the operator) is run on the GUI thread through
// the calls below, which the work waits for.

namespace vextan::app {

/// Thrown on the port thread by a call that needs the GUI thread's answer once the
/// window has stopped answering (it is ending): the exchange stops there, quietly.
class WindowEnding : public std::runtime_error {
public:
    WindowEnding() : std::runtime_error("The program is ending") {}
};

/// One port thread with its own event loop, and the calls between it and the GUI
/// thread. Made and ended on the GUI thread.
class PortThread {
public:
    PortThread();
    ~PortThread();
    PortThread(const PortThread&) = delete;
    PortThread& operator=(const PortThread&) = delete;

    /// Runs `job` on the port thread, after the jobs posted before it; while a job
    /// waits for the modem (a nested event pass), a job posted meanwhile runs inside
    /// that wait, as a click did when the exchanges ran on the GUI thread. An
    /// exception that `job` lets out is stopped there. Any thread.
    void post(std::function<void()> job);
    /// Runs `job` on the port thread and waits for it, running meanwhile the calls it
    /// makes to the GUI thread. GUI thread only; for short work (making or ending
    /// what lives on the port thread, closing the port at the end).
    void runAndWait(const std::function<void()>& job);

    /// Runs `call` on the GUI thread and waits for it (at once when called there).
    /// An exception of `call` is thrown here again. Throws WindowEnding once the
    /// window has stopped answering.
    void ask(const std::function<void()>& call);
    /// As ask, but once the window has stopped answering it returns false instead of
    /// throwing (for a message box, which may be shown while an error unwinds).
    bool askQuietly(const std::function<void()>& call);
    /// Runs `call` on the GUI thread after what was asked or told before, without
    /// waiting for it (at once when called there); nothing once the window has
    /// stopped answering.
    void tell(std::function<void()> call);

    /// Runs the calls that the port thread has queued for the GUI thread so far (they
    /// run anyway as events; a caller that must see them done first calls this). GUI
    /// thread.
    void runPendingCalls() { runCalls(); }
    /// From now on the GUI thread answers no call: a caller that waits is released
    /// (ask throws WindowEnding) and told calls are dropped. GUI thread.
    void stopAnswering();
    [[nodiscard]] bool answering() const;
    /// Ends the port thread's event loop after the jobs posted before, and joins it.
    /// GUI thread. The destructor does it too.
    void stop();

    [[nodiscard]] bool onPortThread() const { return QThread::currentThread() == &m_thread; }
    /// True on the GUI thread while it runs a call of the port thread (which waits for
    /// it): work posted to the port thread now would not run before that call ends.
    [[nodiscard]] bool inCall() const { return m_callDepth > 0; }

private:
    struct Call;
    /// Runs the calls queued for the GUI thread. GUI thread.
    void runCalls();
    void queue(const std::shared_ptr<Call>& call);

    QThread m_thread;
    /// Lives on the port thread: the posted jobs are its events.
    QObject* m_worker;
    /// Lives on the GUI thread: the calls from the port thread are its events.
    QObject m_gui;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Call>> m_calls;
    bool m_answering = true;
    int m_callDepth = 0;
    bool m_finished = false;
};

}  // namespace vextan::app
