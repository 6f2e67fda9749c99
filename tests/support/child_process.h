#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The programs of this build run as child processes, for the real-time tests and the
// benchmarks: one way to start them, read their output within a bound and end them.

namespace vextan::test {

/// $VEXTAN_BIN_DIR/name, as ctest sets it; else the program of this build.
std::string programPath(const std::string& name);

/// A scratch folder, removed with all it holds when destroyed.
struct ScratchDir {
    /// A new folder in the temporary folder, named `prefix`-XXXXXX.
    explicit ScratchDir(const std::string& prefix = "vextan-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path path;
};

/// Text from a pseudo-terminal, which shows each newline as CR LF, as written.
std::string withoutCarriageReturns(std::string text);

/// A program run as a child with its standard output on a pipe; killed (SIGKILL) when
/// destroyed while still running. Each trouble (it cannot start, a wait runs out) is
/// told to the reporter given, which a test turns into a failure.
class ChildProcess {
public:
    /// Where the child's standard error goes.
    enum class Errors {
        Inherited,  ///< the test's own
        Pipe,       ///< a pipe the test reads, err()
        Terminal,   ///< a pseudo-terminal (each newline CR LF) the test reads, err()
    };
    using Reporter = std::function<void(const std::string&)>;

    /// Starts `exe` with `args`, and `env` ("NAME=value") added to the environment.
    ChildProcess(const std::string& exe, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, Errors errors, Reporter report);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The first line of standard output, waiting at most `wait`; empty when none came.
    std::string firstLine(std::chrono::milliseconds wait);

    /// Waits at most `wait` for the end, reading the output meanwhile; the raw wait
    /// status, or nothing when it still runs (it is not reported: see finish()).
    std::optional<int> awaitEnd(std::chrono::milliseconds wait);

    /// Waits for the end within `wait`; the exit status, or -1 when it ran over (it is
    /// then killed) or died by a signal.
    int finish(std::chrono::milliseconds wait);

    /// Sends `signal`, then finish(wait).
    int stop(int signal, std::chrono::milliseconds wait);

    /// Waits at most `wait` for `text` on standard error (CR LF read as LF).
    bool awaitErr(const std::string& text, std::chrono::milliseconds wait);

    void signal(int number);

    [[nodiscard]] const std::string& out() const { return m_stdout; }
    [[nodiscard]] const std::string& err() const { return m_stderr; }

private:
    bool pump(std::chrono::steady_clock::time_point deadline);
    void report(const std::string& what) const;

    Reporter m_report;
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_stdout;
    std::string m_stderr;
};

/// One run of the emulator program (its errors on the test's own), on the
/// pseudo-terminal whose path it prints first; stopped (SIGTERM, then SIGKILL after
/// 2 s) when destroyed.
class EmulatorProcess {
public:
    /// Starts the program with `args`; `report` tells why when path() is empty.
    EmulatorProcess(const std::vector<std::string>& args, ChildProcess::Reporter report,
                    const std::vector<std::string>& env = {},
                    std::chrono::milliseconds pathWait = std::chrono::seconds(20));
    /// The same, with the trouble written to `error`.
    EmulatorProcess(const std::vector<std::string>& args, std::string& error);
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    /// The pseudo-terminal the program answers on.
    [[nodiscard]] const std::string& path() const { return m_path; }

    /// Sends `signal` and waits for the end; the exit status, or -1 when it did not
    /// end within 5 s or ended by a signal.
    int stop(int signal);

private:
    std::string m_error;  // before m_child, which may report while it starts
    ChildProcess m_child;
    std::string m_path;
    bool m_stopped = false;
};

}  // namespace vextan::test
