// Read Settings of a modem of each family, in real time, through the Qt serial
// adapter and event pump against the emulator program on a pseudo-terminal.
//
// The protocol's floor is what no program can undercut: the modem's guard time of
// silence before "+++" and again before its "OK", plus the time every byte of the
// exchange (commands and replies) takes on the line at 10 bits per character. The
// ratio of wall time to floor says what the program adds: the tick granularity of
// its waits and its own reaction times. Processor time shows that the waits sleep.
// Usage: bench-read-settings [runs per family]

#include <time.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "pressed.h"
#include "procedures/procedures.h"
#include "registers/core.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_port.h"

namespace {

using namespace vextan;

constexpr int kGuardMs = 1000;
constexpr int kBaud = 9600;

/// The serial port seam in front of the Qt adapter, counting the bytes each way.
class CountingPort : public SerialPort, public PortListener {
public:
    explicit CountingPort(SerialPort& port) : m_port(port) { m_port.setListener(this); }
    ~CountingPort() override { m_port.setListener(nullptr); }
    CountingPort(const CountingPort&) = delete;
    CountingPort& operator=(const CountingPort&) = delete;

    void open(const LineSettings& settings) override { m_port.open(settings); }
    void close() override { m_port.close(); }
    [[nodiscard]] bool isOpen() const override { return m_port.isOpen(); }
    void setRts(bool on) override { m_port.setRts(on); }
    void setDtr(bool on) override { m_port.setDtr(on); }
    void clear(bool input, bool output) override { m_port.clear(input, output); }
    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        const std::size_t n = m_port.write(data, count);
        written += n;
        return n;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t max) override {
        const std::size_t n = m_port.read(buffer, max);
        received += n;
        return n;
    }
    void portReceived(std::size_t waiting) override {
        if (listener() != nullptr) listener()->portReceived(waiting);
    }
    void portLost(const std::string& reason) override {
        if (listener() != nullptr) listener()->portLost(reason);
    }

    std::size_t written = 0;
    std::size_t received = 0;

private:
    SerialPort& m_port;
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Measure {
    bool ok = false;
    double wall = 0;
    double floor = 0;
    double cpu = 0;
    std::size_t bytes = 0;
};

Measure readOnce(const char* family) {
    Measure m;
    std::string error;
    test::EmulatorProcess emulator({"--family", family, "--guard-time", std::to_string(kGuardMs)},
                                   error);
    if (emulator.path().empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return m;
    }
    QtSerialPort qtPort;
    CountingPort port(qtPort);
    QtEventPump pump;
    sim::FakeWindow win;
    Core core(port, pump, win, PortNames("/nonexistent"));
    pump.setTickHandler([&] { core.channel.onTick(); });
    core.connection.takeLine({emulator.path(), "9600", "NONE", "NONE"});
    if (!core.guarded([&] { core.connection.open(); })) {
        std::fprintf(stderr, "cannot open %s\n", emulator.path().c_str());
        return m;
    }

    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    bool complete = false;
    core.exchange([&] { complete = readClicked(core); });
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    m.cpu = processCpuSeconds() - cpuStart;
    core.connection.close();

    m.bytes = port.written + port.received;
    m.floor = 2.0 * kGuardMs / 1000.0 + static_cast<double>(m.bytes) * 10.0 / kBaud;
    m.ok = complete;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::printf("Read Settings at %d baud, modem guard time %d ms, best of %d run(s)\n", kBaud,
                kGuardMs, runs);
    std::printf("%-7s %10s %10s %8s %12s %8s\n", "family", "wall s", "floor s", "ratio", "cpu ms",
                "bytes");
    int failures = 0;
    for (const char* family : {"24", "868", "920"}) {
        Measure best;
        for (int i = 0; i < runs; ++i) {
            const Measure m = readOnce(family);
            if (!m.ok) {
                ++failures;
                continue;
            }
            if (!best.ok || m.wall < best.wall) best = m;
        }
        if (!best.ok) {
            std::printf("%-7s  read failed\n", family);
            continue;
        }
        std::printf("%-7s %10.3f %10.3f %8.3f %12.2f %8zu\n", family, best.wall, best.floor,
                    best.wall / best.floor, best.cpu * 1e3, best.bytes);
    }
    return failures == 0 ? 0 : 1;
}
