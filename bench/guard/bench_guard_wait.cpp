// The guard wait before "+++", side by side: the fixed 11 ticks the program first
// waited, and the wait that counts the silence the line has already had. Each case
// runs with both, on virtual time (the modem model behind the simulated port) and
// in real time (the Qt serial adapter against the emulator program on a
// pseudo-terminal), for a modem of the 2.4 GHz family at 9600 baud.
//
// The protocol's floor is what no program can undercut: the modem's guard time of
// silence before "+++" where the line had not yet been quiet that long, its guard
// time again before it answers "OK", every byte of the exchange (commands and
// answers) at the line rate, and the modem's own time to answer each command. A
// search that finds nothing has, per attempt, the guard time after "+++" and the
// time "+++" and its "OK" would take on the line. (The model's receivers take a
// character at the middle of its stop bit, so on virtual time a run can come in a
// few milliseconds under the floor.)
//
// Usage: bench-guard-wait [--virtual-only] [--no-real-discovery]

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "modem_peer.h"
#include "plain_panels.h"
#include "pressed.h"
#include "procedures/procedures.h"
#include "recovery/recovery.h"
#include "registers/core.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_port.h"
#include "sim.h"

namespace {

using namespace vextan;

constexpr double kGuard = 1.0;         // the modem's guard time, s
constexpr const char* kBaud = "9600";  // the PC line's baud rate
constexpr double kAnswerWork = 2e-3;   // the emulator's time to answer a command, s
constexpr double kSaveWork = 20e-3;    // and to answer "ATWR"
constexpr int kAttempts = 24;
constexpr std::int32_t kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

/// The serial port seam in front of another, adding up the line time of the bytes
/// each way at the rate of the open port and counting answers and saves.
class CountingPort : public SerialPort, public PortListener {
public:
    explicit CountingPort(SerialPort& port) : m_port(port) { m_port.setListener(this); }
    ~CountingPort() override { m_port.setListener(nullptr); }
    CountingPort(const CountingPort&) = delete;
    CountingPort& operator=(const CountingPort&) = delete;

    void open(const LineSettings& settings) override {
        m_port.open(settings);
        m_characterSeconds = (settings.parity == Parity::None ? 10.0 : 11.0) / settings.baudRate;
    }
    void close() override { m_port.close(); }
    [[nodiscard]] bool isOpen() const override { return m_port.isOpen(); }
    void setRts(bool on) override { m_port.setRts(on); }
    void setDtr(bool on) override { m_port.setDtr(on); }
    void clear(bool input, bool output) override { m_port.clear(input, output); }
    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        const std::size_t n = m_port.write(data, count);
        lineSeconds += static_cast<double>(n) * m_characterSeconds;
        m_sent.append(reinterpret_cast<const char*>(data), n);
        return n;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t max) override {
        const std::size_t n = m_port.read(buffer, max);
        lineSeconds += static_cast<double>(n) * m_characterSeconds;
        for (std::size_t i = 0; i < n; ++i) answers += buffer[i] == '\r' ? 1 : 0;
        return n;
    }
    void portReceived(std::size_t waiting) override {
        if (listener() != nullptr) listener()->portReceived(waiting);
    }
    void portLost(const std::string& reason) override {
        if (listener() != nullptr) listener()->portLost(reason);
    }

    void reset() {
        lineSeconds = 0;
        answers = 0;
        m_sent.clear();
    }
    [[nodiscard]] std::size_t count(const std::string& command) const {
        std::size_t n = 0;
        for (auto at = m_sent.find(command); at != std::string::npos;
             at = m_sent.find(command, at + 1)) {
            ++n;
        }
        return n;
    }

    double lineSeconds = 0;
    std::size_t answers = 0;

private:
    SerialPort& m_port;
    double m_characterSeconds = 10.0 / 9600;
    std::string m_sent;
};

/// The modem model behind the simulated port, on virtual time.
class VirtualSession {
public:
    explicit VirtualSession(bool searchFindsNothing) {
        if (searchFindsNothing) m_peer.modem().faults().silentAfter = 0;
        m_pump.setPeer(&m_peer);
        m_pump.setTickHandler([this] { core.channel.onTick(); });
        core.connection.takeLine({"COM1", kBaud, "NONE", "NONE"});
    }
    [[nodiscard]] double now() const { return static_cast<double>(m_pump.now) / 1e6; }
    void idle(double seconds) {
        const double until = now() + seconds;
        while (now() < until) m_pump.pumpOnce();
    }
    [[nodiscard]] bool ready() const { return true; }

private:
    sim::ModemPeer m_peer;
    sim::Pump m_pump;

public:
    CountingPort port{m_pump.port};
    sim::FakeWindow win;
    PlainPanels form;
    Core core{port, m_pump, win, form.fields, PortNames("/nonexistent")};
};

/// The emulator program on a pseudo-terminal, through the Qt adapter, in real time.
class RealSession {
public:
    explicit RealSession(bool searchFindsNothing) {
        std::string error;
        // A modem that wants a minute of silence never takes a "+++" of the search.
        const std::string guardMs = searchFindsNothing ? "60000" : "1000";
        // The program's greeting on its error output would break up the table.
        const int savedStderr = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        m_emulator = std::make_unique<test::EmulatorProcess>(
            std::vector<std::string>{"--family", "24", "--guard-time", guardMs}, error);
        ::dup2(savedStderr, STDERR_FILENO);
        ::close(savedStderr);
        ::close(null);
        if (m_emulator->path().empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        m_pump.setTickHandler([this] { core.channel.onTick(); });
        core.connection.takeLine({m_emulator->path(), kBaud, "NONE", "NONE"});
    }
    [[nodiscard]] double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void idle(double seconds) {
        const double until = now() + seconds;
        while (now() < until) m_pump.pumpOnce();
    }
    [[nodiscard]] bool ready() const { return !m_emulator->path().empty(); }

private:
    std::unique_ptr<test::EmulatorProcess> m_emulator;
    QtSerialPort m_qtPort;
    QtEventPump m_pump;

public:
    CountingPort port{m_qtPort};
    sim::FakeWindow win;
    PlainPanels form;
    Core core{port, m_pump, win, form.fields, PortNames("/nonexistent")};
};

enum class Case { ReadAfterIdle, ReadAfterConnect, WriteAfterPause, WriteAfterRead, SearchNothing };

struct CaseInfo {
    Case kind;
    const char* name;
};

constexpr CaseInfo kCases[] = {
    {Case::ReadAfterIdle, "Read Settings, Connect then 2 s idle"},
    {Case::ReadAfterConnect, "Read Settings right after Connect"},
    {Case::WriteAfterPause, "Write Settings, 2 s after Read"},
    {Case::WriteAfterRead, "Write Settings right after Read"},
    {Case::SearchNothing, "discovery that finds nothing"},
};

struct Figures {
    bool ok = false;
    double wall = 0;
    double floor = 0;
};

bool lastLineIs(const sim::FakeWindow& win, const char* text) {
    return !win.lines.empty() && win.lines.back() == text;
}

/// The floor of a search that finds nothing: the guard time before the first "+++"
/// (nothing is known of the line at Connect), then per attempt the guard time after
/// "+++" and "+++" and "OK\r" on the line at the attempt's rate and parity.
double searchFloor() {
    double floor = kGuard;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const double bits = attempt < 8 ? 10.0 : 11.0;
        floor += kGuard + 6 * bits / kRates[attempt % 8] + kAnswerWork;
    }
    return floor;
}

template <class Session>
Figures runCase(Case kind, bool fixedGuard) {
    Figures f;
    Session s(kind == Case::SearchNothing);
    if (!s.ready()) return f;
    s.core.channel.setFixedGuardWait(fixedGuard);
    if (!s.core.guarded([&] { s.core.connection.open(); })) return f;

    // Guard times the floor holds before the first "+++": one when the line had not
    // been quiet that long when the procedure began.
    double guardsBefore = 0;
    switch (kind) {
        case Case::ReadAfterIdle:
            s.idle(2.0);
            break;
        case Case::ReadAfterConnect:
            guardsBefore = 1;
            break;
        case Case::WriteAfterPause:
        case Case::WriteAfterRead:
            s.core.exchange([&] { readClicked(s.core); });
            if (!lastLineIs(s.win, "Reading modem settings complete!")) return f;
            if (kind == Case::WriteAfterPause) {
                s.idle(2.0);
            } else {
                guardsBefore = 1;
            }
            break;
        case Case::SearchNothing:
            break;
    }

    s.port.reset();
    const double start = s.now();
    switch (kind) {
        case Case::ReadAfterIdle:
        case Case::ReadAfterConnect:
            s.core.exchange([&] { readClicked(s.core); });
            f.ok = lastLineIs(s.win, "Reading modem settings complete!");
            break;
        case Case::WriteAfterPause:
        case Case::WriteAfterRead:
            s.core.exchange([&] { writeClicked(s.core); });
            f.ok = lastLineIs(s.win, "Writing modem settings complete!");
            break;
        case Case::SearchNothing:
            s.core.exchange([&] { discoverClicked(s.core); });
            f.ok = lastLineIs(s.win, "Cannot find setttings!");
            break;
    }
    f.wall = s.now() - start;
    s.core.connection.close();

    if (kind == Case::SearchNothing) {
        f.floor = searchFloor();
    } else {
        const auto pluses = static_cast<double>(s.port.count("+++"));
        const auto saves = static_cast<double>(s.port.count("ATWR\r"));
        f.floor = (guardsBefore + pluses) * kGuard + s.port.lineSeconds +
                  static_cast<double>(s.port.answers) * kAnswerWork +
                  saves * (kSaveWork - kAnswerWork);
    }
    return f;
}

void printFigures(const Figures& f) {
    if (!f.ok) {
        std::printf(" %8s %6s", "failed", "");
        return;
    }
    std::printf(" %8.3f %6.2f", f.wall, f.wall / f.floor);
}

template <class Session>
void runTable(const char* title, bool withSearch) {
    std::printf("\n%s\n", title);
    std::printf("%-38s %8s | %8s %6s | %8s %6s\n", "", "floor s", "fixed s", "ratio", "count s",
                "ratio");
    for (const CaseInfo& c : kCases) {
        if (c.kind == Case::SearchNothing && !withSearch) continue;
        const Figures fixed = runCase<Session>(c.kind, true);
        const Figures counting = runCase<Session>(c.kind, false);
        const double floor = counting.ok ? counting.floor : fixed.floor;
        std::printf("%-38s %8.3f |", c.name, floor);
        printFigures(fixed);
        std::printf(" |");
        printFigures(counting);
        std::printf("\n");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool realTime = true;
    bool realSearch = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--virtual-only") == 0) {
            realTime = false;
        } else if (std::strcmp(argv[i], "--no-real-discovery") == 0) {
            realSearch = false;
        } else {
            std::fprintf(stderr,
                         "usage: bench-guard-wait [--virtual-only] [--no-real-discovery]\n");
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    std::printf("Guard wait before \"+++\": fixed 11 ticks against counting the silence\n");
    std::printf(
        "2.4 GHz modem at 9600 baud, modem guard time %.1f s; wall time in s and\n"
        "as a ratio to the protocol floor\n",
        kGuard);
    runTable<VirtualSession>("virtual time (modem model)", true);
    if (realTime) runTable<RealSession>("real time (emulator program on a pty)", realSearch);
    return 0;
}
