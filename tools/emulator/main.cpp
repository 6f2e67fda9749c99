// vextan-emulator: a radio modem on a pseudo-terminal, in real time.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "air_socket.h"
#include "emulator/modem.h"
#include "emulator/transcript.h"
#include "options.h"
#include "port_link.h"

namespace vextan::emulator::tool {
namespace {

/// Exit code when the terminal, a file or the link cannot be made, or the terminal is lost.
constexpr int kExitFailure = 1;

int g_signalPipe[2] = {-1, -1};

extern "C" void onSignal(int /*signal*/) {
    const char byte = 1;
    const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

struct SpeedName {
    speed_t speed;
    std::uint32_t baud;
};

constexpr SpeedName kSpeeds[] = {
    {B0, 0},           {B50, 50},         {B75, 75},         {B110, 110},         {B134, 134},
    {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},         {B1200, 1200},
    {B1800, 1800},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},       {B19200, 19200},
    {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400},   {B460800, 460800},
    {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000},
};

std::uint32_t baudOf(speed_t speed) {
    for (const auto& s : kSpeeds) {
        if (s.speed == speed) {
            return s.baud;
        }
    }
    return 0;
}

speed_t speedOf(std::uint32_t baud) {
    for (const auto& s : kSpeeds) {
        if (s.baud == baud) {
            return s.speed;
        }
    }
    return B9600;
}

std::string parityName(Parity p) {
    static const char* const kNames[] = {"none", "even", "odd", "mark", "space"};
    return kNames[static_cast<int>(p)];
}

void fail(const std::string& message) { std::cerr << "vextan-emulator: " << message << '\n'; }

/// The pseudo-terminal. The emulator keeps the slave side open itself, so that the
/// master never reports a hang-up while no host has the port open.
struct Terminal {
    int master = -1;
    int slave = -1;
    std::string path;

    ~Terminal() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }

    bool open(std::uint32_t baud, std::string& error) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        const char* name = ::ptsname(master);
        if (name == nullptr) {
            error = "the pseudo-terminal has no name";
            return false;
        }
        path = name;
        slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        // Raw, so that the terminal neither echoes the modem's answers back nor
        // changes CR; at the modem's own rate until a host sets another.
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speedOf(baud));
        ::cfsetospeed(&t, speedOf(baud));
        ::tcsetattr(slave, TCSANOW, &t);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        return true;
    }

    /// The baud rate the host set on its side; the master shows the slave's settings.
    [[nodiscard]] std::uint32_t hostBaud() const {
        termios t{};
        if (::tcgetattr(master, &t) != 0) {
            return 0;
        }
        return baudOf(::cfgetospeed(&t));
    }
};

/// Every byte each way with its time; the AES key of an ATKY command masked, and of
/// its echo too.
class Transcript {
public:
    bool open(const std::string& path, std::string& error) {
        m_file.open(path, std::ios::out | std::ios::trunc);
        if (!m_file) {
            error = "cannot write the transcript " + path;
            return false;
        }
        return true;
    }
    void note(Micros at, const std::string& text) {
        if (m_file.is_open()) {
            m_file << "# " << (at / 1'000'000) << '.' << pad6(at % 1'000'000) << ' ' << text
                   << std::endl;
        }
    }
    void fromHost(Micros at, const std::uint8_t* data, std::size_t count) {
        if (!m_file.is_open()) return;
        std::vector<std::uint8_t> shown(data, data + count);
        for (auto& b : shown) {
            b = m_mask.pass(b);
        }
        m_file << transcriptLine(at, "host->modem", shown.data(), shown.size()) << std::endl;
    }
    void toHost(Micros at, const std::uint8_t* data, std::size_t count) {
        if (!m_file.is_open()) return;
        // A modem that echoes sends the key back.
        std::vector<std::uint8_t> shown(data, data + count);
        for (auto& b : shown) {
            b = m_replyMask.pass(b);
        }
        m_file << transcriptLine(at, "modem->host", shown.data(), shown.size()) << std::endl;
    }

private:
    static std::string pad6(Micros v) {
        std::string s = std::to_string(v);
        return std::string(6 - std::min<std::size_t>(6, s.size()), '0') + s;
    }
    std::ofstream m_file;
    KeyMask m_mask;
    KeyMask m_replyMask;
};

bool writeState(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::out | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            return false;
        }
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool installSignals(std::string& error) {
    if (::pipe(g_signalPipe) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    for (int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(sig, &sa, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

/// The modem as the state file and the options make it. A state file that does not
/// exist yet is a first run; one that cannot be read back is an error.
bool prepareModem(Modem& modem, const Options& o, std::string& error) {
    if (!o.stateFile.empty()) {
        std::ifstream in(o.stateFile);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            if (!modem.loadState(text.str(), error)) {
                error = o.stateFile + ": " + error;
                return false;
            }
        }
    }
    if (o.baudIndex) {
        modem.preset("BD", std::to_string(*o.baudIndex));
    }
    if (o.parity) {
        modem.preset("NB", std::to_string(static_cast<int>(*o.parity)));
    }
    if (o.temperature) {
        modem.setTemperature(*o.temperature);
    }
    if (o.dutyCycle) {
        modem.setDutyCycle(*o.dutyCycle);
    }
    return true;
}

/// The link of --link, if any. It is in place before the path is printed: a script
/// that has read the path can open the port by its COM name at once.
bool placeLink(const Options& o, const Terminal& terminal, PortLink& link, std::string& error) {
    if (o.link.empty()) {
        return true;
    }
    if (!link.create(portsFolder(o.portsDir), o.link, terminal.path, error)) {
        return false;
    }
    std::cerr << "vextan-emulator: " << link.path() << " -> " << terminal.path << '\n';
    return true;
}

/// The terminal's path as the first line of standard output; what is emulated on
/// standard error and at the head of the transcript.
void announce(const Modem& modem, const Terminal& terminal, Transcript& transcript) {
    std::cout << terminal.path << std::endl;
    const Identity& id = modem.identity();
    std::cerr << "vextan-emulator: family " << familyCode(id.family) << " (hardware version "
              << id.hardwareVersion << ") at " << modem.lineFrame().baud << " baud, parity "
              << parityName(modem.lineFrame().parity) << '\n';
    transcript.note(0, "pty " + terminal.path + ", modem family " +
                           std::string(familyCode(id.family)) + ", hardware version " +
                           id.hardwareVersion + ", " + std::to_string(modem.lineFrame().baud) +
                           " baud, parity " + parityName(modem.lineFrame().parity));
}

/// Writes the state file after each ATWR, so that the next start has what was saved.
void keepSaves(const std::string& stateFile, const Modem& modem, unsigned& saves) {
    if (modem.saveCount() == saves) {
        return;
    }
    saves = modem.saveCount();
    if (!stateFile.empty() && !writeState(stateFile, modem.savedState())) {
        fail("cannot write the state file " + stateFile);
    }
}

/// How long poll may wait: until the modem's next event, or for ever when none is
/// due; capped so that a far event is looked at again now and then.
int pollTimeout(const Modem& modem, Micros now) {
    const auto next = modem.nextEvent();
    if (!next) {
        return -1;
    }
    const Micros wait = *next > now ? *next - now : 0;
    return static_cast<int>(std::min<Micros>((wait + 999) / 1000, 60'000));
}

/// What this modem hears of the air: each packet waiting on the socket, less the
/// share --air-loss takes, arrives --air-delay after now.
class AirReceiver {
public:
    AirReceiver(const Options& o, AirSocket& socket)
        : m_loss(o.airLossPercent),
          m_delay(o.airDelay),
          m_socket(socket),
          m_state(static_cast<std::uint32_t>(::getpid()) * 2654435761U | 1U) {}

    void take(Modem& modem, Micros now) {
        while (auto packet = m_socket.receive()) {
            if (lost()) continue;
            modem.airArrive((now + m_delay) * 1000, std::move(*packet));
        }
    }

private:
    bool lost() {
        if (m_loss <= 0) return false;
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<double>(m_state) * 100.0 / 4294967296.0 < m_loss;
    }

    double m_loss;
    Micros m_delay;
    AirSocket& m_socket;
    std::uint32_t m_state;
};

/// The event loop, until SIGINT, SIGTERM or SIGHUP: the modem's bytes go to the host
/// when they are due, the host's bytes to the modem as they come, and packets from
/// the air, if joined, to the modem.
int serve(const Options& o, Modem& modem, const Terminal& terminal, Transcript& transcript,
          AirSocket* air) {
    std::optional<AirReceiver> airReceiver;
    if (air != nullptr) airReceiver.emplace(o, *air);
    const auto start = std::chrono::steady_clock::now();
    const auto clock = [start]() {
        return static_cast<Micros>(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
    };

    std::uint32_t hostBaud = terminal.hostBaud();
    modem.hostOpened(0, {hostBaud, std::nullopt});
    transcript.note(0, "host at " + std::to_string(hostBaud) + " baud");
    unsigned saves = modem.saveCount();

    const auto followHostBaud = [&](Micros now) {
        const std::uint32_t baud = terminal.hostBaud();
        if (baud != hostBaud) {
            hostBaud = baud;
            modem.hostLine(now, {hostBaud, std::nullopt});
            transcript.note(now, "host at " + std::to_string(hostBaud) + " baud");
        }
    };

    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    for (;;) {
        Micros now = clock();
        followHostBaud(now);
        out.clear();
        modem.advanceTo(now, out);
        if (!out.empty()) {
            transcript.toHost(now, out.data(), out.size());
            const ssize_t n = ::write(terminal.master, out.data(), out.size());
            if (n < static_cast<ssize_t>(out.size())) {
                transcript.note(now, "host not reading: " +
                                         std::to_string(out.size() - static_cast<std::size_t>(
                                                                         std::max<ssize_t>(n, 0))) +
                                         " bytes lost");
            }
        }
        keepSaves(o.stateFile, modem, saves);

        const int timeout = pollTimeout(modem, now);
        pollfd fds[3] = {{terminal.master, POLLIN, 0},
                         {g_signalPipe[0], POLLIN, 0},
                         {air != nullptr ? air->fd() : -1, POLLIN, 0}};
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) {
            fail(std::string("poll: ") + std::strerror(errno));
            return kExitFailure;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) == 0 &&
            (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            fail("the pseudo-terminal was lost");
            return kExitFailure;
        }
        if (airReceiver && (fds[2].revents & POLLIN) != 0) {
            airReceiver->take(modem, clock());
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t n = ::read(terminal.master, buffer, sizeof buffer);
            if (n > 0) {
                now = clock();
                followHostBaud(now);
                const auto count = static_cast<std::size_t>(n);
                transcript.fromHost(now, buffer, count);
                modem.receive(now, buffer, count);
            }
        }
    }
    transcript.note(clock(), "stopped");
    return 0;
}

int run(const Options& o) {
    Modem modem(o.config);
    std::string error;
    if (!prepareModem(modem, o, error)) {
        fail(error);
        return kExitUsage;
    }
    Terminal terminal;
    Transcript transcript;
    PortLink link;
    if (!installSignals(error) || !terminal.open(modem.lineFrame().baud, error) ||
        (!o.transcriptFile.empty() && !transcript.open(o.transcriptFile, error)) ||
        !placeLink(o, terminal, link, error)) {
        fail(error);
        return kExitFailure;
    }
    AirSocket air;
    if (!o.air.empty()) {
        const auto folder = airFolder(o.air, error);
        if (!folder) {
            fail(error);
            return kExitUsage;
        }
        if (!air.open(*folder, error)) {
            fail(error);
            return kExitFailure;
        }
        modem.setAir(&air);
    }
    announce(modem, terminal, transcript);
    if (!o.air.empty()) {
        std::cerr << "vextan-emulator: on the air " << air.folder() << '\n';
    }
    return serve(o, modem, terminal, transcript, o.air.empty() ? nullptr : &air);
}

}  // namespace
}  // namespace vextan::emulator::tool

int main(int argc, char** argv) {
    using namespace vextan::emulator::tool;
    const CommandLine line = readCommandLine(argc, argv, std::cout, std::cerr);
    if (!line.options) {
        return line.exitCode;
    }
    return run(*line.options);
}
