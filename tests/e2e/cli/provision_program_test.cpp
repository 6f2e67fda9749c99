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
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "link/port_lock.h"

// vextan-cli provision on pseudo-terminals, against emulator programs, in real time:
// several ports at once, a modem of another family among them, and a --loop run
// ended by SIGINT. Each run is bounded.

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

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

TEST(ProvisionProgram, ThreeModemsAtOnceWithAUnitsFile) {
    TempDir dir;
    writeFile(dir.path / "line.json",
              std::string(R"({"family":868,"ATPL":2,"ATKY":")") + kKey + "\"}");
    writeFile(dir.path / "units.csv",
              "serial,unit,ATDL\n13A20040A1B201,north-1,11\n13A20040A1B202,north-2,12\n");
    Child first(binary("vextan-emulator"),
                emulatorArgs({"--family", "868", "--serial", "13A200:40A1B201"}));
    Child second(binary("vextan-emulator"),
                 emulatorArgs({"--family", "868", "--serial", "13A200:40A1B202"}));
    Child other(binary("vextan-emulator"), emulatorArgs({"--family", "920"}));
    const std::vector<std::string> ptys{first.firstLine(20s), second.firstLine(20s),
                                        other.firstLine(20s)};
    for (const std::string& pty : ptys) ASSERT_FALSE(pty.empty());
    const std::string record = (dir.path / "records.sqlite").string();

    Child cli(binary("vextan-cli"),
              {"provision", "--template", (dir.path / "line.json").string(), "--units",
               (dir.path / "units.csv").string(), "--record", record, "--json", "--port", ptys[0],
               "--port", ptys[1], "--port", ptys[2]});
    EXPECT_EQ(cli.finish(60s), 1) << cli.err();
    std::map<std::string, nlohmann::json> results;
    for (const std::string& line : lines(cli.out())) {
        const auto json = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << line;
        results[json["port"].get<std::string>()] = json;
    }
    ASSERT_EQ(results.size(), 3U) << cli.out();
    EXPECT_EQ(results[ptys[0]]["outcome"], "provisioned");
    EXPECT_EQ(results[ptys[0]]["unit"], "north-1");
    EXPECT_EQ(results[ptys[1]]["outcome"], "provisioned");
    EXPECT_EQ(results[ptys[1]]["unit"], "north-2");
    EXPECT_EQ(results[ptys[2]]["outcome"], "failed");
    EXPECT_EQ(results[ptys[2]]["step"], "identify");
    EXPECT_EQ(results[ptys[2]]["message"],
              "the modem is of the 920 MHz family, the template of the 868 MHz family");
    EXPECT_NE(cli.err().find(ptys[2] + ": failed at identify: "), std::string::npos) << cli.err();
    EXPECT_EQ(cli.out().find(kKey), std::string::npos);
    EXPECT_EQ(cli.err().find(kKey), std::string::npos);

    Child records(binary("vextan-cli"), {"records", "--record", record, "--format", "json"});
    ASSERT_EQ(records.finish(30s), 0) << records.err();
    const std::vector<std::string> rows = lines(records.out());
    ASSERT_EQ(rows.size(), 3U) << records.out();
    int provisioned = 0;
    for (const std::string& row : rows) {
        const auto json = nlohmann::json::parse(row);
        if (json["outcome"] == "provisioned") {
            ++provisioned;
            EXPECT_EQ(json["verify"], "equal");
            EXPECT_EQ(json["fields"]["ATKY"].get<std::string>().rfind("hmac-sha256:", 0), 0U);
        }
    }
    EXPECT_EQ(provisioned, 2);
    EXPECT_EQ(records.out().find(kKey), std::string::npos);
}

// An interrupted --loop run: every port stops at its next wait and closes (its lock
// is released, so the port opens again at once), and every record is whole.
TEST(ProvisionProgram, AnInterruptedLoopReleasesItsLockAndLeavesWholeRecords) {
    TempDir dir;
    writeFile(dir.path / "line.json", R"({"family":868,"ATPL":1})");
    writeFile(dir.path / "units.csv", "unit,ATDL\nsouth-1,21\nsouth-2,22\n");
    Child emulator(binary("vextan-emulator"), emulatorArgs({"--family", "868"}));
    const std::string pty = emulator.firstLine(20s);
    ASSERT_FALSE(pty.empty());
    const std::string record = (dir.path / "records.sqlite").string();
    const std::string lock = vextan::portlock::lockPath(pty, vextan::portlock::standardFolders());
    ASSERT_FALSE(lock.empty());
    ::unlink(lock.c_str());  // the pseudo-terminal is new: a lock for it is a crashed run's

    Child cli(binary("vextan-cli"),
              {"provision", "--loop", "--template", (dir.path / "line.json").string(), "--units",
               (dir.path / "units.csv").string(), "--record", record, "--port", pty});
    ASSERT_TRUE(cli.awaitErr(pty + ": done: ", 60s));
    EXPECT_TRUE(fs::exists(lock)) << "no lock file while the port is open";
    cli.signal(SIGINT);
    EXPECT_EQ(cli.finish(30s), 130) << cli.err();
    EXPECT_NE(cli.err().find(pty + ": stopped"), std::string::npos) << cli.err();
    EXPECT_FALSE(fs::exists(lock)) << "the lock file outlived the run";

    Child read(binary("vextan-cli"), {"--port", pty, "read", "--json"});
    ASSERT_EQ(read.finish(40s), 0) << read.err();
    EXPECT_EQ(nlohmann::json::parse(read.out())["ATDL"], "21");

    Child records(binary("vextan-cli"), {"records", "--record", record, "--format", "json"});
    ASSERT_EQ(records.finish(30s), 0) << records.err();
    const std::vector<std::string> rows = lines(records.out());
    ASSERT_GE(rows.size(), 1U);
    for (const std::string& row : rows) {
        const auto json = nlohmann::json::parse(row, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << row;
        for (const char* column :
             {"serial", "family", "hardware", "firmware", "template", "template_sha256", "outcome",
              "step", "port", "station", "version", "started", "ended"}) {
            EXPECT_FALSE(json[column].get<std::string>().empty()) << column << " in " << row;
        }
    }
    EXPECT_EQ(nlohmann::json::parse(rows.front())["outcome"], "provisioned");
}

}  // namespace
