#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "link/port_lock.h"

// vextan-cli as a script runs it, against the emulator program on a pseudo-terminal,
// in real time. Each run is bounded; a program that cannot be started fails the test.

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

/// $VEXTAN_BIN_DIR/name, as ctest sets it; else the program of this build.
std::string binary(const std::string& name) {
    const char* dir = std::getenv("VEXTAN_BIN_DIR");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : VEXTAN_BIN_DIR_BUILT) + "/" + name;
}

/// Text from a pseudo-terminal, which shows each newline as CR LF, as written.
std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

/// A child process with its standard output and error on pipes.
class Child {
public:
    /// With `errOnTerminal`, standard error is a pseudo-terminal (which shows each
    /// newline as CR LF) instead of a pipe.
    Child(const std::string& exe, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}, bool errOnTerminal = false) {
        if (::access(exe.c_str(), X_OK) != 0) {
            ADD_FAILURE() << "cannot run " << exe << " (set VEXTAN_BIN_DIR)";
            return;
        }
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || (errOnTerminal ? !openTerminal(err) : ::pipe(err) != 0)) {
            ADD_FAILURE() << "pipe or pseudo-terminal";
            return;
        }
        // Built before the fork: the child only calls async-signal-safe functions.
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::close(err[0]);
            ::close(err[1]);
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) ::close(m_out);
        if (m_err >= 0) ::close(m_err);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// The first line of standard output, waiting at most `wait`.
    std::string firstLine(std::chrono::milliseconds wait) {
        const auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            const auto nl = m_stdout.find('\n');
            if (nl != std::string::npos) return m_stdout.substr(0, nl);
            if (!pump(deadline)) break;
        }
        ADD_FAILURE() << "no line from the child; its errors: " << m_stderr;
        return {};
    }

    /// Waits for the end within `wait`; the exit status, or -1 when it ran over (it is
    /// then killed) or died by a signal.
    int finish(std::chrono::milliseconds wait) {
        const auto deadline = Clock::now() + wait;
        while (pump(deadline)) {
        }
        if (m_pid <= 0) return -1;
        int status = 0;
        while (Clock::now() < deadline) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::poll(nullptr, 0, 10);
        }
        ADD_FAILURE() << "the child did not end in time";
        return -1;
    }

    /// Waits at most `wait` for `text` on standard error (CR LF read as LF).
    bool awaitErr(const std::string& text, std::chrono::milliseconds wait) {
        const auto deadline = Clock::now() + wait;
        while (withoutCarriageReturns(m_stderr).find(text) == std::string::npos) {
            if (!pump(deadline)) {
                ADD_FAILURE() << "no \"" << text << "\" from the child; its errors: " << m_stderr;
                return false;
            }
        }
        return true;
    }

    void signal(int number) {
        if (m_pid > 0) ::kill(m_pid, number);
    }

    [[nodiscard]] const std::string& out() const { return m_stdout; }
    [[nodiscard]] const std::string& err() const { return m_stderr; }

private:
    /// A pseudo-terminal in place of a pipe: [0] the side the test reads, [1] the
    /// terminal the child writes to.
    static bool openTerminal(int ends[2]) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) return false;
        ends[0] = master;
        ends[1] = slave;
        return true;
    }

    /// Reads what is there, waiting until `deadline`; false when both pipes are at
    /// their end or the time is up.
    bool pump(Clock::time_point deadline) {
        std::vector<pollfd> fds;
        if (m_out >= 0) fds.push_back({m_out, POLLIN, 0});
        if (m_err >= 0) fds.push_back({m_err, POLLIN, 0});
        if (fds.empty()) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) return false;
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(p.fd, buf, sizeof buf);
            std::string& into = p.fd == m_out ? m_stdout : m_stderr;
            if (n > 0) {
                into.append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(p.fd);
                (p.fd == m_out ? m_out : m_err) = -1;
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_stdout;
    std::string m_stderr;
};

/// The emulator program with a guard time of 500 ms. The program's guard wait before
/// "+++" is at least 1.0 s, and the emulator program times bytes when it reads them:
/// against exactly 1000 ms the margin would be a few milliseconds, and a busy machine
/// that holds the emulator back for a moment would cost the "+++". Half the guard
/// time leaves 500 ms; the guard time itself is tested on the virtual clock.
std::vector<std::string> emulatorArgs(std::vector<std::string> args) {
    args.insert(args.end(), {"--guard-time", "500"});
    return args;
}

/// A scratch folder, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vextan-cli-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(CliProgram, ReadJsonFromTheEmulatorOnAPseudoTerminal) {
    Child emulator(binary("vextan-emulator"),
                   emulatorArgs({"--family", "868", "--temperature", "25"}));
    const std::string pty = emulator.firstLine(20s);
    ASSERT_FALSE(pty.empty());

    Child cli(binary("vextan-cli"), {"--port", pty, "read", "--json"});
    ASSERT_EQ(cli.finish(40s), 0) << cli.err();

    const auto file = nlohmann::ordered_json::parse(cli.out(), nullptr, false);
    ASSERT_FALSE(file.is_discarded()) << cli.out();
    EXPECT_EQ(file["family"], 868);
    EXPECT_EQ(file["model"], "Bellith");
    EXPECT_EQ(file["ATTP"], "25°C");
    EXPECT_EQ(file["ATID"], "7FFF");
    EXPECT_EQ(file["ATDL"], "FFFF");
    EXPECT_EQ(file["ATPL"], 4);
    EXPECT_EQ(cli.err(), "Reading modem settings complete!\n");
}

TEST(CliProgram, ComPortNameOpensTheLinkedTerminal) {
    TempDir config;
    const fs::path ports = config.path / "vextan" / "ports";
    fs::create_directories(ports);
    Child emulator(binary("vextan-emulator"), emulatorArgs({"--family", "920", "--link", "COM4",
                                                            "--ports-dir", ports.string()}));
    ASSERT_FALSE(emulator.firstLine(20s).empty());

    Child cli(binary("vextan-cli"), {"--port", "COM4", "read"},
              {"XDG_CONFIG_HOME=" + config.path.string()});
    ASSERT_EQ(cli.finish(40s), 0) << cli.err();
    EXPECT_EQ(cli.out().rfind("Model: Quenta\n", 0), 0u) << cli.out();
}

TEST(CliProgram, MissingDeviceExitsThreeWithTheOpenFailure) {
    Child cli(binary("vextan-cli"), {"--port", "/dev/nonexistent", "read"});
    EXPECT_EQ(cli.finish(30s), 3);
    EXPECT_NE(cli.err().find("Unable to open com port"), std::string::npos) << cli.err();
    EXPECT_NE(cli.err().find("/dev/nonexistent"), std::string::npos) << cli.err();
    EXPECT_EQ(cli.out(), "");
}

// A pseudo-terminal carries no parity, so the emulator program is found at its baud
// rate with the first parity tried (none); the parity search itself is covered on
// the virtual clock, where the line model garbles a parity mismatch.
TEST(CliProgram, DiscoveryFindsTheEmulatorAt19200BaudNoParity) {
    Child emulator(binary("vextan-emulator"),
                   emulatorArgs({"--family", "24", "--series", "2", "--baud", "19200"}));
    const std::string pty = emulator.firstLine(20s);
    ASSERT_FALSE(pty.empty());

    Child cli(binary("vextan-cli"), {"--port", pty, "--baud", "1200", "--verbose", "discover"});
    ASSERT_EQ(cli.finish(100s), 0) << cli.err();

    const std::string& log = cli.err();
    std::size_t trying = 0;
    for (std::size_t at = log.find("Trying "); at != std::string::npos;
         at = log.find("Trying ", at + 1)) {
        ++trying;
    }
    EXPECT_EQ(trying, 5u) << log;
    EXPECT_NE(log.find("Trying 19200 Baud Rate, 8 Data bits, No Parity..."), std::string::npos);
    EXPECT_NE(log.find("RF Modems settings are  19200 Baud Rate, 8 Data bits, No Parity"),
              std::string::npos)
        << log;
    EXPECT_NE(cli.out().find("PC Baud Rate: 19200\n"), std::string::npos) << cli.out();
    EXPECT_NE(cli.out().find("Model: Corvane - Series 2\n"), std::string::npos) << cli.out();
}

/// A pseudo-terminal on which nothing ever answers: the test holds its master side.
class SilentLine {
public:
    SilentLine() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = ::ptsname(m_master);
    }
    ~SilentLine() {
        if (m_master >= 0) ::close(m_master);
    }
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    int m_master = -1;
    std::string m_path;
};

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

/// Whether the file is there within `wait`, looking every 10 ms.
bool appears(const std::string& path, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (!exists(path)) {
        if (Clock::now() >= deadline) return false;
        ::poll(nullptr, 0, 10);
    }
    return true;
}

struct InterruptRun {
    const char* name;
    bool emulator;       ///< against the emulator program, else a silent line
    bool errOnTerminal;  ///< standard error is a pseudo-terminal
    std::vector<std::string> args;
    std::string progress;  ///< what standard error shows once a wait has begun
    int signal;
    int code;
    std::string lastLine;  ///< with the newline before it
    friend void PrintTo(const InterruptRun& r, std::ostream* os) { *os << r.name; }
};

class CliInterrupted : public ::testing::TestWithParam<InterruptRun> {};

// A signal during a wait ends vextan-cli with 128 and the signal's number and one line
// saying what was left unfinished, after it has closed the port: its lock file is gone.
// The signal is sent once standard error shows that a wait has begun, never after a
// fixed time; the run then ends within one tick, and the bound below only catches a
// program that does not end at all.
TEST_P(CliInterrupted, ExitsWithTheSignalsCodeAndReleasesThePort) {
    const InterruptRun& r = GetParam();
    SilentLine silent;
    std::unique_ptr<Child> emulator;
    std::string port = silent.path();
    if (r.emulator) {
        emulator =
            std::make_unique<Child>(binary("vextan-emulator"), emulatorArgs({"--family", "868"}));
        port = emulator->firstLine(20s);
    }
    ASSERT_FALSE(port.empty());
    const std::string lock = vextan::portlock::lockPath(port, vextan::portlock::standardFolders());
    ASSERT_FALSE(lock.empty()) << "no folder for lock files";
    ::unlink(lock.c_str());  // the pseudo-terminal is new: a lock for it is a crashed run's

    std::vector<std::string> args{"--port", port};
    args.insert(args.end(), r.args.begin(), r.args.end());
    Child cli(binary("vextan-cli"), args, {}, r.errOnTerminal);
    ASSERT_TRUE(cli.awaitErr(r.progress, 30s));
    // Discovery tells an attempt before it reopens the port for it.
    ASSERT_TRUE(appears(lock, 10s)) << "the port holds no lock file while open: " << lock;

    cli.signal(r.signal);
    EXPECT_EQ(cli.finish(20s), r.code) << cli.err();

    const std::string err = withoutCarriageReturns(cli.err());
    EXPECT_TRUE(err.ends_with(r.lastLine)) << err;
    EXPECT_EQ(err.find("interrupted"), err.rfind("interrupted")) << err;
    EXPECT_EQ(cli.out(), "");
    EXPECT_FALSE(exists(lock)) << "the port's lock outlived the program: " << lock;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliInterrupted,
    ::testing::Values(
        InterruptRun{"DiscoverOnATerminalSigint",
                     false,
                     true,
                     {"discover"},
                     "1200 baud, no parity: 1 of 24\n",
                     SIGINT,
                     130,
                     "\nvextan-cli: interrupted: the modem was not in command mode; nothing was "
                     "changed\n"},
        InterruptRun{"ReadVerboseSigterm",
                     true,
                     false,
                     {"--verbose", "read"},
                     "Entering Command Mode...\n",
                     SIGTERM,
                     143,
                     "\nvextan-cli: interrupted: the modem is still in command mode and leaves it "
                     "by itself after its time-out\n"}),
    [](const ::testing::TestParamInfo<InterruptRun>& p) { return std::string(p.param.name); });

}  // namespace
