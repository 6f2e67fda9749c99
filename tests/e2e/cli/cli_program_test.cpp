#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "link/port_lock.h"
#include "program_run.h"

// vextan-cli as a script runs it, against the emulator program on a pseudo-terminal,
// in real time. Each run is bounded; a program that cannot be started fails the test.

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using vextan::test::EmulatorRun;
using vextan::test::ProgramRun;
using vextan::test::withoutCarriageReturns;
using TempDir = vextan::test::ScratchDir;

TEST(CliProgram, ReadJsonFromTheEmulatorOnAPseudoTerminal) {
    EmulatorRun emulator(
        vextan::test::withHalfSecondGuard({"--family", "868", "--temperature", "25"}));
    const std::string pty = emulator.path();
    ASSERT_FALSE(pty.empty());

    ProgramRun cli("vextan-cli", {"--port", pty, "read", "--json"});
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

/// What the host sent, as the emulator's transcript quotes it ("ATWR\\r" for ATWR and its
/// carriage return), all its lines joined.
std::string hostText(const fs::path& transcript) {
    std::ifstream in(transcript);
    std::string joined;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("host->modem \"");
        if (at == std::string::npos) continue;
        const auto begin = at + 13;
        const auto end = line.rfind('"');
        if (end > begin) joined += line.substr(begin, end - begin);
    }
    return joined;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The settings-as-code loop as a script runs it: two exports are the same bytes; plan
// exits 5 on a pending change; apply sends that one setting, ATWR and ATCN; plan then
// exits 0 and a second apply sends no setting and no ATWR. The key, from the
// environment, shows in no output, not even with --verbose.
TEST(CliProgram, ExportPlanApplyOnTheEmulator) {
    TempDir dir;
    const fs::path transcript = dir.path / "transcript.txt";
    EmulatorRun emulator(vextan::test::withHalfSecondGuard(
        {"--family", "868", "--transcript", transcript.string()}));
    const std::string pty = emulator.path();
    ASSERT_FALSE(pty.empty());
    const auto cli = [&pty](std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), {"--port", pty});
        return std::make_unique<ProgramRun>("vextan-cli", args, env);
    };

    auto first = cli({"export"});
    ASSERT_EQ(first->finish(40s), 0) << first->err();
    const fs::path file = dir.path / "line.json";
    auto second = cli({"export", "-o", file.string()});
    ASSERT_EQ(second->finish(40s), 0) << second->err();
    std::string saved;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) saved += line + "\n";
    }
    EXPECT_EQ(saved, first->out());

    auto json = nlohmann::ordered_json::parse(saved);
    json["ATID"] = "2A51";
    json["ATKY"] = "env:VEXTAN_E2E_KEY";
    vextan::test::writeFile(file, json.dump(2) + "\n");
    const std::string key = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
    const std::vector<std::string> env{"VEXTAN_E2E_KEY=" + key};

    auto pending = cli({"plan", file.string()});
    EXPECT_EQ(pending->finish(40s), 5) << pending->err();
    EXPECT_EQ(pending->out(),
              pty +
                  ": 2 changes\n  Network ID (ATID): 0x7FFF -> 0x2A51\n"
                  "  AES Encryption Key (ATKY): will be set (cannot be compared)\n"
                  "  warning: the key's source env:VEXTAN_E2E_KEY is not set: apply will "
                  "refuse the file\n");
    const std::size_t before = hostText(transcript).size();
    auto applied = cli({"--verbose", "apply", file.string()}, env);
    ASSERT_EQ(applied->finish(40s), 0) << applied->err();
    const std::string sent = hostText(transcript).substr(before);
    EXPECT_EQ(count(sent, "ATID2A51\\r"), 1U) << sent;
    EXPECT_EQ(count(sent, "ATWR\\r"), 1U) << sent;
    EXPECT_TRUE(sent.ends_with("ATCN\\r")) << sent;
    EXPECT_EQ(applied->out().find(key.substr(8, 8)), std::string::npos);
    EXPECT_EQ(applied->err().find(key.substr(8, 8)), std::string::npos) << applied->err();

    // Without the key the file holds the modem's settings.
    json.erase("ATKY");
    vextan::test::writeFile(file, json.dump(2) + "\n");
    auto clean = cli({"plan", file.string()});
    EXPECT_EQ(clean->finish(40s), 0) << clean->out() << clean->err();
    const std::size_t again = hostText(transcript).size();
    auto second_apply = cli({"apply", file.string()});
    ASSERT_EQ(second_apply->finish(40s), 0) << second_apply->err();
    const std::string read = hostText(transcript).substr(again);
    EXPECT_EQ(count(read, "ATWR"), 0U) << read;
    EXPECT_EQ(count(read, "ATID2A51"), 0U) << read;
}

TEST(CliProgram, ComPortNameOpensTheLinkedTerminal) {
    TempDir config;
    const fs::path ports = config.path / "vextan" / "ports";
    fs::create_directories(ports);
    EmulatorRun emulator(vextan::test::withHalfSecondGuard(
        {"--family", "920", "--link", "COM4", "--ports-dir", ports.string()}));
    ASSERT_FALSE(emulator.path().empty());

    ProgramRun cli("vextan-cli", {"--port", "COM4", "read"},
                   {"XDG_CONFIG_HOME=" + config.path.string()});
    ASSERT_EQ(cli.finish(40s), 0) << cli.err();
    EXPECT_EQ(cli.out().rfind("Model: Quenta\n", 0), 0u) << cli.out();
}

TEST(CliProgram, MissingDeviceExitsThreeWithTheOpenFailure) {
    ProgramRun cli("vextan-cli", {"--port", "/dev/nonexistent", "read"});
    EXPECT_EQ(cli.finish(30s), 3);
    EXPECT_NE(cli.err().find("Unable to open com port"), std::string::npos) << cli.err();
    EXPECT_NE(cli.err().find("/dev/nonexistent"), std::string::npos) << cli.err();
    EXPECT_EQ(cli.out(), "");
}

// A pseudo-terminal carries no parity, so the emulator program is found at its baud
// rate with the first parity tried (none); the parity search itself is covered on
// the virtual clock, where the line model garbles a parity mismatch.
TEST(CliProgram, DiscoveryFindsTheEmulatorAt19200BaudNoParity) {
    EmulatorRun emulator(
        vextan::test::withHalfSecondGuard({"--family", "24", "--series", "2", "--baud", "19200"}));
    const std::string pty = emulator.path();
    ASSERT_FALSE(pty.empty());

    ProgramRun cli("vextan-cli", {"--port", pty, "--baud", "1200", "--verbose", "discover"});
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
    std::unique_ptr<EmulatorRun> emulator;
    std::string port = silent.path();
    if (r.emulator) {
        emulator =
            std::make_unique<EmulatorRun>(vextan::test::withHalfSecondGuard({"--family", "868"}));
        port = emulator->path();
    }
    ASSERT_FALSE(port.empty());
    const std::string lock = vextan::portlock::lockPath(port, vextan::portlock::standardFolders());
    ASSERT_FALSE(lock.empty()) << "no folder for lock files";
    ::unlink(lock.c_str());  // the pseudo-terminal is new: a lock for it is a crashed run's

    std::vector<std::string> args{"--port", port};
    args.insert(args.end(), r.args.begin(), r.args.end());
    ProgramRun cli("vextan-cli", args, {},
                   r.errOnTerminal ? ProgramRun::Errors::Terminal : ProgramRun::Errors::Pipe);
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
                     "by itself after its time-out\n"},
        // A closed terminal or SSH session hangs up: the run ends as for SIGTERM.
        InterruptRun{"ReadVerboseSighup",
                     true,
                     false,
                     {"--verbose", "read"},
                     "Entering Command Mode...\n",
                     SIGHUP,
                     129,
                     "\nvextan-cli: interrupted: the modem is still in command mode and leaves it "
                     "by itself after its time-out\n"}),
    [](const ::testing::TestParamInfo<InterruptRun>& p) { return std::string(p.param.name); });

}  // namespace
