#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Two emulator programs on one air, each on its own pseudo-terminal, and vextan-cli's
// compare, pair and link-test between them, in real time. Each run is bounded.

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

/// A scratch folder, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vextan-air-e2e-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

/// Two emulator programs on the air in `dir`, with a guard time of 500 ms (see the
/// other end-to-end tests of vextan-cli for why).
struct TwoEmulators {
    TwoEmulators(const TempDir& dir, std::vector<std::string> argsA, std::vector<std::string> argsB)
        : a(binary("vextan-emulator"), with(dir, std::move(argsA))),
          b(binary("vextan-emulator"), with(dir, std::move(argsB))),
          ptyA(a.firstLine(20s)),
          ptyB(b.firstLine(20s)) {}

    static std::vector<std::string> with(const TempDir& dir, std::vector<std::string> args) {
        args.insert(args.end(), {"--guard-time", "500", "--air", (dir.path / "air").string()});
        return args;
    }

    /// vextan-cli with `args`, the first port and the second in place of A and B;
    /// its exit code, its output in `out` and `err`.
    int cli(std::vector<std::string> args, std::string& out, std::string& err) {
        for (std::string& arg : args) {
            if (arg == "A") arg = ptyA;
            if (arg == "B") arg = ptyB;
            if (arg == "port:A") arg = "port:" + ptyA;
            if (arg == "port:B") arg = "port:" + ptyB;
        }
        Child run(binary("vextan-cli"), args);
        const int code = run.finish(60s);
        out = run.out();
        err = run.err();
        return code;
    }

    Child a;
    Child b;
    std::string ptyA;
    std::string ptyB;
};

TEST(TwoModemsOnOneAir, LinkTestCarriesEveryFrameBothWays) {
    TempDir dir;
    TwoEmulators modems(dir, {"--family", "868"}, {"--family", "868"});
    ASSERT_FALSE(modems.ptyA.empty());
    ASSERT_FALSE(modems.ptyB.empty());
    std::string out;
    std::string err;
    EXPECT_EQ(modems.cli({"link-test", "--port", "A", "--to", "B", "--count", "10"}, out, err), 0)
        << err;
    EXPECT_NE(out.find("sent 10, received 10, lost 0, corrupted 0"), std::string::npos) << out;
    EXPECT_NE(out.rfind("sent 10, received 10, lost 0, corrupted 0"),
              out.find("sent 10, received 10"));
}

TEST(TwoModemsOnOneAir, CompareFindsTheMismatchAndPairMendsIt) {
    TempDir dir;
    const std::string state = (dir.path / "b.state").string();
    std::ofstream(state) << "family=24\nseries=1\nID=1234\nCH=D\n";
    TwoEmulators modems(dir, {"--family", "24"}, {"--family", "24", "--state", state});
    ASSERT_FALSE(modems.ptyB.empty());
    std::string out;
    std::string err;
    EXPECT_EQ(modems.cli({"compare", "port:A", "port:B"}, out, err), 1) << err;
    EXPECT_NE(out.find("must match: Channel Number differs\nmust match: Network ID differs\n"),
              std::string::npos)
        << out;
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    EXPECT_EQ(modems.cli({"pair", "--port", "A", "--to", "B", "--key", key}, out, err), 0) << err;
    EXPECT_NE(out.find(" now matches "), std::string::npos) << out;
    EXPECT_NE(out.find("sent 20, received 20, lost 0"), std::string::npos) << out;
    EXPECT_EQ((out + err).find("00112233"), std::string::npos);
    EXPECT_EQ(modems.cli({"compare", "port:A", "port:B"}, out, err), 0) << err;
}

TEST(TwoModemsOnOneAir, ModemsThatCannotTalkFailClearly) {
    TempDir dir;
    TwoEmulators modems(dir, {"--family", "24"}, {"--family", "868"});
    ASSERT_FALSE(modems.ptyB.empty());
    std::string out;
    std::string err;
    EXPECT_EQ(modems.cli({"link-test", "--port", "A", "--to", "B", "--count", "5"}, out, err), 1);
    EXPECT_NE(err.find("error: the link lost frames: 100.0% from "), std::string::npos) << err;
    EXPECT_EQ(modems.cli({"pair", "--port", "A", "--to", "B"}, out, err), 2);
    EXPECT_NE(err.find("holds a 868 MHz modem and "), std::string::npos) << err;
    EXPECT_NE(err.find("a 2.4 GHz modem: modems of two families cannot talk; nothing written"),
              std::string::npos)
        << err;
}

}  // namespace
