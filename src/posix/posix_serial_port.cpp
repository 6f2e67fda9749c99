#include "posix/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "posix/custom_baud.h"
#include "serial/port_messages.h"

namespace vextan {

namespace {

std::string canonicalPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

/// The termios constant of a standard rate; B0 for a rate that has none.
speed_t standardSpeed(std::int32_t baud) {
    static constexpr std::pair<std::int32_t, speed_t> kSpeeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& [rate, speed] : kSpeeds) {
        if (rate == baud) return speed;
    }
    return B0;
}

/// Errors of a read or write that mean the device itself has gone.
bool meansGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE; }

/// Writes the own lock file at `path` in the "pid\nprogram\nhost\n" form; returns
/// 0 or the errno of the failed create (EEXIST: another program was quicker).
int createLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string text = std::to_string(::getpid()) + "\n" +
                             std::string(program_invocation_short_name) + "\n" + host + "\n";
    const ssize_t written = ::write(fd, text.data(), text.size());
    static_cast<void>(written);
    ::close(fd);
    return 0;
}

}  // namespace

PosixSerialPort::PosixSerialPort(PollEventPump& pump) : m_pump(pump) {}

PosixSerialPort::~PosixSerialPort() {
    // The listener may already be gone: close without a word.
    closePort();
}

void PosixSerialPort::open(const LineSettings& settings) {
    if (isOpen()) {
        throw PortError(serial::openRefusedMessage(settings.device, "the port is already open"));
    }
    m_device = settings.device;
    const std::string systemPath = canonicalPath(settings.device);
    const std::string lockPath = portlock::lockPath(systemPath, portlock::standardFolders());
    const portlock::LockState lock = portlock::claim(lockPath);
    if (lock.holder == portlock::Holder::Live) {
        throw PortError(
            serial::portLockedMessage(m_device, "locked by process " + std::to_string(lock.pid)));
    }
    if (lock.holder == portlock::Holder::Unreadable) {
        throw PortError(serial::unreadableLockMessage(m_device, lockPath));
    }
    const int lockErr = m_deviceLock.acquire(systemPath);
    if (lockErr == EWOULDBLOCK) {
        throw PortError(serial::portLockedMessage(m_device, "locked by another process"));
    }
    if (lockErr != 0) throw PortError(serial::openFailureMessage(m_device, lockErr));

    const int fd = ::open(systemPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        m_deviceLock.release();
        throw PortError(serial::openFailureMessage(m_device, err));
    }
    m_fd = fd;
    try {
        applySettings(settings);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        m_deviceLock.release();
        throw;
    }
    if (!lockPath.empty()) {
        const int err = createLockFile(lockPath);
        if (err == EEXIST) {
            ::close(m_fd);
            m_fd = -1;
            m_deviceLock.release();
            const portlock::LockState now = portlock::inspect(lockPath);
            throw PortError(serial::portLockedMessage(
                m_device, "locked by process " + std::to_string(now.pid)));
        }
        // A lock folder that will not take the file leaves the flock alone to guard
        // the device, as for a device with no lock folder at all.
        if (err == 0) {
            m_lockPath = lockPath;
            m_lockKeeper.remember(lockPath);
        }
    }
    m_received.clear();
    m_lossPending = false;
    m_pump.watch(m_fd, POLLIN, [this](short revents) { onEvents(revents); });
}

void PosixSerialPort::applySettings(const LineSettings& settings) {
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0) {
        const int err = errno;
        throw PortError(serial::settingFailureMessage(m_device, serial::systemErrorText(err), err));
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // Received parity is not checked (no INPCK): bytes with a parity error arrive
    // unchanged, as the modem tools expect.
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | ISTRIP | IXON | IXOFF | IXANY);
    if (settings.parity == Parity::Odd) t.c_cflag |= PARENB | PARODD;
    if (settings.parity == Parity::Even) t.c_cflag |= PARENB;
    if (settings.flow == FlowControl::Hardware) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (settings.baudRate <= 0) {
        throw PortError(serial::settingFailureMessage(
            m_device, "unsupported baud rate " + std::to_string(settings.baudRate), 0));
    }
    const speed_t speed = standardSpeed(settings.baudRate);
    if (speed != B0) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0) {
        const int err = errno;
        throw PortError(serial::settingFailureMessage(m_device, serial::systemErrorText(err), err));
    }
    if (speed == B0) {
        const int err = posix::setCustomBaud(m_fd, settings.baudRate);
        if (err != 0) {
            throw PortError(
                serial::settingFailureMessage(m_device, serial::systemErrorText(err), err));
        }
    }
    m_hardwareFlow = settings.flow == FlowControl::Hardware;
    m_baud = settings.baudRate;
}

void PosixSerialPort::close() {
    m_lossPending = false;
    closePort();
}

void PosixSerialPort::closePort() {
    if (m_fd < 0) return;
    m_pump.unwatch(m_fd);
    ::close(m_fd);
    m_fd = -1;
    m_received.clear();
    if (!m_lockPath.empty()) {
        // Only the own lock file goes; one another program put in its place stays.
        m_lockKeeper.preserve();
        ::unlink(m_lockPath.c_str());
        m_lockKeeper.restore();
        m_lockKeeper.forget();
        m_lockPath.clear();
    }
    m_deviceLock.release();
}

void PosixSerialPort::setRts(bool on) {
    // Under hardware flow control the port drives RTS itself.
    if (m_hardwareFlow) return;
    setControlLine(TIOCM_RTS, on);
}

void PosixSerialPort::setDtr(bool on) { setControlLine(TIOCM_DTR, on); }

void PosixSerialPort::setControlLine(int line, bool on) {
    if (!isOpen()) return;
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return;
    const int err = errno;
    // A pseudo-terminal has no modem control lines: a line that is absent is no error.
    if (err == ENOTTY || err == EINVAL || err == ENOTSUP) return;
    throw PortError(serial::controlLineFailureMessage(detail(err)));
}

void PosixSerialPort::clear(bool input, bool output) {
    if (!isOpen()) throw PortError(serial::purgeFailureMessage(notOpenDetail()));
    if (!input && !output) return;
    const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    if (::tcflush(m_fd, which) != 0) {
        throw PortError(serial::purgeFailureMessage(detail(errno)));
    }
    if (input) m_received.clear();
}

std::size_t PosixSerialPort::write(const std::uint8_t* data, std::size_t count) {
    if (!isOpen()) throw PortError(serial::writeFailureMessage(notOpenDetail()));
    if (count == 0) return 0;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteBaseMs) +
                          std::chrono::milliseconds(kWritePerByteMs) * static_cast<long>(count);
    const auto left = [deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    };
    std::size_t sent = 0;
    bool cut = false;
    while (sent < count && !cut) {
        const ssize_t n = ::write(m_fd, data + sent, count - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR) continue;
        if (err != EAGAIN) {
            if (meansGone(err)) loseLater(detail(err));
            throw PortError(serial::writeFailureMessage(detail(err)));
        }
        cut = m_pump.waitFor(m_fd, POLLOUT, left()) != PollEventPump::Wait::Ready;
    }
    // The kernel takes the bytes into its own buffer; the line has taken them only when
    // that buffer has run empty, which hardware flow control can hold up.
    int queued = 0;
    while (!cut && ::ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        const auto needed = std::chrono::milliseconds(
            static_cast<long>(queued) * 10'000 / std::max<std::int32_t>(m_baud, 1) + 1);
        const auto remaining = left();
        if (remaining.count() <= 0) break;
        cut =
            m_pump.waitFor(-1, 0, std::min(needed, remaining)) == PollEventPump::Wait::Interrupted;
    }
    if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
    const std::size_t untaken = (count - sent) + static_cast<std::size_t>(queued);
    if (untaken == 0) return count;
    // What the line has not taken in time is dropped, so that a command goes out in
    // its time or not at all, never later when the flow control lets it through.
    ::tcflush(m_fd, TCOFLUSH);
    return untaken < count ? count - untaken : 0;
}

std::size_t PosixSerialPort::read(std::uint8_t* buffer, std::size_t max) {
    const std::size_t n = std::min(max, m_received.size());
    std::copy_n(m_received.begin(), n, buffer);
    m_received.erase(m_received.begin(), m_received.begin() + static_cast<long>(n));
    return n;
}

void PosixSerialPort::onEvents(short revents) {
    if (!isOpen()) return;
    const std::size_t before = m_received.size();
    std::string loss;
    // Everything the device holds is taken at once, so that an unread byte never
    // keeps the pump awake.
    for (;;) {
        std::uint8_t chunk[4096];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            m_received.insert(m_received.end(), chunk, chunk + n);
            continue;
        }
        // A raw terminal (VMIN 0, VTIME 0) reads 0 bytes when it holds none, not
        // the end of the device: what says that is a hang-up or an error.
        if (n == 0 || errno == EAGAIN) break;
        if (errno == EINTR) continue;
        if ((revents & POLLHUP) != 0 || errno == EIO) {
            loss = m_device + ": the device hung up (adapter removed or far end closed)";
        } else {
            loss = detail(errno);
        }
        break;
    }
    if ((revents & (POLLHUP | POLLNVAL)) != 0 && loss.empty()) {
        loss = m_device + ": the device hung up (adapter removed or far end closed)";
    }
    if (m_received.size() > before) {
        const std::size_t waiting = m_received.size();
        callListener([waiting](PortListener& l) { l.portReceived(waiting); });
    }
    if (loss.empty() || !isOpen()) return;
    closePort();
    callListener([&loss](PortListener& l) { l.portLost(loss); });
}

void PosixSerialPort::loseLater(std::string reason) {
    if (!isOpen()) return;
    closePort();
    m_lossPending = true;
    const std::uint64_t serial = ++m_lossSerial;
    m_pump.post([this, serial, reason = std::move(reason)] {
        if (!m_lossPending || serial != m_lossSerial) return;
        m_lossPending = false;
        callListener([&reason](PortListener& l) { l.portLost(reason); });
    });
}

template <typename Call>
void PosixSerialPort::callListener(Call call) {
    PortListener* target = listener();
    if (target == nullptr) return;
    std::string failure;
    try {
        call(*target);
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (m_listenerFailed) {
        m_listenerFailed(failure);
    } else {
        std::cerr << failure << std::endl;
    }
}

std::string PosixSerialPort::detail(int err) const {
    return serial::failureDetail(m_device, serial::systemErrorText(err), err);
}

std::string PosixSerialPort::notOpenDetail() const {
    return m_device.empty() ? std::string("the port is not open")
                            : m_device + ": the port is not open";
}

}  // namespace vextan
