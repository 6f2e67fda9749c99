// Measures what one reply wait without a reply costs in processor time: once as the
// program waits (blocking in the Qt event loop between the 100 ms ticks) and once as
// a wait that spins on the event loop would, over the same twenty ticks.

#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "link/command_channel.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_port.h"

namespace {

class SilentWindow : public vextan::Window {
public:
    void appendLine(std::string_view) override {}
    void messageBox(std::string_view) override {}
    void errorBox(std::string_view) override {}
};

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Cost {
    double wall;
    double cpu;
    [[nodiscard]] double share() const { return wall > 0 ? cpu / wall : 0; }
};

template <typename Wait>
Cost measure(Wait wait) {
    const double wall0 = seconds(CLOCK_MONOTONIC);
    const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    wait();
    return {seconds(CLOCK_MONOTONIC) - wall0, seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0};
}

void report(const char* name, const Cost& cost) {
    std::printf("%-15s wall %.3f s  processor %.6f s  (%.3f %% of one core)\n", name, cost.wall,
                cost.cpu, 100.0 * cost.share());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    // A pseudo-terminal as the modem line, so that the port's notifier is in the loop
    // as in the program; nobody answers on it.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return 2;
    }
    ::close(slave);

    vextan::QtSerialPort port;
    vextan::QtEventPump pump;
    SilentWindow window;
    vextan::CommandChannel channel(port, pump, window);
    pump.setTickHandler([&channel] { channel.onTick(); });
    try {
        port.open(
            vextan::LineSettings{name, 9600, vextan::Parity::None, vextan::FlowControl::None});
        channel.sendCommand("ATHV\r");
    } catch (const vextan::PortError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }

    const Cost blocking = measure([&channel] { channel.waitForReply(); });

    const Cost spinning = measure([&channel] {
        channel.startCountdown(vextan::CommandChannel::kReplyTicks);
        while (channel.ticksLeft() > 0 && !channel.replyReady()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    });

    std::printf("reply wait of %d ticks, no reply\n", vextan::CommandChannel::kReplyTicks);
    report("blocking wait:", blocking);
    report("spinning wait:", spinning);
    if (blocking.cpu > 0) {
        std::printf("spinning / blocking processor time: %.0f x\n", spinning.cpu / blocking.cpu);
    }
    std::printf("blocking wait under 1 %% of one core: %s\n",
                blocking.share() < 0.01 ? "yes" : "no");

    port.close();
    ::close(master);
    return 0;
}
