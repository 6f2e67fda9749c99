/*
 * Carries work both ways between the GUI thread and the port thread. Jobs go to the port thread as
 * queued events of m_worker; calls back go into m_calls, and runCalls takes them out in order on
 * the GUI thread. One mutex guards m_calls and the flags, and m_changed wakes whichever side is
 * blocked. When the GUI thread itself has to wait, it keeps running calls, since the job it waits
 * for may be waiting for an answer.
 */
#include "port_thread.h"

#include <QMetaObject>
#include <exception>

namespace vextan::app {

struct PortThread::Call {
    std::function<void()> run;
    bool waited = false;
    bool done = false;
    std::exception_ptr error;
};

PortThread::PortThread() : m_worker(new QObject) {
    m_thread.setObjectName(QStringLiteral("vextan port"));
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater,
                     Qt::DirectConnection);
    // Runs directly on the ending thread: the GUI thread may be blocked in stop or runAndWait,
    // where a queued slot would not be reached.
    QObject::connect(
        &m_thread, &QThread::finished, &m_gui,
        [this] {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
            m_changed.notify_all();
        },
        Qt::DirectConnection);
    m_thread.start();
}

PortThread::~PortThread() { stop(); }

void PortThread::post(std::function<void()> job) {
    {
        // A thread that has ended takes no more work (its worker is gone).
        const std::lock_guard lock(m_mutex);
        if (m_finished) return;
    }
    QMetaObject::invokeMethod(
        m_worker,
        [job = std::move(job)] {
            try {
                job();
            } catch (...) {
                // The jobs handle what they expect; nothing crosses the event loop.
            }
        },
        Qt::QueuedConnection);
}

void PortThread::runAndWait(const std::function<void()>& job) {
    // Shared rather than a local, because the wait also ends on m_finished and the posted job must
    // not point into a stack frame that is gone.
    auto done = std::make_shared<bool>(false);
    post([this, job, done] {
        try {
            job();
        } catch (...) {
        }
        const std::lock_guard lock(m_mutex);
        *done = true;
        m_changed.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return *done || m_finished || !m_calls.empty(); });
            // Calls still queued are run before returning, so what the job told the window has
            // been handled by then.
            if ((*done || m_finished) && m_calls.empty()) return;
        }
        runCalls();
    }
}

void PortThread::queue(const std::shared_ptr<Call>& call) {
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        m_changed.notify_all();
    }
    // A GUI thread in its event loop is reached by this event, one blocked in runAndWait or stop
    // by m_changed. Whichever comes second finds the deque empty and does nothing.
    QMetaObject::invokeMethod(
        &m_gui, [this] { runCalls(); }, Qt::QueuedConnection);
}

void PortThread::ask(const std::function<void()>& call) {
    if (!askQuietly(call)) throw WindowEnding();
}

bool PortThread::askQuietly(const std::function<void()>& call) {
    if (!onPortThread()) {
        call();
        return true;
    }
    auto waiting = std::make_shared<Call>();
    waiting->run = call;
    waiting->waited = true;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_answering) return false;
    }
    queue(waiting);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return waiting->done || !m_answering; });
    if (!waiting->done) return false;
    if (waiting->error) std::rethrow_exception(waiting->error);
    return true;
}

void PortThread::tell(std::function<void()> call) {
    if (!onPortThread()) {
        call();
        return;
    }
    auto told = std::make_shared<Call>();
    told->run = std::move(call);
    {
        const std::lock_guard lock(m_mutex);
        if (!m_answering) return;
    }
    queue(told);
}

void PortThread::runCalls() {
    for (;;) {
        std::shared_ptr<Call> call;
        {
            const std::lock_guard lock(m_mutex);
            if (m_calls.empty() || !m_answering) {
                m_calls.clear();
                return;
            }
            call = m_calls.front();
            m_calls.pop_front();
        }
        std::exception_ptr error;
        // The mutex is free while a call runs, so more can be queued. If a told call enters an
        // event loop, the next call can run inside it: the depth goes 1, 2, 1, and inCall stays
        // true until the outer one ends.
        ++m_callDepth;
        try {
            call->run();
        } catch (...) {
            // Only a caller that waits hears of it; a told call has no one to tell.
            error = std::current_exception();
        }
        --m_callDepth;
        const std::lock_guard lock(m_mutex);
        call->error = call->waited ? error : nullptr;
        call->done = true;
        m_changed.notify_all();
    }
}

void PortThread::stopAnswering() {
    const std::lock_guard lock(m_mutex);
    m_answering = false;
    m_calls.clear();
    m_changed.notify_all();
}

bool PortThread::answering() const {
    const std::lock_guard lock(m_mutex);
    return m_answering;
}

void PortThread::stop() {
    if (m_thread.isFinished() || !m_thread.isRunning()) {
        m_thread.wait();
        return;
    }
    // Quitting is itself a job, so jobs posted earlier get their turn first. Joining at once
    // instead of looping below would deadlock with a job that waits in ask.
    post([] { QThread::currentThread()->quit(); });
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_finished || !m_calls.empty(); });
            if (m_finished) break;
        }
        runCalls();
    }
    m_thread.wait();
}

}  // namespace vextan::app
