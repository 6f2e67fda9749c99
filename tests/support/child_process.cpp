/*
 * Starts programs as children through fork and execv, gathers their output in memory and ends them
 * within time limits. Everything that waits on output goes through pump(), which adds what has
 * arrived to m_stdout or m_stderr; firstLine() and awaitErr() then search the collected text.
 * m_pid is positive only while a child is still to be collected, and a descriptor of -1 marks a
 * stream that is closed or was not opened. EmulatorProcess builds on this: it takes the first
 * output line as the terminal path and asks the child to end before the forced kill.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace vextan::test {

namespace {

using Clock = std::chrono::steady_clock;

/// A pseudo-terminal in place of a pipe: [0] the side the test reads, [1] the
/// terminal the child writes to.
bool openTerminal(int ends[2]) {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_CLOEXEC
    // keeps the reading side out of the executed program.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return false;
    ends[0] = master;
    ends[1] = slave;
    return true;
}

}  // namespace

std::string programPath(const std::string& name) {
    // An empty variable counts as unset, so the path never becomes just "/" and the name.
    const char* dir = std::getenv("VEXTAN_BIN_DIR");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : VEXTAN_BIN_DIR_BUILT) + "/" + name;
}

ScratchDir::ScratchDir(const std::string& prefix) {
    // mkdtemp() writes the generated name over the X's, so it needs this writable string and not a
    // temporary's constant text.
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    path = ::mkdtemp(tmpl.data());
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

ChildProcess::ChildProcess(const std::string& exe, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, Errors errors, Reporter report)
    : m_report(std::move(report)) {
    // Checked before the fork, because a failed execv shows only as exit status 127. After this
    // return m_pid and both descriptors are still -1, so firstLine() gives an empty string and
    // finish() gives -1.
    if (::access(exe.c_str(), X_OK) != 0) {
        this->report("cannot run " + exe + " (build it, or set VEXTAN_BIN_DIR)");
        return;
    }
    int out[2];
    int err[2] = {-1, -1};
    const bool errOk = errors == Errors::Inherited  ? true
                       : errors == Errors::Terminal ? openTerminal(err)
                                                    : ::pipe(err) == 0;
    if (::pipe(out) != 0 || !errOk) {
        this->report("cannot make a pipe or a pseudo-terminal");
        return;
    }
    // Built before the fork: the child only calls async-signal-safe functions.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // For Errors::Inherited err stays {-1, -1}, and the child keeps the standard error it got
        // from the test.
        if (err[1] >= 0) {
            ::dup2(err[1], STDERR_FILENO);
            ::close(err[0]);
            ::close(err[1]);
        }
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its copy of the write end; while it held one, reading would never come
    // to the end of the output.
    m_out = out[0];
    if (err[1] >= 0) {
        ::close(err[1]);
        m_err = err[0];
    }
}

ChildProcess::~ChildProcess() {
    // The waitpid after the kill collects the child, so that no zombie is left behind.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
    if (m_err >= 0) ::close(m_err);
}

void ChildProcess::report(const std::string& what) const {
    if (m_report) m_report(what);
}

std::string ChildProcess::firstLine(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        const auto nl = m_stdout.find('\n');
        if (nl != std::string::npos) return m_stdout.substr(0, nl);
        if (!pump(deadline)) break;
    }
    return {};
}

std::optional<int> ChildProcess::awaitEnd(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    // Output is drained before the exit is checked, since a child blocked on a full pipe could not
    // end.
    while (pump(deadline)) {
    }
    if (m_pid <= 0) return std::nullopt;
    int status = 0;
    for (;;) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // Once collected, the process number may be given to another process; -1 keeps
            // signal() and the destructor from hitting that one.
            m_pid = -1;
            return status;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        ::poll(nullptr, 0, 10);
    }
}

int ChildProcess::finish(std::chrono::milliseconds wait) {
    if (m_pid <= 0) return -1;
    const std::optional<int> status = awaitEnd(wait);
    // On a timeout m_pid is kept, so a later call can wait again and the destructor still kills
    // the child.
    if (!status) {
        report("the child did not end in time");
        return -1;
    }
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

int ChildProcess::stop(int number, std::chrono::milliseconds wait) {
    signal(number);
    return finish(wait);
}

bool ChildProcess::awaitErr(const std::string& text, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    // The whole collected text is searched each time, so text that came before this call counts,
    // and so does text split over two reads.
    while (withoutCarriageReturns(m_stderr).find(text) == std::string::npos) {
        if (!pump(deadline)) {
            report("no \"" + text + "\" from the child; its errors: " + m_stderr);
            return false;
        }
    }
    return true;
}

void ChildProcess::signal(int number) {
    // The guard matters: kill() with -1 would signal every process the user may signal.
    if (m_pid > 0) ::kill(m_pid, number);
}

/// Reads what is there, waiting until `deadline`; false when both outputs are at their
/// end or the time is up.
bool ChildProcess::pump(Clock::time_point deadline) {
    std::vector<pollfd> fds;
    if (m_out >= 0) fds.push_back({m_out, POLLIN, 0});
    if (m_err >= 0) fds.push_back({m_err, POLLIN, 0});
    if (fds.empty()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A negative timeout would make poll() wait without limit. Parts of a millisecond are cut off,
    // so 0.9 ms left counts as time up.
    if (left.count() <= 0) return false;
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) return false;
    for (const pollfd& p : fds) {
        // A hang-up is reported in revents although only POLLIN was asked for, and must reach the
        // read below to close the stream.
        if (p.revents == 0) continue;
        char buf[4096];
        const ssize_t n = ::read(p.fd, buf, sizeof buf);
        std::string& into = p.fd == m_out ? m_stdout : m_stderr;
        // At the end a pipe reads 0 and a pseudo-terminal may fail with -1; both close the
        // descriptor here, and later calls leave it out.
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
        } else {
            ::close(p.fd);
            (p.fd == m_out ? m_out : m_err) = -1;
        }
    }
    return true;
}

EmulatorProcess::EmulatorProcess(const std::vector<std::string>& args,
                                 ChildProcess::Reporter report, const std::vector<std::string>& env,
                                 std::chrono::milliseconds pathWait)
    : m_child(programPath("vextan-emulator"), args, env, ChildProcess::Errors::Inherited, report) {
    m_path = m_child.firstLine(pathWait);
    if (m_path.empty()) report("the emulator printed no terminal path");
}

EmulatorProcess::EmulatorProcess(const std::vector<std::string>& args, std::string& error)
    : EmulatorProcess(args, [this](const std::string& why) {
          // The first reason is kept: when the program cannot be run, the missing path reported
          // afterwards does not replace it.
          if (m_error.empty()) m_error = why;
      }) {
    error = m_error;
}

EmulatorProcess::~EmulatorProcess() {
    // If the child outlasts this wait, the destructor of m_child kills it.
    if (!m_stopped) {
        m_child.signal(SIGTERM);
        (void)m_child.awaitEnd(std::chrono::seconds(2));
    }
}

int EmulatorProcess::stop(int signal) {
    m_stopped = true;
    return m_child.stop(signal, std::chrono::seconds(5));
}

}  // namespace vextan::test
