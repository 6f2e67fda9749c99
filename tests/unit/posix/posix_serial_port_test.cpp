/*
 * Plays the modem at the far end of a PosixSerialPort: each test gets a fresh pseudo-terminal,
 * gives the slave's name to the port and acts through the master descriptor. What the port writes
 * is read from the master directly, while bytes written to the master reach the RecordingListener
 * only when the pump runs a pass. Refusals arrive as PortError and are compared by their text, so
 * a changed wording breaks these tests.
 */
#include "posix/posix_serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/port_lock.h"
#include "posix/custom_baud.h"

// The termios serial port on a pseudo-terminal, in real time, with the poll(2) pump:
// its line settings, its refusals and their texts, the bytes both ways, a write the
// line does not take, and a device that goes away.

namespace vextan {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The tail of the refusal for a held port. The first closing bracket ends the hint's own
// parenthesis, the second the one opened after "Unable to open com port".
constexpr const char* kHeldHint =
    "; another program holds the port (a modem-probing service such as ModemManager is a "
    "common one))";

// CPU time of the whole process in seconds; 1 s and 500000000 ns give 1.5. It stands still while
// every thread sleeps, which tells a pump blocked in poll from one that spins.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class RecordingListener : public PortListener {
public:
    explicit RecordingListener(SerialPort& port) : m_port(port) {}
    void portReceived(std::size_t waiting) override {
        std::vector<std::uint8_t> bytes(waiting);
        // The buffer has room for the announced count, but only as many bytes as read returns are
        // appended; the others would be zeros.
        received.append(bytes.begin(),
                        bytes.begin() + static_cast<long>(m_port.read(bytes.data(), waiting)));
    }
    void portLost(const std::string& reason) override { losses.push_back(reason); }
    std::string received;
    std::vector<std::string> losses;

private:
    SerialPort& m_port;
};

class PosixPty : public ::testing::Test {
protected:
    void SetUp() override {
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(openpty(&m_master, &slave, name, nullptr, nullptr), 0) << std::strerror(errno);
        ::close(slave);
        // Only the name is kept. The slave's own descriptor is closed above, so that end is in use
        // only once a test or a port opens it by name.
        m_slave = name;
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
        char dirTemplate[] = "/tmp/vextan-posix-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        port.setListener(&listener);
    }
    void TearDown() override {
        // The port closes while its far end still exists, so this is an ordinary close and not a
        // lost device. It also comes before the members are destroyed, while the listener is still
        // there.
        port.close();
        // A test that closes the master itself sets it to -1, or the descriptor would be closed
        // twice.
        if (m_master >= 0) ::close(m_master);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    LineSettings settings(std::int32_t baud = 9600, Parity parity = Parity::None,
                          FlowControl flow = FlowControl::None) const {
        return LineSettings{m_slave, baud, parity, flow};
    }

    // Turns an open into one string, so that success and refusal compare alike: "opened" or the
    // text of the PortError. After "opened" the target stays open.
    std::string openError(SerialPort& target, const std::string& device) {
        try {
            target.open(LineSettings{device, 9600, Parity::None, FlowControl::None});
        } catch (const PortError& e) {
            return e.what();
        }
        return "opened";
    }

    // The deadline is looked at between passes, so the call can overrun `limit` by about a tick.
    // The condition is asked once more at the end, so what the last pass brought still counts.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done() && Clock::now() < deadline) pump.pumpOnce();
        return done();
    }

    // Returns what came within `limit`, up to `count` bytes, without running the pump. Asking for
    // more than is due waits out the limit and so also shows that nothing else arrives.
    std::string readMaster(std::size_t count, std::chrono::milliseconds limit) {
        std::string got;
        const auto deadline = Clock::now() + limit;
        while (got.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{m_master, POLLIN, 0};
            // The time left is worked out anew each round, so bytes that trickle in cannot stretch
            // the total. A spent limit must not reach poll, which takes a negative time-out as
            // "wait for ever".
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
            char buffer[64];
            const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    std::size_t write(const std::string& text) {
        return port.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    int m_master = -1;
    std::string m_slave;
    std::string m_dir;
    // The order of these three matters: the port is built on the pump and the listener on the
    // port.
    PollEventPump pump;
    PosixSerialPort port{pump};
    RecordingListener listener{port};
};

// `speed` is the termios constant to expect. B0 marks a rate that has none; the test then skips
// cfgetospeed and relies on currentBaud alone.
struct SettingsCase {
    const char* name;
    std::int32_t baud;
    Parity parity;
    FlowControl flow;
    speed_t speed;
};

// gtest finds this overload and prints the case by its name instead of dumping its bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class PosixPtySettings : public PosixPty, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(PosixPtySettings, OpenAppliesEightDataBitsOneStopBitAndTheGivenRateParityAndFlow) {
    const SettingsCase& c = GetParam();
    ASSERT_NO_THROW(port.open(settings(c.baud, c.parity, c.flow)));
    termios t{};
    // On Linux the master reports the slave's termios, so what the port set on its end can be read
    // here without opening the slave again.
    ASSERT_EQ(tcgetattr(m_master, &t), 0);
    if (c.speed != B0) {
        EXPECT_EQ(cfgetospeed(&t), c.speed);
    }
    EXPECT_EQ(posix::currentBaud(m_master), c.baud);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.flow == FlowControl::Hardware);
    // A pseudo-terminal drops PARENB but keeps PARODD: enough to see odd asked for.
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == Parity::Odd);
    // Received parity is not checked, nothing is marked or stripped, no XON/XOFF, raw.
    EXPECT_EQ(t.c_iflag & (INPCK | PARMRK | ISTRIP | IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // Lines that a pseudo-terminal lacks are absent, not an error.
    EXPECT_NO_THROW(port.setRts(true));
    EXPECT_NO_THROW(port.setDtr(false));
    EXPECT_TRUE(port.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PosixPtySettings,
    ::testing::Values(SettingsCase{"rate9600", 9600, Parity::None, FlowControl::None, B9600},
                      SettingsCase{"rate1200Odd", 1200, Parity::Odd, FlowControl::None, B1200},
                      SettingsCase{"rate57600EvenHardware", 57600, Parity::Even,
                                   FlowControl::Hardware, B57600},
                      SettingsCase{"rate115200", 115200, Parity::None, FlowControl::None, B115200},
                      // A rate without a Bnnn constant, as QSerialPort takes it too.
                      SettingsCase{"rate14400", 14400, Parity::None, FlowControl::None, B0}),
    [](const ::testing::TestParamInfo<SettingsCase>& p) { return std::string(p.param.name); });

TEST_F(PosixPty, OpenFailuresSayWhatLinuxSaidInTheWordsOfTheQtPort) {
    // Reading nothing from a port never opened gives 0 and does not throw, unlike the write and
    // clear on a closed port below.
    EXPECT_EQ(port.read(nullptr, 0), 0u);
    try {
        port.open(settings(0));
        ADD_FAILURE() << "opened at rate 0";
    } catch (const PortError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "SetCommState function failed (" + m_slave + ": unsupported baud rate 0)");
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(openError(port, "/dev/vextan-no-such-tty"),
              "Unable to open com port (/dev/vextan-no-such-tty: No such file or directory, "
              "errno 2)");
    // A plain file opens but has no line settings, so it fails one step later than a missing
    // device and under the other prefix. A folder already fails in the open.
    const std::string file = m_dir + "/plain-file";
    std::ofstream(file) << "not a terminal";
    EXPECT_EQ(openError(port, file), "SetCommState function failed (" + file +
                                         ": Inappropriate ioctl for device, errno 25)");
    EXPECT_EQ(openError(port, m_dir),
              "Unable to open com port (" + m_dir + ": Is a directory, errno 21)");
    EXPECT_FALSE(port.isOpen());

    ASSERT_EQ(openError(port, m_slave), "opened");
    EXPECT_EQ(openError(port, m_slave),
              "Unable to open com port (" + m_slave + ": the port is already open)");
    port.close();
    EXPECT_THROW(write("AT\r"), PortError);
    try {
        port.clear(true, true);
        ADD_FAILURE() << "a closed port cleared its buffers";
    } catch (const PortError& e) {
        // The text still names the slave: the port remembers its last device after close.
        EXPECT_EQ(std::string(e.what()),
                  "PurgeComm function failed (" + m_slave + ": the port is not open)");
    }
}

TEST_F(PosixPty, DeviceHeldByAnotherPortIsBusyUntilItIsClosedAlsoThroughALink) {
    const std::string link = m_dir + "/com1";
    std::filesystem::create_symlink(m_slave, link);
    const std::string lock = portlock::lockPath(m_slave, portlock::standardFolders());
    // Lock files are checked only where their folder, the path up to the last slash, can be
    // written. Elsewhere the refusal is expected without a process number.
    const bool lockFiles =
        !lock.empty() && ::access(lock.substr(0, lock.rfind('/')).c_str(), W_OK) == 0;
    // Pseudo-terminal names are used again, so a lock file from an earlier run could carry this
    // device's name.
    if (lockFiles) ::unlink(lock.c_str());

    PollEventPump otherPump;
    PosixSerialPort holder(otherPump);
    holder.open(settings());
    if (lockFiles) {
        const portlock::LockState state = portlock::inspect(lock);
        EXPECT_EQ(state.holder, portlock::Holder::Live);
        EXPECT_EQ(state.pid, ::getpid());
    }
    // The link is refused like the device it leads to, though the message repeats the path as it
    // was given.
    for (const std::string& path : {m_slave, link}) {
        const std::string held = lockFiles ? "locked by process " + std::to_string(::getpid())
                                           : std::string("locked by another process");
        EXPECT_EQ(openError(port, path),
                  "Unable to open com port (" + path + ": " + held + kHeldHint);
    }
    // While open the device is ours alone, for flock-minded programs too.
    const int probe = ::open(m_slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    // flock belongs to the open file description, so this separate open competes with the port as
    // another program's would, although it is the same process.
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    holder.close();
    // Getting the lock proves that the port released it. The probe lets go again below, or the
    // next open would find the device held.
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the flock outlived the port";
    ::flock(probe, LOCK_UN);
    ::close(probe);
    if (lockFiles) {
        EXPECT_NE(::access(lock.c_str(), F_OK), 0) << "the lock file outlived the port";
    }
    EXPECT_EQ(openError(port, link), "opened");
    EXPECT_EQ(port.device(), link);
}

TEST_F(PosixPty, BytesGoOutAndReceivedBytesAreHandedToTheListener) {
    port.open(settings());
    EXPECT_EQ(write("ATHV\r"), 5u);
    EXPECT_EQ(readMaster(5, 5000ms), "ATHV\r");

    ASSERT_EQ(::write(m_master, "1A2B\r", 5), 5);
    ASSERT_TRUE(pumpUntil([this] { return listener.received.size() >= 5; }, 5000ms));
    EXPECT_EQ(listener.received, "1A2B\r");
    EXPECT_TRUE(listener.losses.empty());

    // Cleared input is gone, also what the kernel still held.
    ASSERT_EQ(::write(m_master, "stale", 5), 5);
    // Gives the bytes time to reach the slave's input queue, so that the clear has something to
    // drop.
    std::this_thread::sleep_for(100ms);
    port.clear(true, false);
    std::uint8_t buffer[8];
    EXPECT_EQ(port.read(buffer, sizeof buffer), 0u);
    pump.pumpOnce();
    EXPECT_EQ(listener.received, "1A2B\r");
}

TEST_F(PosixPty, WriteThatTheLineDoesNotTakeInTimeIsDiscardedOrEndsAtAStop) {
    port.open(settings());
    const int holder = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0) << std::strerror(errno);
    // TCOOFF suspends the output of the terminal and not of one descriptor, so the port's own
    // writes are stuck as well.
    ASSERT_EQ(::tcflow(holder, TCOOFF), 0) << std::strerror(errno);
    // Fills what the kernel takes while the output is suspended.
    const std::string block(4096, 'x');
    // Once the buffer is full the non-blocking write returns -1 and the loop ends; from here on
    // the port finds no room.
    while (::write(holder, block.data(), block.size()) > 0) {
    }

    const std::string command = "ATHV\r";
    auto start = Clock::now();
    EXPECT_EQ(write(command), 0u);
    const auto waited = Clock::now() - start;
    // The same 1400 ms serves both ways: this write must last at least that long, and the one
    // stopped after 200 ms must end sooner, so the stop is what ended it.
    EXPECT_GE(waited, 1400ms) << "the write gave up before its time-out";
    EXPECT_LT(waited, 10000ms);

    std::thread other([this] {
        std::this_thread::sleep_for(200ms);
        pump.requestStop();
    });
    start = Clock::now();
    EXPECT_EQ(write(command), 0u);
    const auto stopped = Clock::now() - start;
    other.join();
    EXPECT_LT(stopped, 1400ms) << "the write did not end at the stop";

    ::tcflush(holder, TCOFLUSH);
    // The filler is flushed above before output resumes; otherwise it would run to the master
    // ahead of the next command.
    ASSERT_EQ(::tcflow(holder, TCOON), 0) << std::strerror(errno);
    ::close(holder);
    // Handles the stop still pending from the second write, so that it does not reach into the
    // next one.
    pump.pumpOnce();
    // Nothing of the late commands went out afterwards: only the next one arrives.
    ::tcflush(m_master, TCIFLUSH);
    const std::string next = "ATCN\r";
    EXPECT_EQ(write(next), next.size());
    EXPECT_EQ(readMaster(64, 1000ms), next);
}

TEST_F(PosixPty, FarEndClosedWhileOpenClosesOnceTellsOnceAndDoesNotSpin) {
    port.open(settings());
    ::close(m_master);
    m_master = -1;
    ASSERT_TRUE(pumpUntil([this] { return !listener.losses.empty(); }, 10000ms));
    EXPECT_FALSE(port.isOpen());

    // A hung-up descriptor stays ready for poll. A pump that still watched it would return at once
    // on each pass and use most of this second as CPU time, while sleeping passes stay far below
    // 0.3 s.
    const double cpuBefore = processCpuSeconds();
    const auto until = Clock::now() + 1000ms;
    while (Clock::now() < until) pump.pumpOnce();
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.3)
        << "the pump kept busy after the device went away";
    EXPECT_EQ(listener.losses,
              std::vector<std::string>{m_slave +
                                       ": the device hung up (adapter removed or far end closed)"});
    EXPECT_THROW(write("ATHV\r"), PortError);
    // The port opens again once a device is there.
    EXPECT_EQ(openError(port, "/dev/vextan-no-such-tty").rfind("Unable to open com port", 0), 0u);
}

}  // namespace
}  // namespace vextan
