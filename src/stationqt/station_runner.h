#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "station/provisioning.h"

// The station's ports, each on a thread of its own: the port's serial adapter, its
// event pump and its run of the station core live on that thread, so that one
// port's waits (nested passes of its own event loop) never hold another port up, nor
// the thread that shows the results. What a port reports reaches the receiver on the
// receiver's thread.

namespace vextan::station {

/// What every port of a station run shares.
struct StationConfig {
    StationJob job;
    UnitsFile units;
    /// No units file was given: every modem gets the template, without end.
    bool endless = false;
    /// Where the record is kept (see openStore).
    std::string record;
    PcLine line;  ///< the PC line settings, the port aside
    std::vector<std::string> ports;
    bool loop = false;
    /// Each port's communication window lines go here too (on the port's thread).
    std::function<void(const std::string& port, std::string_view line)> log;
};

class PortThread;

/// Runs the ports of one station. Lives on the thread that handles its callbacks.
class StationRunner : public QObject {
    Q_OBJECT

public:
    explicit StationRunner(StationConfig config, QObject* parent = nullptr);
    ~StationRunner() override;
    StationRunner(const StationRunner&) = delete;
    StationRunner& operator=(const StationRunner&) = delete;

    /// Called on the runner's thread for every event of every port.
    std::function<void(const PortEvent&)> onEvent;
    /// Called on the runner's thread for each unit that ended.
    std::function<void(const std::string& port, const UnitOutcome&)> onUnit;
    /// Called on the runner's thread when a port's run ended.
    std::function<void(std::size_t index)> onPortEnded;

    /// Starts port `index` (nothing when it runs already).
    void start(std::size_t index);
    void startAll();
    /// Asks port `index` to end at its next wait; the port closes and says so.
    void stop(std::size_t index);
    void stopAll();
    [[nodiscard]] bool running(std::size_t index) const;
    [[nodiscard]] bool anyRunning() const;
    [[nodiscard]] std::size_t portCount() const { return m_config.ports.size(); }
    [[nodiscard]] const UnitPool& pool() const { return m_pool; }
    /// Waits until every port has ended (used at the end of a program).
    void waitAll();

    /// What the port threads post, run on the runner's thread.
    void deliverEvent(const PortEvent& event);
    void deliverUnit(const std::string& port, const UnitOutcome& outcome);
    void deliverEnded(std::size_t index);

private:
    StationConfig m_config;
    UnitPool m_pool;
    std::vector<std::unique_ptr<PortThread>> m_threads;
};

/// One port's thread: opens its own store connection, builds the serial adapter and
/// the pump on the thread, and runs the station core there.
class PortThread : public QThread {
    Q_OBJECT

public:
    PortThread(const StationConfig& config, UnitPool& pool, std::string port, StationRunner& runner,
               std::size_t index);
    /// Asks the run to end (any thread).
    void requestStop();
    /// Clears a stop asked for earlier, before the thread starts again.
    void prepare() {
        m_stop = false;
        m_tid = 0;
    }
    /// Waits until the thread has ended and its system thread is gone too: Qt runs
    /// its threads detached, and wait() returns while the system thread still runs
    /// its last clean-up (its thread-local data), which must not outlive the program's
    /// own objects at its end.
    void join();

protected:
    void run() override;

private:
    const StationConfig& m_config;
    UnitPool& m_pool;
    std::string m_port;
    StationRunner& m_runner;
    std::size_t m_index;
    std::mutex m_mutex;
    PortRun* m_run = nullptr;
    std::atomic<bool> m_stop{false};
    /// The system thread's id, once it runs.
    std::atomic<long> m_tid{0};
};

}  // namespace vextan::station
