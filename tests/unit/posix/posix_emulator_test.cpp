/*
 * Sends arguments through cli::runCommandLine and gathers the exit code and both output streams in
 * a CliRun for checking. The pump is built before the port, which works on it, and the run leaves
 * its signal and tick handlers in that pump, so a test can interrupt a run from another thread
 * through the pump alone. The last test goes round the command line and drives port and pump
 * directly to see how a dead far end is reported.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/session.h"
#include "link/port_names.h"
#include "posix/poll_event_pump.h"
#include "posix/posix_serial_port.h"
#include "program_run.h"

// The command line's run over the termios port and the poll(2) pump, without Qt,
// against the emulator program on a pseudo-terminal, in real time.

namespace vextan {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct CliRun {
    // Starts at -1 so that a result never filled in cannot pass for exit code 0.
    int code = -1;
    std::string out;
    std::string err;
};

/// vextan-cli's run with `args` over a PosixSerialPort and a PollEventPump.
CliRun runCli(PollEventPump& pump, PosixSerialPort& port, const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    cli::Console console;
    // The run's interrupt handler is hung on the pump and no process-wide signal action is set, so
    // a signal reaches the run only if a test posts it.
    console.hookInterrupt = [&pump](std::function<void(int)> handler) {
        pump.setSignalHandler(std::move(handler));
    };
    CliRun run;
    run.code = cli::runCommandLine(
        args, port, pump, PortNames("/nonexistent/vextan/ports"),
        [&pump](std::function<void()> onTick) { pump.setTickHandler(std::move(onTick)); }, out, err,
        console);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(PosixCli, ReadsTheEmulatorThroughTheCommandChannel) {
    test::EmulatorRun emulator(
        test::withHalfSecondGuard({"--family", "868", "--temperature", "25"}));
    ASSERT_FALSE(emulator.path().empty());
    PollEventPump pump;
    PosixSerialPort port(pump);

    const CliRun run = runCli(pump, port, {"--port", emulator.path(), "read", "--json"});

    ASSERT_EQ(run.code, 0) << run.err;
    // With exceptions switched off, text that is not JSON gives a discarded value, and the next
    // line can show the whole output.
    const auto file = nlohmann::ordered_json::parse(run.out, nullptr, false);
    ASSERT_FALSE(file.is_discarded()) << run.out;
    EXPECT_EQ(file["family"], 868);
    EXPECT_EQ(file["model"], "Bellith");
    EXPECT_EQ(file["ATTP"], "25°C");
    EXPECT_EQ(file["ATID"], "7FFF");
    EXPECT_EQ(file["ATPL"], 4);
    // The progress message goes to stderr, so stdout holds the JSON document alone and can be
    // parsed as it is.
    EXPECT_EQ(run.err, "Reading modem settings complete!\n");
    EXPECT_FALSE(port.isOpen());
}

TEST(PosixCli, MissingDeviceEndsWithThePortExitAndTheOpenFailure) {
    PollEventPump pump;
    PosixSerialPort port(pump);
    const CliRun run = runCli(pump, port, {"--port", "/dev/vextan-no-such-tty", "read"});
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.err.find("Unable to open com port (/dev/vextan-no-such-tty: No such file or "
                           "directory, errno 2)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(PosixCli, InterruptDuringAReadEndsItAndFreesThePort) {
    test::EmulatorRun emulator(test::withHalfSecondGuard({"--family", "868"}));
    ASSERT_FALSE(emulator.path().empty());
    PollEventPump pump;
    PosixSerialPort port(pump);
    // As a signal handler would: the read is in its guard wait before "+++" by then.
    std::thread interrupter([&pump] {
        std::this_thread::sleep_for(300ms);
        pump.postSignal(SIGINT);
    });
    const auto start = Clock::now();
    const CliRun run = runCli(pump, port, {"--port", emulator.path(), "read"});
    interrupter.join();
    // The shell's convention for an end by signal: SIGINT is 2, so the code is 130.
    EXPECT_EQ(run.code, 128 + SIGINT) << run.err;
    EXPECT_LT(Clock::now() - start, 20s);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vextan-cli: interrupted: the modem was not in command mode; nothing was changed\n");
}

// Keeps the reasons in a list, not a flag, so that a loss told twice shows as two entries.
class LossListener : public PortListener {
public:
    void portReceived(std::size_t) override {}
    void portLost(const std::string& reason) override { losses.push_back(reason); }
    std::vector<std::string> losses;
};

TEST(PosixCli, EmulatorKilledWhileThePortIsOpenIsReportedOnce) {
    test::EmulatorRun emulator({"--family", "868"});
    const std::string path = emulator.path();
    ASSERT_FALSE(path.empty());
    PollEventPump pump;
    PosixSerialPort port(pump);
    LossListener listener;
    port.setListener(&listener);
    port.open(LineSettings{path, 9600, Parity::None, FlowControl::None});

    // SIGKILL leaves the emulator no chance to end its session, so the port can learn of it only
    // from the hang-up of the terminal.
    emulator.stop(SIGKILL);
    const auto deadline = Clock::now() + 10s;
    while (listener.losses.empty() && Clock::now() < deadline) pump.pumpOnce();
    // Half a second more of passes, about five ticks, gives a second report time to show up.
    const auto settle = Clock::now() + 500ms;
    while (Clock::now() < settle) pump.pumpOnce();

    EXPECT_EQ(listener.losses,
              std::vector<std::string>{path +
                                       ": the device hung up (adapter removed or far end closed)"});
    EXPECT_FALSE(port.isOpen());
}

}  // namespace
}  // namespace vextan
