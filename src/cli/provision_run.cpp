/*
 * Runs the station commands: a record listing is handed on at once, while a provisioning run is
 * checked in full and then spread over one worker thread per port. The main thread keeps the
 * outcomes and the count of ended ports. Workers reach both through calls posted to a queue, whose
 * wake-up brings the main loop round to run them, and the loop ends when each worker has posted
 * its end call. Signals travel the other way, from the main pump through stop() into the run of
 * each port.
 */
#include "cli/provision_run.h"

#include <atomic>
#include <csignal>
#include <deque>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/console_window.h"
#include "cli/help.h"
#include "cli/provision_command.h"
#include "link/cp1252.h"
#include "posix/poll_event_pump.h"
#include "posix/posix_serial_port.h"
#include "posix/posix_signal_relay.h"
#include "station/port_failure.h"
#include "station/provisioning.h"

namespace vextan::cli {

namespace {

using station::PortEvent;
using station::PortRun;
using station::Step;
using station::UnitOutcome;

/// Calls that the ports' threads hand to the main thread, which runs them from its
/// pump: the results are printed in one place, one at a time.
class MainThreadQueue {
public:
    explicit MainThreadQueue(PollEventPump& pump) : m_pump(pump) {}
    void post(std::function<void()> call) {
        {
            const std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        // Woken after the call is queued and the lock released, so the main thread finds the call
        // and can take the mutex at once. Without the wake it could stay asleep in pumpOnce().
        m_pump.wake();
    }
    void runPending() {
        // The calls are swapped out under the lock and run outside it, so slow printing holds no
        // port up and a call may post another without deadlock. They run in the order posted,
        // which keeps a port's end call behind its results.
        std::deque<std::function<void()>> calls;
        {
            const std::lock_guard lock(m_mutex);
            calls.swap(m_calls);
        }
        for (auto& call : calls) call();
    }

private:
    PollEventPump& m_pump;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

/// The communication window of a port: its lines go to the log (--verbose); message
/// and error boxes are already in the port's events and outcomes.
class PortWindow : public Window {
public:
    PortWindow(const std::function<void(std::string_view)>& log) : m_log(log) {}
    void appendLine(std::string_view line) override {
        if (m_log) m_log(line);
    }
    void messageBox(std::string_view /*text*/) override {}
    void errorBox(std::string_view /*text*/) override {}

private:
    // A reference, not a copy: the function must outlive the window. An empty one drops the lines.
    const std::function<void(std::string_view)>& m_log;
};

/// One port of the station on a thread of its own, with its own serial port and
/// pump, so that one port's waits never hold another up.
class PortWorker {
public:
    // What all workers use together. The references point into runProvision()'s frame, which must
    // outlast the threads. onEvent, onUnit and onEnded are posted and so run on the main thread;
    // log is called straight from a port's thread and has to do its own locking.
    struct Shared {
        const station::StationJob& job;
        const std::string& record;
        const PcLine& line;
        bool loop;
        station::UnitPool& pool;
        MainThreadQueue& queue;
        std::function<void(const PortEvent&)> onEvent;
        std::function<void(const std::string&, const UnitOutcome&)> onUnit;
        std::function<void()> onEnded;
        std::function<void(const std::string& port, std::string_view line)> log;
    };

    PortWorker(Shared& shared, std::string port) : m_shared(shared), m_port(std::move(port)) {}
    // Destroying a std::thread that is still joinable ends the program, so the destructor waits
    // for the run. It does not ask it to stop.
    ~PortWorker() { join(); }
    PortWorker(const PortWorker&) = delete;
    PortWorker& operator=(const PortWorker&) = delete;

    void start() {
        m_thread = std::thread([this] { run(); });
    }
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }
    /// Asks the run to end at its next wait (any thread); each call asks again.
    void stop() {
        const std::lock_guard lock(m_mutex);
        // The flag stays set, so a stop that comes before the run exists is caught up on when
        // run() publishes its pointers.
        m_stop = true;
        // The worker clears these pointers under the same mutex, so holding it here keeps them
        // from changing between the null test and the call. The wake then brings a waiting pump
        // back to notice the request.
        if (m_run != nullptr) m_run->stop();
        if (m_pump != nullptr) m_pump->wake();
    }

private:
    void run() {
        Shared& shared = m_shared;
        const std::string port = m_port;
        try {
            auto opened = station::openStore(shared.record);
            if (!opened) {
                const station::PortFailure failure = station::recordNotOpened(port, opened.error());
                // Posted calls run later, perhaps after this thread's locals are gone, so they
                // capture port, event and outcome by value. Only shared is held by reference.
                shared.queue.post([&shared, failure, port] {
                    shared.onEvent(failure.event);
                    shared.onUnit(port, failure.outcome);
                });
            } else {
                // The order of these locals matters: they are destroyed in reverse, so the run
                // goes before the window, port and pump it refers to.
                PollEventPump pump;
                PosixSerialPort serial(pump);
                serial.setListenerFailedHandler([](const std::string& message) {
                    std::cerr << "vextan-cli: " << message << std::endl;
                });
                const std::function<void(std::string_view)> log =
                    shared.log
                        ? std::function<void(std::string_view)>(
                              [&shared, port](std::string_view line) { shared.log(port, line); })
                        : std::function<void(std::string_view)>();
                PortWindow window(log);
                PcLine line = shared.line;
                line.port = port;
                PortRun run(serial, pump, window, PortNames::fromEnvironment(), line, shared.job,
                            **opened, shared.pool);
                pump.setTickHandler([&run] { run.tick(); });
                run.setListener([&shared](const PortEvent& event) {
                    shared.queue.post([&shared, event] { shared.onEvent(event); });
                });
                run.setFinished([&shared, port](const UnitOutcome& outcome) {
                    shared.queue.post([&shared, port, outcome] { shared.onUnit(port, outcome); });
                });
                {
                    // Publishing the pointers and testing m_stop under one lock leaves no gap: a
                    // stop() before this point is seen in the flag, a later one finds the
                    // pointers.
                    const std::lock_guard lock(m_mutex);
                    m_run = &run;
                    m_pump = &pump;
                    if (m_stop) run.stop();
                }
                (void)run.run(shared.loop);
                {
                    // Cleared while the run and pump still exist, so a later stop() finds null
                    // here instead of objects about to leave scope.
                    const std::lock_guard lock(m_mutex);
                    m_run = nullptr;
                    m_pump = nullptr;
                }
                // The handler refers to the run, which is destroyed before the pump.
                pump.setTickHandler({});
            }
        } catch (const std::exception& e) {
            const PortEvent event = station::portFailed(port, Step::Open, e.what());
            shared.queue.post([&shared, event] { shared.onEvent(event); });
        }
        // Posted last, whether the store failed to open, the run returned or an exception was
        // caught. The main loop counts these calls and would wait forever for a missing one.
        shared.queue.post([&shared] { shared.onEnded(); });
    }

    Shared& m_shared;
    std::string m_port;
    std::thread m_thread;
    // Guards m_stop, m_run and m_pump, which the main thread and the port's thread both use.
    std::mutex m_mutex;
    bool m_stop = false;
    PortRun* m_run = nullptr;
    PollEventPump* m_pump = nullptr;
};

// Returns 0 for help, 2 when the arguments or the plan are refused, 128 plus the signal number
// after a signal (SIGINT, 2, gives 130), and otherwise the code drawn from the outcomes.
int runProvision(const std::vector<std::string>& args) {
    bool help = false;
    const Result<ProvisionOptions> options = parseProvision(args, help);
    if (help) {
        std::cout << provisionUsage();
        return 0;
    }
    if (!options) {
        std::cerr << usageError(options.error(), "provision");
        return 2;
    }
    // Everything is checked before the first port opens.
    const Result<ProvisionPlan> plan = planProvision(*options);
    if (!plan) {
        std::cerr << "vextan-cli: " << plan.error() << std::endl;
        return 2;
    }

    PollEventPump pump;
    MainThreadQueue queue(pump);
    // Events are written by the main thread and verbose lines by the port threads, so both take
    // this lock to keep their lines whole. Result lines come from the main thread alone and need
    // none.
    std::mutex errLock;
    station::UnitPool pool(plan->units, plan->endless, plan->job.unitsName, plan->job.again);
    std::vector<UnitOutcome> outcomes;
    // A plain counter is enough, because it is raised and read on the main thread only.
    std::size_t ended = 0;
    const bool json = options->json;
    const bool keepLooping = options->loop;
    PortWorker::Shared shared{plan->job,
                              plan->record,
                              options->line,
                              options->loop,
                              pool,
                              queue,
                              [&errLock](const PortEvent& event) {
                                  const std::lock_guard lock(errLock);
                                  std::cerr << event.port << ": " << event.text() << std::endl;
                              },
                              [&](const std::string& port, const UnitOutcome& outcome) {
                                  // In a loop, a modem that went before it was tried is no unit.
                                  if (keepLooping && outcome.noModem && outcome.step != Step::Open)
                                      return;
                                  outcomes.push_back(outcome);
                                  std::cout << resultLine(port, outcome, json) << std::endl;
                              },
                              [&ended] { ++ended; },
                              {}};
    // Set before any worker starts, since each run() tests it from its own thread without a lock.
    if (options->verbose) {
        shared.log = [&errLock](const std::string& port, std::string_view line) {
            const std::lock_guard lock(errLock);
            std::cerr << port << ": " << consoleText(line) << std::endl;
        };
    }

    // Declared after the pump, queue, pool and shared data, so the workers are destroyed, and
    // thereby joined, before anything they use.
    std::vector<std::unique_ptr<PortWorker>> workers;
    for (const std::string& port : options->ports)
        workers.push_back(std::make_unique<PortWorker>(shared, port));

    int signalNumber = 0;
    // An interrupt, a kill or a hang-up ends every port at its next wait; each signal
    // asks again, so a second one also ends a "+++" probe under way.
    PosixSignalRelay relay(pump, {SIGINT, SIGTERM, SIGHUP});
    // The first signal decides the exit code: SIGINT followed by SIGTERM still gives 130. In place
    // before the threads start, the handler also reaches a worker that has no run yet.
    pump.setSignalHandler([&](int signal) {
        if (signalNumber == 0) signalNumber = signal;
        for (auto& worker : workers) worker->stop();
    });
    for (auto& worker : workers) worker->start();
    // The count rises only inside runPending(), so each turn waits for a wake-up or a signal and
    // then runs what was posted.
    while (ended < workers.size()) {
        pump.pumpOnce();
        queue.runPending();
    }
    for (auto& worker : workers) worker->join();
    queue.runPending();
    // A signal outranks the outcomes, even when some units were already provisioned.
    if (signalNumber != 0) {
        std::cerr << "vextan-cli: interrupted: every port stopped and closed" << std::endl;
        return 128 + signalNumber;
    }
    return provisionExitCode(outcomes);
}

}  // namespace

// Anything but "records", a missing command included, goes to runProvision(), whose parser judges
// it.
int runStationCommand(const std::vector<std::string>& args) {
    const std::optional<std::string> command = stationCommand(args);
    if (command && *command == "records") return runRecords(args, std::cout, std::cerr);
    return runProvision(args);
}

}  // namespace vextan::cli
