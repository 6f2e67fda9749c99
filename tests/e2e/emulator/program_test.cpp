/*
 * Runs the emulator program as a child process and talks to it as a host would, through the slave
 * side of its pseudo-terminal. A test starts an Emulator, opens a HostPort on the path the program
 * reports, enters command mode with "+++" between two silences, then sends AT commands and
 * compares each answer up to its CR. Real guard times pass, so the waits are part of what is
 * tested. Files, links and exit codes are checked as well, mostly after the program has been
 * stopped by a signal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

// The emulator program as an operator runs it: on a pseudo-terminal, in real time.

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using TempDir = vextan::test::ScratchDir;

// A file that cannot be opened gives an empty string, so a check that some text is absent proves
// something only beside another that demands text from the same file.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// One run of the program, stopped if the test ends without stopping it; its
/// terminal path is due at once.
class Emulator : public vextan::test::EmulatorRun {
public:
    explicit Emulator(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {})
        : EmulatorRun(args, env, 5s) {}
};

/// The host's end: the pseudo-terminal's slave, raw, at a chosen baud rate.
class HostPort {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. A failed
    // open is recorded but does not end the test: the descriptor stays -1 and later calls fail on
    // it.
    explicit HostPort(const std::string& path, speed_t speed = B9600) {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) {
            ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
            return;
        }
        setSpeed(speed);
    }
    ~HostPort() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Raw mode turns off echo and CR/LF translation, which would otherwise alter the bytes
    // compared here. A pseudo-terminal carries bytes at any speed, so the rate set here is only a
    // setting for the other end to look at.
    void setSpeed(speed_t speed) {
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    // A short or failed write is a fatal failure, yet ASSERT_EQ returns only from this function;
    // the calling test goes on.
    void send(const std::string& text) {
        ASSERT_EQ(::write(m_fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    /// Everything that arrives within `wait`.
    std::string readFor(std::chrono::milliseconds wait) { return read(wait, false); }
    /// Bytes up to and with the first CR, waiting at most `wait`. The default wait
    /// is long: an answer that is due comes at once, but a busy machine may hold the
    /// emulator program back for a good while.
    std::string readLine(std::chrono::milliseconds wait = 5000ms) { return read(wait, true); }
    /// "+++" after `guard` of silence; the answer, waiting `guard` plus `margin`.
    std::string escape(std::chrono::milliseconds guard, std::chrono::milliseconds margin = 5000ms) {
        // The extra 100 ms makes the silence longer than the guard time. Bytes already waiting are
        // then dropped, so that the line returned answers this "+++" and not something earlier.
        std::this_thread::sleep_for(guard + 100ms);
        readFor(0ms);
        send("+++");
        return readLine(guard + margin);
    }
    std::string ask(const std::string& command) {
        send(command);
        return readLine();
    }

private:
    // With `toCr`, whatever followed the CR in the same chunk is discarded, so callers should
    // expect one line for each command.
    std::string read(std::chrono::milliseconds wait, bool toCr) {
        std::string got;
        const auto deadline = Clock::now() + wait;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{m_fd, POLLIN, 0};
            // The time left is worked out anew on each pass and held at 0 or more, because a
            // negative timeout would make poll wait without end.
            if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) > 0) {
                char buf[256];
                const ssize_t n = ::read(m_fd, buf, sizeof buf);
                // When read fails or finds the end, n is -1 or 0 and the loop is skipped; the
                // deadline still ends the wait.
                for (ssize_t i = 0; i < n; ++i) {
                    got.push_back(buf[i]);
                    if (toCr && buf[i] == '\r') return got;
                }
            }
            if (Clock::now() >= deadline) return got;
        }
    }
    int m_fd = -1;
};

TEST(EmulatorProgram, AnswersOverItsTerminalInRealTime) {
    Emulator emulator({});
    ASSERT_FALSE(emulator.path().empty());
    HostPort host(emulator.path());

    std::this_thread::sleep_for(1100ms);
    const auto sent = Clock::now();
    host.send("+++");
    // 900 ms stays inside the one-second trailing guard time, so an early OK would show up here.
    EXPECT_EQ(host.readFor(900ms), "") << "OK before the trailing guard time";
    EXPECT_EQ(host.readLine(5000ms), "OK\r");
    EXPECT_GE(Clock::now() - sent, 1000ms);

    EXPECT_EQ(host.ask("ATHV\r"), "1846\r");
    EXPECT_EQ(host.ask("ATPL2\r"), "OK\r");
    EXPECT_EQ(host.ask("ATPL\r"), "2\r");
    EXPECT_EQ(host.ask("ATPL5\r"), "ERROR\r");
    EXPECT_EQ(host.ask("ATWR\r"), "OK\r");
    EXPECT_EQ(host.ask("ATCN\r"), "OK\r");
    host.send("ATHV\r");
    EXPECT_EQ(host.readFor(300ms), "") << "after ATCN a command is data";
    EXPECT_EQ(emulator.stop(SIGTERM), 0);
}

TEST(EmulatorProgram, TranscriptMasksTheKeyAndTheStateSurvivesARestart) {
    TempDir dir;
    const std::string state = (dir.path / "modem.state").string();
    const std::string transcript = (dir.path / "transcript.txt").string();
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    {
        Emulator emulator({"--family", "868", "--guard-time", "300", "--state", state,
                           "--transcript", transcript});
        HostPort host(emulator.path());
        ASSERT_EQ(host.escape(300ms), "OK\r");
        EXPECT_EQ(host.ask("ATID1234\r"), "OK\r");
        EXPECT_EQ(host.ask("ATKY" + key + "\r"), "OK\r");
        EXPECT_EQ(host.ask("ATWR\r"), "OK\r");
        // Sent after ATWR, so it changes only the running settings; the restarted program must
        // answer 4, not 1.
        EXPECT_EQ(host.ask("ATPL1\r"), "OK\r");
        EXPECT_EQ(host.ask("ATCN\r"), "OK\r");
        EXPECT_EQ(emulator.stop(SIGINT), 0);
    }
    const std::string log = slurp(transcript);
    EXPECT_EQ(log.find("0011223344"), std::string::npos) << "the key is in the transcript";
    // The transcript also lists bytes in hex: 30 30 31 31 is "0011", the start of the key.
    EXPECT_EQ(log.find("30 30 31 31"), std::string::npos)
        << "the key's bytes are in the transcript";
    EXPECT_NE(log.find("host->modem \"ATKY" + std::string(32, '*') + "\\r\""), std::string::npos)
        << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex(
                 R"(\n +[0-9]+\.[0-9]{6} host->modem "ATID1234\\r" 41 54 49 44 31 32 33 34 0D\n)")))
        << log;
    // The answer may be logged in pieces, so any run of the characters in "OK\r" is accepted, even
    // a lone "O".
    EXPECT_TRUE(
        std::regex_search(log, std::regex(R"(\n +[0-9]+\.[0-9]{6} modem->host "[OK\\r]+")")))
        << log;

    const std::string saved = slurp(state);
    EXPECT_NE(saved.find("ID=1234"), std::string::npos) << saved;
    EXPECT_NE(saved.find("KY=set"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("0011223344"), std::string::npos) << "the key is in the state file";

    Emulator again({"--family", "868", "--guard-time", "300", "--state", state});
    HostPort host(again.path());
    ASSERT_EQ(host.escape(300ms), "OK\r");
    EXPECT_EQ(host.ask("ATID\r"), "1234\r");
    EXPECT_EQ(host.ask("ATPL\r"), "4\r") << "a setting written without ATWR came back";
    EXPECT_EQ(again.stop(SIGTERM), 0);
}

TEST(EmulatorProgram, LinkForComPortLivesForTheRun) {
    TempDir dir;
    const fs::path link = dir.path / "vextan" / "ports" / "com7";
    {
        Emulator emulator({"--link", "COM7", "--guard-time", "200"},
                          {"XDG_CONFIG_HOME=" + dir.path.string()});
        // COM7 on the command line becomes com7 in lower case, under vextan/ports in the
        // configuration folder.
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), emulator.path());
        HostPort host(link.string());
        EXPECT_EQ(host.escape(200ms), "OK\r");
        EXPECT_EQ(emulator.stop(SIGTERM), 0);
        // symlink_status looks at the link itself. Following it would report a dangling link as
        // missing once the terminal is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link outlived the run";
    }
    const fs::path other = dir.path / "elsewhere";
    // A folder given with --ports-dir holds the link directly, without the vextan/ports levels.
    Emulator emulator({"--link", "com2", "--ports-dir", other.string()});
    ASSERT_TRUE(fs::is_symlink(other / "com2"));
    EXPECT_EQ(fs::read_symlink(other / "com2").string(), emulator.path());
    EXPECT_EQ(emulator.stop(SIGINT), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(other / "com2")));
}

TEST(EmulatorProgram, HostAtAnotherBaudRateIsGarbled) {
    Emulator emulator({"--baud", "19200", "--guard-time", "300"});
    HostPort host(emulator.path(), B9600);
    // Nothing must come: a short wait, since a late answer would only hide the fault.
    EXPECT_EQ(host.escape(300ms, 700ms), "") << "a host at 9600 baud reached a modem at 19200";
    host.setSpeed(B19200);
    EXPECT_EQ(host.escape(300ms), "OK\r");
    // ATBD answers with an index, not a rate: 4 stands for 19200.
    EXPECT_EQ(host.ask("ATBD\r"), "4\r");
    EXPECT_EQ(emulator.stop(SIGTERM), 0);
}

TEST(EmulatorProgram, HelpTellsThatParityCannotBeSeen) {
    const std::string exe = vextan::test::programPath("vextan-emulator");
    // This has to stop the test: without a program the shell would fail too, and the last check,
    // which wants a non-zero status, would pass for the wrong reason.
    ASSERT_EQ(::access(exe.c_str(), X_OK), 0) << "cannot run " << exe;
    TempDir dir;
    const std::string out = (dir.path / "help.txt").string();
    EXPECT_EQ(std::system((exe + " --help > " + out).c_str()), 0);
    const std::string help = slurp(out);
    EXPECT_NE(help.find("--link COMn"), std::string::npos);
    EXPECT_NE(help.find("pseudo-terminal carries no parity"), std::string::npos) << help;
    EXPECT_NE(std::system((exe + " --baud 1234 2>/dev/null").c_str()), 0);
}

}  // namespace
