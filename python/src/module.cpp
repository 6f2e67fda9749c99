// The engine of the `vextan` Python package: one command of the command-line core
// on the termios port and the poll pump, with the interpreter's lock released while
// it waits; the serial devices present; and the settings-file checks.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/options.h"
#include "cli/session.h"
#include "link/port_lock.h"
#include "link/port_names.h"
#include "link/reply_kind.h"
#include "posix/poll_event_pump.h"
#include "posix/posix_serial_port.h"
#include "posix/sysfs_port_enumerator.h"
#include "settings_binding.h"
#include "vextan/version.h"

namespace py = pybind11;

namespace {

using vextan::PollEventPump;

/// What one command left behind, for the Python side to turn into a result or an
/// exception.
struct RunResult {
    int code = 0;
    std::string out;
    std::string err;
    /// "" (none), "no_reply", "refused", "malformed", "port" or "cancelled".
    std::string failure;
    /// The AT command that failed, as sent (the AES key masked); empty when none.
    std::string command;
    /// Another program holds the port.
    bool busy = false;
};

/// The pump of the command that the main thread runs while SIGINT is relayed to it.
std::atomic<PollEventPump*> g_interruptPump{nullptr};
static_assert(std::atomic<PollEventPump*>::is_always_lock_free);

extern "C" void relayInterrupt(int signalNumber) {
    PollEventPump* pump = g_interruptPump.load();
    if (pump != nullptr) pump->postSignal(signalNumber);
}

/// For the length of a command on the main thread, SIGINT goes to its pump (and so
/// to Session::interrupt at the pump's next pass) instead of to the interpreter,
/// which cannot run its handler while the command holds no lock. The interpreter's
/// handler is put back afterwards and then told of the interrupt.
class InterruptHook {
public:
    InterruptHook(PollEventPump& pump, bool wanted) {
        if (!wanted) return;
        PollEventPump* none = nullptr;
        if (!g_interruptPump.compare_exchange_strong(none, &pump)) return;
        struct sigaction action {};
        action.sa_handler = relayInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(SIGINT, &action, &m_previous) != 0) {
            g_interruptPump.store(nullptr);
            return;
        }
        m_active = true;
    }
    ~InterruptHook() {
        if (!m_active) return;
        ::sigaction(SIGINT, &m_previous, nullptr);
        g_interruptPump.store(nullptr);
    }
    InterruptHook(const InterruptHook&) = delete;
    InterruptHook& operator=(const InterruptHook&) = delete;

private:
    struct sigaction m_previous {};
    bool m_active = false;
};

/// Whether another program holds `device` now (its lock file names a live process,
/// or its flock is taken), after a command of this one closed it.
bool heldElsewhere(const std::string& device) {
    if (device.empty()) return false;
    const std::string path = vextan::PortNames::fromEnvironment().resolve(device);
    vextan::portlock::DeviceLock probe;
    if (probe.acquire(path) == EWOULDBLOCK) return true;
    probe.release();
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string real = resolved != nullptr ? resolved : path;
    std::free(resolved);
    const std::string lock = vextan::portlock::lockPath(real, vextan::portlock::standardFolders());
    return !lock.empty() &&
           vextan::portlock::inspect(lock).holder == vextan::portlock::Holder::Live;
}

RunResult runCommand(const std::vector<std::string>& args, bool identify, bool interruptible) {
    RunResult result;
    bool interrupted = false;
    {
        const py::gil_scoped_release release;
        std::ostringstream out;
        std::ostringstream err;
        const vextan::cli::Parsed parsed = vextan::cli::parseArguments(args);
        if (!parsed.options) {
            result.code = vextan::cli::kExitUsage;
            result.err = vextan::cli::usageError(parsed.error, parsed.command);
            return result;
        }
        vextan::cli::Options options = *parsed.options;
        if (identify) options.command = vextan::cli::Command::Identify;
        PollEventPump pump;
        vextan::PosixSerialPort port(pump);
        port.setListenerFailedHandler(
            [&err](const std::string& message) { err << "vextan-cli: " << message << "\n"; });
        vextan::cli::Session session(port, pump, vextan::PortNames::fromEnvironment(), options, out,
                                     err);
        pump.setTickHandler([&session] { session.tick(); });
        pump.setSignalHandler([&session, &interrupted](int signalNumber) {
            interrupted = true;
            session.interrupt(signalNumber);
        });
        {
            const InterruptHook hook(pump, interruptible);
            result.code = session.run();
        }
        pump.setTickHandler({});
        pump.setSignalHandler({});
        result.out = out.str();
        result.err = err.str();
        if (const auto& failure = session.failure()) {
            switch (failure->kind()) {
                case vextan::Outcome::Kind::ModemFailed:
                    result.command = failure->command();
                    if (!failure->reply())
                        result.failure = "no_reply";
                    else if (vextan::classifyReply(*failure->reply()) == vextan::ReplyKind::Error)
                        result.failure = "refused";
                    else
                        result.failure = "malformed";
                    break;
                case vextan::Outcome::Kind::PortFailed:
                    result.failure = "port";
                    break;
                case vextan::Outcome::Kind::Cancelled:
                    result.failure = "cancelled";
                    break;
                default:
                    break;
            }
        }
        if (result.code == vextan::cli::kExitPort) result.busy = heldElsewhere(options.line.port);
    }
    if (interrupted) {
        // The interpreter's own handler decides: by default it raises KeyboardInterrupt.
        PyErr_SetInterruptEx(SIGINT);
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    return result;
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
    m.doc() = "The engine of the vextan package (internal; use the vextan package).";
    m.attr("version") = std::string(vextan::kVersion);

    py::class_<RunResult>(m, "RunResult")
        .def_readonly("code", &RunResult::code)
        .def_readonly("out", &RunResult::out)
        .def_readonly("err", &RunResult::err)
        .def_readonly("failure", &RunResult::failure)
        .def_readonly("command", &RunResult::command)
        .def_readonly("busy", &RunResult::busy);

    m.def("run", &runCommand, py::arg("args"), py::arg("identify") = false,
          py::arg("interruptible") = false,
          "Runs one vextan-cli command line (without the program name) on the termios "
          "port; with `interruptible`, SIGINT ends its wait as on the command line.");

    m.def(
        "ports",
        [] {
            std::vector<py::tuple> ports;
            for (const vextan::DetectedPort& p : vextan::SysfsPortEnumerator().ports()) {
                ports.push_back(
                    py::make_tuple(p.device, p.stableName, p.description, p.serialNumber, p.slot));
            }
            return ports;
        },
        "The serial devices present: (device, stable name, description, serial number, "
        "slot) each.");

    vextan::python::bindSettings(m);
}
