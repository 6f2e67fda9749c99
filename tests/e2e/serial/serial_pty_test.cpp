#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core_app.h"
#include "fake_window.h"
#include "link/command_channel.h"
#include "link/connection.h"
#include "link/port_lock.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_port.h"

namespace vextan {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

/// Passes the port's events on to the connection and counts the losses.
class CountingListener : public PortListener {
public:
    explicit CountingListener(PortListener& next) : m_next(next) {}
    void portReceived(std::size_t waiting) override { m_next.portReceived(waiting); }
    void portLost(const std::string& reason) override {
        reasons.push_back(reason);
        m_next.portLost(reason);
    }
    std::vector<std::string> reasons;

private:
    PortListener& m_next;
};

/// A pseudo-terminal whose slave the program opens as its serial port, the whole
/// connection of the window around it (plain fields), and the real event pump.
class PtySerial : public ::testing::Test {
protected:
    void SetUp() override {
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(openpty(&m_master, &slave, name, nullptr, nullptr), 0)
            << "cannot create a pseudo-terminal: " << std::strerror(errno);
        // Nobody else holds the device, as with a modem cable on a free port.
        ::close(slave);
        m_slavePath = name;
        char dirTemplate[] = "/tmp/vextan-serial-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        typePort(m_slavePath);

        pump.setTickHandler([this] { channel.onTick(); });
        QObject::connect(&port, &QtSerialPort::openChanged,
                         [this](bool open) { openChanges.push_back(open); });
        QObject::connect(&port, &QtSerialPort::txChanged,
                         [this](bool on) { txChanges.push_back(on); });
        QObject::connect(&port, &QtSerialPort::rxChanged,
                         [this](bool on) { rxChanges.push_back(on); });
        QObject::connect(&port, &QtSerialPort::listenerFailed,
                         [](const QByteArray& m) { ADD_FAILURE() << m.toStdString(); });
    }

    void TearDown() override {
        port.close();
        closeMaster();
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }

    void closeMaster() {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }

    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done() && Clock::now() < deadline) pump.pumpOnce();
        return done();
    }

    void pumpFor(std::chrono::milliseconds span) {
        const auto deadline = Clock::now() + span;
        while (Clock::now() < deadline) pump.pumpOnce();
    }

    /// What the modem side received, up to `count` bytes within `limit`.
    std::string readMaster(std::size_t count, std::chrono::milliseconds limit) {
        std::string got;
        const auto deadline = Clock::now() + limit;
        while (got.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{m_master, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
            char buffer[64];
            const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    void writeMaster(const std::string& bytes) {
        ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    /// The line settings of the slave as the program left them (the master shows them).
    termios lineSettings() {
        termios t{};
        EXPECT_EQ(tcgetattr(m_master, &t), 0);
        return t;
    }

    // The timers and notifiers below need the application before they are made.
    QCoreApplication& m_app = test::coreApp();
    int m_master = -1;
    std::string m_slavePath;
    std::string m_dir;

    QtSerialPort port;
    QtEventPump pump;
    sim::FakeWindow window;
    CommandChannel channel{port, pump, window};
    Connection connection{port, channel, window, PortNames("/nonexistent/vextan/ports")};

    /// The operator types `text` in the port list.
    void typePort(const std::string& text) {
        PcLine line = connection.line();
        line.port = text;
        connection.takeLine(line);
    }
    std::vector<bool> openChanges;
    std::vector<bool> txChanges;
    std::vector<bool> rxChanges;
};

TEST_F(PtySerial, ConnectOpensTheTypedDeviceWithFixedLineSettingsAndDisconnectCloses) {
    // Flow "NONE" raises RTS and DTR, which a pseudo-terminal does not have.
    ASSERT_NO_THROW(EXPECT_TRUE(connection.open()));
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(window.connected);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(openChanges, std::vector<bool>{true});

    const termios t = lineSettings();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    // Received parity is not checked, nothing is marked or stripped, no XON/XOFF.
    EXPECT_EQ(t.c_iflag & (INPCK | PARMRK | ISTRIP | IXON | IXOFF), 0u);

    connection.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(window.connected);
    connection.close();
    EXPECT_FALSE(window.connected);
    EXPECT_EQ(openChanges, (std::vector<bool>{true, false}));
}

TEST_F(PtySerial, ControlLinesThatThePtyLacksAreNoError) {
    for (const FlowControl flow : {FlowControl::None, FlowControl::Hardware}) {
        port.open(LineSettings{m_slavePath, 9600, Parity::None, flow});
        EXPECT_NO_THROW(port.setRts(true));
        EXPECT_NO_THROW(port.setDtr(true));
        EXPECT_NO_THROW(port.setRts(false));
        EXPECT_NO_THROW(port.setDtr(false));
        EXPECT_TRUE(port.isOpen());
        port.close();
    }
}

struct TypedCase {
    const char* name;
    const char* port;  // empty: the pseudo-terminal's path
    const char* baud;
    const char* parity;
    const char* flow;
    const char* message;  // empty: opens
    speed_t speed;
    bool hardwareFlow;
    bool oddParity;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class PtyTypedTexts : public PtySerial, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(PtyTypedTexts, ConnectAppliesOrRefusesWhatTheOperatorTyped) {
    const TypedCase& c = GetParam();
    connection.takeLine({*c.port != '\0' ? c.port : m_slavePath, c.baud, c.parity, c.flow});

    const bool opened = connection.open();

    if (*c.message != '\0') {
        EXPECT_FALSE(opened);
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(window.messages, std::vector<std::string>{c.message});
        EXPECT_FALSE(window.connected);
        EXPECT_TRUE(openChanges.empty());
        return;
    }
    ASSERT_TRUE(opened);
    EXPECT_TRUE(window.messages.empty());
    const termios t = lineSettings();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.hardwareFlow);
    // A pseudo-terminal drops PARENB but keeps PARODD: enough to see odd asked for.
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.oddParity);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PtyTypedTexts,
    ::testing::Values(
        TypedCase{"rate19200", "", "19200", "NONE", "NONE", "", B19200, false, false},
        TypedCase{"rate115200Blanks", "", " 115200 ", "NONE", "NONE", "", B115200, false, false},
        TypedCase{"rate1200", "", "1200", "ODD", "NONE", "", B1200, false, true},
        TypedCase{"hardwareLowerCase", "", "57600", "even", "hardware", "", B57600, true, false},
        TypedCase{"rate19k2", "", "19k2", "NONE", "NONE", "Invalid baud rate: 19k2", B0, false,
                  false},
        TypedCase{"flowXon", "", "9600", "NONE", "XON", "Invalid flow control: XON", B0, false,
                  false},
        TypedCase{"portCom11", "COM11", "9600", "NONE", "NONE", "Invalid COM port: COM11", B0,
                  false, false}),
    [](const ::testing::TestParamInfo<TypedCase>& param) { return std::string(param.param.name); });

TEST_F(PtySerial, DeviceThatDoesNotExistIsNamedInTheError) {
    typePort("/dev/vextan-no-such-tty");
    try {
        connection.open();
        ADD_FAILURE() << "Connect opened a device that does not exist";
    } catch (const PortError& e) {
        EXPECT_STREQ(e.what(),
                     "Unable to open com port (/dev/vextan-no-such-tty: No such file or "
                     "directory, errno 2)");
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(window.connected);
    EXPECT_TRUE(openChanges.empty());
}

std::string openError(QtSerialPort& port, const std::string& device) {
    try {
        port.open(LineSettings{device, 9600, Parity::None, FlowControl::None});
    } catch (const PortError& e) {
        return e.what();
    }
    return "opened";
}

TEST_F(PtySerial, OpenFailuresSayWhatLinuxSaid) {
    const std::string file = m_dir + "/plain-file";
    std::ofstream(file) << "not a terminal";
    EXPECT_EQ(openError(port, file), "SetCommState function failed (" + file +
                                         ": Inappropriate ioctl for device, errno 25)");
    EXPECT_EQ(openError(port, m_dir),
              "Unable to open com port (" + m_dir + ": Is a directory, errno 21)");
    EXPECT_FALSE(port.isOpen());

    // The device held by this very program, also when reached through a link to it:
    // the message says so, with the name the holder opened it under, and does not
    // send the operator looking for another program.
    const std::string link = m_dir + "/com1";
    std::filesystem::create_symlink(m_slavePath, link);
    QtSerialPort holder;
    holder.open(LineSettings{m_slavePath, 9600, Parity::None, FlowControl::None});
    for (const std::string& path : {m_slavePath, link}) {
        EXPECT_EQ(openError(port, path), "Unable to open com port (" + path +
                                             ": already open in this program as " + m_slavePath +
                                             "; close it there first, or choose another port)");
    }
    holder.close();
    holder.setOwner("COM1 in the station window");
    holder.open(LineSettings{link, 9600, Parity::None, FlowControl::None});
    EXPECT_EQ(openError(port, m_slavePath),
              "Unable to open com port (" + m_slavePath +
                  ": already open in this program as COM1 in the station window; close it "
                  "there first, or choose another port)");
    holder.close();
    EXPECT_EQ(openError(port, link), "opened");
    EXPECT_EQ(port.device(), link);
}

/// Another program: a child process that runs until release() and, when given a
/// device, holds an exclusive flock on it meanwhile.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& flockDevice = "") {
        int ready[2];
        if (::pipe(ready) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            char ok = 1;
            if (!flockDevice.empty()) {
                const int fd = ::open(flockDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            }
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // Generous: only a child that never starts misses it.
        pollfd p{ready[0], POLLIN, 0};
        char ok = 0;
        m_ready =
            m_pid > 0 && ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~OtherProgram() { release(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    void release() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

std::string connectError(Connection& connection) {
    try {
        return connection.open() ? "opened" : "refused without an error";
    } catch (const PortError& e) {
        return e.what();
    }
}

constexpr const char* kHeldHint =
    "; another program holds the port (a modem-probing service such as ModemManager is a "
    "common one))";

TEST_F(PtySerial, DeviceFlockedByAnotherProgramIsBusyUntilItLetsGo) {
    // The other program's line settings, which a refused Connect must not touch.
    termios before = lineSettings();
    cfsetspeed(&before, B1200);
    ASSERT_EQ(tcsetattr(m_master, TCSANOW, &before), 0);

    // Opened now: while the port is open a second open may be refused outright.
    const int probe = ::open(m_slavePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    OtherProgram other(m_slavePath);
    ASSERT_TRUE(other.ready()) << "the other program could not flock the device";
    EXPECT_EQ(connectError(connection), "Unable to open com port (" + m_slavePath +
                                            ": locked by another process" + kHeldHint);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(window.connected);
    EXPECT_TRUE(openChanges.empty());
    const termios after = lineSettings();
    EXPECT_EQ(cfgetospeed(&after), B1200);

    other.release();
    EXPECT_EQ(connectError(connection), "opened");
    // While open the device is ours alone, for flock-minded programs too.
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    connection.close();
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the flock outlived the port";
    ::close(probe);
}

/// The pseudo-terminal's lock file where QSerialPort and other serial programs look.
class PtyLockFile : public PtySerial {
protected:
    void SetUp() override {
        PtySerial::SetUp();
        m_lock = portlock::lockPath(m_slavePath, portlock::standardFolders());
        const std::string folder = m_lock.substr(0, m_lock.rfind('/'));
        if (m_lock.empty() || ::access(folder.c_str(), W_OK) != 0) {
            GTEST_SKIP() << "no writable lock folder";
        }
        // The pseudo-terminal is new and ours: a lock for it is a crashed run's.
        ::unlink(m_lock.c_str());
    }
    void TearDown() override {
        port.close();
        if (!m_lock.empty()) ::unlink(m_lock.c_str());
        PtySerial::TearDown();
    }

    void writeLock(const std::string& text) {
        std::ofstream(m_lock, std::ios::binary | std::ios::trunc) << text;
    }
    std::string readLock() {
        std::ifstream in(m_lock, std::ios::binary);
        if (!in) return "(none)";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string asciiLock(pid_t pid) {
        char text[16];
        std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
        return text;
    }

    std::string m_lock;
};

TEST_F(PtyLockFile, ForeignLockIsHonouredWhileItsProcessLivesAndNeverRemoved) {
    OtherProgram other;
    ASSERT_TRUE(other.ready());
    const std::string foreign = asciiLock(other.pid());
    writeLock(foreign);
    EXPECT_EQ(connectError(connection), "Unable to open com port (" + m_slavePath +
                                            ": locked by process " + std::to_string(other.pid()) +
                                            kHeldHint);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(readLock(), foreign);

    // A lock that names no process may be another program's being written: kept.
    writeLock("garbage\n");
    EXPECT_EQ(connectError(connection), "Unable to open com port (" + m_slavePath + ": locked by " +
                                            m_lock +
                                            ", a lock file that names no process; remove it "
                                            "if no program uses the port)");
    EXPECT_EQ(readLock(), "garbage\n");

    // With no lock the port opens under its own, which then names this process...
    ::unlink(m_lock.c_str());
    ASSERT_EQ(connectError(connection), "opened");
    EXPECT_EQ(portlock::inspect(m_lock).pid, ::getpid());
    // ...and a lock that another program put in its place outlives the Disconnect.
    ::unlink(m_lock.c_str());
    writeLock(foreign);
    connection.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(readLock(), foreign);

    // Once that program has gone its lock is taken over, and the own one goes at close.
    other.release();
    ASSERT_EQ(connectError(connection), "opened");
    EXPECT_EQ(portlock::inspect(m_lock).pid, ::getpid());
    connection.close();
    EXPECT_EQ(readLock(), "(none)");
}

TEST_F(PtySerial, ClosedPortRefusesClearAndWrite) {
    const std::uint8_t byte = 'A';
    try {
        port.clear(true, true);
        ADD_FAILURE() << "clear on a closed port";
    } catch (const PortError& e) {
        EXPECT_STREQ(e.what(), "PurgeComm function failed (the port is not open)");
    }
    ASSERT_TRUE(connection.open());
    connection.close();
    try {
        port.write(&byte, 1);
        ADD_FAILURE() << "write on a closed port";
    } catch (const PortError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "WriteFile function failed (" + m_slavePath + ": the port is not open)");
    }
    // A command after the port closed under a procedure ends it at the clear.
    try {
        channel.sendCommand("ATHV\r");
        ADD_FAILURE() << "command on a closed port";
    } catch (const PortError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "PurgeComm function failed (" + m_slavePath + ": the port is not open)");
    }
}

TEST_F(PtySerial, CommandGoesOutAndReplyLineAssemblesFromPtyBytes) {
    ASSERT_TRUE(connection.open());
    writeMaster("stale bytes\r");
    ASSERT_TRUE(pumpUntil([this] { return channel.replyReady(); }, 10000ms));

    channel.sendCommand("ATHV\r");
    EXPECT_FALSE(channel.replyReady());
    EXPECT_EQ(readMaster(5, 5000ms), "ATHV\r");
    ASSERT_FALSE(txChanges.empty());
    EXPECT_EQ(txChanges.front(), true);

    // The modem answers a little later, in two pieces, with a line feed around.
    QTimer::singleShot(300, &m_app, [this] { writeMaster("\r\nVX24"); });
    QTimer::singleShot(400, &m_app, [this] { writeMaster("-3.1\r\nNEXT\r"); });
    const auto start = Clock::now();
    channel.waitForReply();
    const auto waited = Clock::now() - start;

    EXPECT_TRUE(channel.replyReady());
    EXPECT_EQ(channel.replyLine(), "VX24-3.1");
    EXPECT_GE(waited, 350ms);
    EXPECT_GT(channel.ticksLeft(), 0) << "the wait ran out instead of ending at the CR";
    // The lights: TX went out once the output ran empty, RX once a read emptied the input.
    EXPECT_EQ(txChanges.back(), false);
    ASSERT_GE(rxChanges.size(), 2u);
    EXPECT_EQ(rxChanges.back(), false);
}

// A line that does not take the bytes (output held, as hardware flow control holds
// it) ends the write after 1000 ms plus 100 ms a byte, and what it had not taken is
// discarded: a command goes out in its time or not at all, never once the line frees.
TEST_F(PtySerial, WriteThatTheLineDoesNotTakeInTimeIsDiscarded) {
    ASSERT_TRUE(connection.open());
    const int holder = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0) << std::strerror(errno);
    ASSERT_EQ(::tcflow(holder, TCOOFF), 0) << std::strerror(errno);

    const std::string command = "ATHV\r";
    const auto start = Clock::now();
    const std::size_t taken =
        port.write(reinterpret_cast<const std::uint8_t*>(command.data()), command.size());
    const auto waited = Clock::now() - start;
    EXPECT_EQ(taken, 0u);
    EXPECT_GE(waited, 1400ms) << "the write gave up before its time-out";

    ASSERT_EQ(::tcflow(holder, TCOON), 0) << std::strerror(errno);
    ::close(holder);
    pumpFor(300ms);
    EXPECT_EQ(readMaster(command.size(), 300ms), "") << "the late bytes went out after all";

    const std::string next = "ATCN\r";
    EXPECT_EQ(port.write(reinterpret_cast<const std::uint8_t*>(next.data()), next.size()),
              next.size());
    EXPECT_EQ(readMaster(next.size(), 5000ms), next);
}

TEST_F(PtySerial, ReplyWaitWithoutReplyRunsTwentyTicks) {
    ASSERT_TRUE(connection.open());
    channel.sendCommand("ATCN\r");
    const std::uint64_t ticksBefore = pump.tickCount();
    const auto start = Clock::now();
    channel.waitForReply();
    const auto waited = Clock::now() - start;

    EXPECT_FALSE(channel.replyReady());
    EXPECT_EQ(pump.tickCount() - ticksBefore, 20u);
    EXPECT_GE(waited, 1850ms);
    // Twenty ticks of 100 ms, however late a busy machine delivers them; a tick of
    // 300 ms or more would show here.
    EXPECT_LT(waited, 6000ms);
}

TEST_F(PtySerial, FarEndClosedWhileOpenClosesOnceTellsOnceAndDoesNotSpin) {
    ASSERT_TRUE(connection.open());
    CountingListener counting(connection);
    port.setListener(&counting);

    closeMaster();
    ASSERT_TRUE(pumpUntil([&counting] { return !counting.reasons.empty(); }, 10000ms));
    EXPECT_FALSE(port.isOpen());

    const double cpuBefore = processCpuSeconds();
    pumpFor(1000ms);
    const double cpuUsed = processCpuSeconds() - cpuBefore;
    EXPECT_LT(cpuUsed, 0.3) << "the event loop kept busy after the device went away";

    const std::string reason =
        m_slavePath + ": the device hung up (adapter removed or far end closed)";
    EXPECT_EQ(counting.reasons, std::vector<std::string>{reason});
    EXPECT_EQ(openChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(window.lines, std::vector<std::string>{"COM port lost: " + reason});
    EXPECT_FALSE(window.connected);
    EXPECT_THROW(channel.sendCommand("ATHV\r"), PortError);
    port.setListener(&connection);
}

TEST_F(PtySerial, FarEndClosedBeforeACommandFailsTheCommandAndIsToldOnce) {
    ASSERT_TRUE(connection.open());
    CountingListener counting(connection);
    port.setListener(&counting);

    closeMaster();
    try {
        channel.sendCommand("ATHV\r");
        ADD_FAILURE() << "a command went out to a device that had gone";
    } catch (const PortError& e) {
        // The clear before the command is the first to meet the hung-up device.
        EXPECT_EQ(std::string(e.what()),
                  "PurgeComm function failed (" + m_slavePath + ": Input/output error, errno 5)");
    }
    ASSERT_TRUE(pumpUntil([&counting] { return !counting.reasons.empty(); }, 10000ms));
    pumpFor(300ms);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(counting.reasons,
              std::vector<std::string>{m_slavePath + ": the device hung up (adapter "
                                                     "removed or far end closed)"});
    EXPECT_EQ(openChanges, (std::vector<bool>{true, false}));
    port.setListener(&connection);
}

TEST_F(PtySerial, ListenerErrorStopsAtThePortAndIsHandedOn) {
    class ThrowingListener : public PortListener {
    public:
        void portReceived(std::size_t) override { throw PortError("listener refused the bytes"); }
        void portLost(const std::string&) override {}
    } throwing;
    QObject::disconnect(&port, &QtSerialPort::listenerFailed, nullptr, nullptr);
    std::vector<std::string> failures;
    QObject::connect(&port, &QtSerialPort::listenerFailed,
                     [&failures](const QByteArray& m) { failures.push_back(m.toStdString()); });
    ASSERT_TRUE(connection.open());
    port.setListener(&throwing);

    writeMaster("OK\r");
    ASSERT_TRUE(pumpUntil([&failures] { return !failures.empty(); }, 10000ms));
    EXPECT_EQ(failures, std::vector<std::string>{"listener refused the bytes"});

    // The loop goes on: the next bytes reach the connection again.
    port.setListener(&connection);
    writeMaster("OK\r");
    EXPECT_TRUE(pumpUntil([this] { return channel.replyReady(); }, 10000ms));
    EXPECT_EQ(channel.replyLine(), "OK");
}

}  // namespace
}  // namespace vextan
