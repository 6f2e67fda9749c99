/*
 * Runs every port of a station on a thread of its own and brings the results back to one thread.
 * The runner owns the configuration, the unit pool and the threads, and each thread works on the
 * first two by reference, so the threads must have ended before the runner's members go. Inside
 * run() a thread opens the store, builds the port's objects on its own stack and posts each event,
 * outcome and the final end to the runner's event loop, where the deliver methods pass them to the
 * callbacks. A stop crosses the other way, through a flag and a pointer guarded by a mutex.
 */
#include "stationqt/station_runner.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QMetaObject>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>

#include "serial/qt_event_pump.h"
#include "serial/qt_serial_port.h"
#include "station/port_failure.h"

namespace vextan::station {

namespace {

/// The communication window of a port: its lines go to the station's log; message
/// boxes and error boxes are already in the port's events and outcomes.
class PortWindow : public Window {
public:
    PortWindow(const StationConfig& config, std::string port)
        : m_config(config), m_port(std::move(port)) {}
    // The ports share one log function, so it can be entered from several threads at once.
    void appendLine(std::string_view line) override {
        if (m_config.log) m_config.log(m_port, line);
    }
    void messageBox(std::string_view /*text*/) override {}
    void errorBox(std::string_view /*text*/) override {}

private:
    const StationConfig& m_config;
    std::string m_port;
};

}  // namespace

// The pool is built from m_config, not from the moved-from parameter, so m_config must stay
// declared before m_pool.
StationRunner::StationRunner(StationConfig config, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_pool(m_config.units, m_config.endless, m_config.job.unitsName, m_config.job.again) {
    for (std::size_t i = 0; i < m_config.ports.size(); ++i) {
        m_threads.push_back(
            std::make_unique<PortThread>(m_config, m_pool, m_config.ports[i], *this, i));
    }
}

// The stop comes first because waitAll() only waits and would block on a run that has not been
// asked to end.
StationRunner::~StationRunner() {
    stopAll();
    waitAll();
}

void StationRunner::start(std::size_t index) {
    // A running port is left alone, since prepare() would wipe a stop it has not yet seen and the
    // thread id join() needs.
    if (index >= m_threads.size() || m_threads[index]->isRunning()) return;
    m_threads[index]->prepare();
    m_threads[index]->start();
}

void StationRunner::startAll() {
    for (std::size_t i = 0; i < m_threads.size(); ++i) start(i);
}

void StationRunner::stop(std::size_t index) {
    if (index < m_threads.size()) m_threads[index]->requestStop();
}

void StationRunner::stopAll() {
    for (std::size_t i = 0; i < m_threads.size(); ++i) stop(i);
}

bool StationRunner::running(std::size_t index) const {
    return index < m_threads.size() && m_threads[index]->isRunning();
}

bool StationRunner::anyRunning() const {
    for (const auto& thread : m_threads) {
        if (thread->isRunning()) return true;
    }
    return false;
}

void StationRunner::deliverEvent(const PortEvent& event) {
    if (onEvent) onEvent(event);
}

void StationRunner::deliverUnit(const std::string& port, const UnitOutcome& outcome) {
    if (onUnit) onUnit(port, outcome);
}

// Posted from inside run(), so running(index) may still be true when the callback is entered.
void StationRunner::deliverEnded(std::size_t index) {
    if (onPortEnded) onPortEnded(index);
}

// Called on the runner's thread, this holds up its event loop: calls already posted stay queued
// until it returns.
void StationRunner::waitAll() {
    for (const auto& thread : m_threads) thread->join();
}

void PortThread::join() {
    wait();
    const long tid = m_tid;
    // Zero means that run() has not begun since the last prepare(), so there is no system thread
    // to wait for.
    if (tid == 0) return;
    // The system thread is gone when its task is; it ends within moments of wait().
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    // Gives up after 2000 sleeps of 1 ms, about two seconds. A failed lookup also counts as gone,
    // because exists() then returns false.
    for (int i = 0; i < 2000; ++i) {
        std::error_code ec;
        if (!std::filesystem::exists(task, ec)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

PortThread::PortThread(const StationConfig& config, UnitPool& pool, std::string port,
                       StationRunner& runner, std::size_t index)
    : m_config(config), m_pool(pool), m_port(std::move(port)), m_runner(runner), m_index(index) {}

// The flag is set before the lock is taken, so a stop is not lost around the start of a run:
// either m_run is already set and is stopped here, or run() finds the flag when it sets m_run.
// Holding the lock keeps run() from clearing the pointer in the middle of the call.
void PortThread::requestStop() {
    m_stop = true;
    const std::lock_guard lock(m_mutex);
    if (m_run != nullptr) m_run->stop();
}

void PortThread::run() {
    m_tid = static_cast<long>(::syscall(SYS_gettid));
    StationRunner* runner = &m_runner;
    // The runner is the calls' context: they run on its thread, and not at all once
    // it is gone.
    const auto post = [runner](std::function<void()> call) {
        QMetaObject::invokeMethod(runner, std::move(call), Qt::QueuedConnection);
    };
    // Copied so that the posted closures, which run later on another thread, need nothing of this
    // PortThread.
    const std::size_t index = m_index;
    const std::string port = m_port;
    try {
        auto opened = openStore(m_config.record);
        if (!opened) {
            const PortFailure failure = recordNotOpened(port, opened.error());
            post([runner, failure, port] {
                runner->deliverEvent(failure.event);
                runner->deliverUnit(port, failure.outcome);
            });
        } else {
            const std::unique_ptr<RecordStore>& store = *opened;
            QtSerialPort serial;
            QtEventPump pump;
            PortWindow window(m_config, port);
            // A copy, as the configuration is shared and only the port name differs here.
            PcLine line = m_config.line;
            line.port = port;
            PortRun run(serial, pump, window, PortNames::fromEnvironment(), line, m_config.job,
                        *store, m_pool);
            pump.setTickHandler([&run] { run.tick(); });
            run.setListener([post, runner](const PortEvent& event) {
                post([runner, event] { runner->deliverEvent(event); });
            });
            run.setFinished([post, runner, port](const UnitOutcome& outcome) {
                post([runner, port, outcome] { runner->deliverUnit(port, outcome); });
            });
            {
                const std::lock_guard lock(m_mutex);
                m_run = &run;
                // Catches a stop that came while the store and the port's objects were being set
                // up.
                if (m_stop) run.stop();
            }
            (void)run.run(m_config.loop);
            {
                const std::lock_guard lock(m_mutex);
                m_run = nullptr;
            }
            // The handler refers to run, which is declared after pump and so is destroyed before
            // it.
            pump.setTickHandler({});
        }
    } catch (const std::exception& e) {
        // An exception must not leave a QThread's run(). The event names Step::Open whichever call
        // above threw, and no unit outcome goes with it.
        const PortEvent event = portFailed(port, Step::Open, e.what());
        post([runner, event] { runner->deliverEvent(event); });
    }
    // Posted last, and Qt keeps the order of calls posted from one thread to one object, so the
    // end arrives after the port's other reports.
    post([runner, index] { runner->deliverEnded(index); });
}

}  // namespace vextan::station
