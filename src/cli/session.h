#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/console_window.h"
#include "cli/options.h"
#include "link/event_pump.h"
#include "link/port_names.h"
#include "link/serial_port.h"
#include "procedures/procedures.h"
#include "registers/core.h"
#include "registers/settings_file.h"

// One run of the command line: the window's procedures without a window, over a
// console window, with an exit code that scripts can rely on.

namespace vextan::cli {

/// Exit codes of vextan-cli.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitModem = 1,  ///< the modem did not answer or refused
    kExitUsage = 2,  ///< bad usage or a bad settings file
    kExitPort = 3,   ///< the port could not be opened or was lost
    /// plan: the command ran and applying the file would change something. Not a
    /// failure, and apart from every failure code (and doctor's 4), so that a script
    /// tells "drifted" from "broken".
    kExitPending = 5,
    /// Ended by a signal: 128 and its number, as shells report it (130 for SIGINT,
    /// 143 for SIGTERM).
    kExitSignalBase = 128,
};

/// What the program's surroundings give a run beyond its port and its pump.
struct Console {
    /// Standard error is a terminal: discovery shows each attempt there.
    bool errIsTerminal = false;
    /// Installs the run's interrupt handler, which is called on the event thread with
    /// the number of the signal received, or removes it (an empty function).
    std::function<void(std::function<void(int)>)> hookInterrupt;
};

class Session {
public:
    /// `port` and `pump` belong to the caller and outlive the session; standard
    /// output gets the settings, standard error the messages.
    Session(SerialPort& port, EventPump& pump, PortNames names, Options options, std::ostream& out,
            std::ostream& err);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// The 100 ms timer; the caller routes its tick here.
    void tick() { m_core.channel.onTick(); }

    /// Discovery writes one progress line per attempt to standard error (as it does
    /// with --verbose).
    void showProgress(bool show) { m_progress = show; }

    /// SIGINT or SIGTERM arrived (on the event thread, never in the signal handler):
    /// the command ends at its next wait, the port is closed, and run() returns 128
    /// and the signal's number after one line saying what was left unfinished. Only
    /// the first signal's number counts; a later one asks again, which also ends the
    /// wait for the reply to the "ATCN" that the first one sent.
    void interrupt(int signalNumber);

    /// How the modem or the port failed the command, when run() returned 1 or 3 for
    /// it: the failed outcome (none for the differences of a verification).
    [[nodiscard]] const std::optional<Outcome>& failure() const { return m_failure; }

    /// Applies the PC settings, connects, runs the command and closes the port.
    /// Returns the exit code.
    int run();

private:
    /// The command of the options; its exit code.
    int runCommand();
    int runRead();
    int runWrite();
    int runRestore();
    int runForce();
    int runDiscover();
    int runVerify();
    /// `at`: one command-mode session; each reply on a line of standard output.
    int runAt();
    /// `identify`: the family, series and model as one JSON object.
    int runIdentify();
    /// `export`: Read Settings, then the canonical settings file.
    int runExport();
    /// `plan`: each port in turn, read and compared with the file; nothing written.
    int runPlan();
    /// `apply`: the file's differences written, saved and read back in one session.
    int runApply();
    /// Verify Settings against the panel as it stands; the differences go to
    /// standard output. Its exit code.
    int verifyModem();
    /// The settings file of the options, checked whole; a message naming the file
    /// when it is refused.
    Result<SettingsFile> checkedFile() const;
    /// Command mode, the hardware version, and out of command mode again: the
    /// family without reading anything else.
    Outcome identify();
    /// Connect with the PC settings; false (the error box shown) when the port
    /// could not be opened.
    bool connect();
    /// The exit code for a command that ended with `outcome`; for a failure of the
    /// modem it also writes the line that says why to standard error.
    [[nodiscard]] int exitCode(const Outcome& outcome) const;
    int usage(const std::string& message);
    /// The line that says what an interrupt left unfinished.
    [[nodiscard]] std::string interruptedLine() const;

    Options m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_progress = false;
    int m_signal = 0;
    mutable std::optional<Outcome> m_failure;
    /// The fields of a partial settings file that write and verify cover.
    FieldSelection m_only;
    ConsoleWindow m_window;
    Core m_core;
};

/// Routes a pump's tick to a callback; the caller installs the session's tick with it.
using TickHook = std::function<void(std::function<void()>)>;

/// The whole command line: parses `args` (without the program name), prints the
/// usage on --help or on bad usage, and otherwise runs a Session over `port` and
/// `pump`, whose 100 ms tick `hookTick` connects, and whose interrupts `console`
/// connects. Returns the exit code.
int runCommandLine(const std::vector<std::string>& args, SerialPort& port, EventPump& pump,
                   const PortNames& names, const TickHook& hookTick, std::ostream& out,
                   std::ostream& err, const Console& console = {});

}  // namespace vextan::cli
