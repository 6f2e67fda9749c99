#include "qt_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QMetaObject>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "port_messages.h"

namespace vextan {

namespace {

/// The path with its links followed, or the path itself when it names nothing.
std::string canonicalPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

QSerialPort::Parity toQt(Parity parity) {
    switch (parity) {
        case Parity::Odd:
            return QSerialPort::OddParity;
        case Parity::Even:
            return QSerialPort::EvenParity;
        case Parity::None:
            break;
    }
    return QSerialPort::NoParity;
}

/// Refuses a device that another program holds, by its lock file or by flock, before
/// the device is opened for use, so that its line settings stay untouched. Returns the
/// lock file's path; `deviceLock` holds the device on return.
std::string claimPort(const std::string& device, const std::string& systemPath,
                      const std::string& owner, portlock::DeviceLock& deviceLock) {
    const std::string lockPath = portlock::lockPath(systemPath, portlock::standardFolders());
    // QSerialPort's own lock file takes no notice of the ASCII form other programs
    // write and removes a lock it cannot read: a foreign lock is judged here first.
    const portlock::LockState lock = portlock::claim(lockPath);
    // The same device under another name (a COM link and its path) is held by this
    // very program, and the operator is told so rather than sent looking elsewhere.
    if ((lock.holder == portlock::Holder::Live && lock.pid == ::getpid()) ||
        portlock::heldHere(systemPath)) {
        throw PortError(
            serial::portHeldHereMessage(device, portlock::heldHere(systemPath).value_or("")));
    }
    if (lock.holder == portlock::Holder::Live) {
        throw PortError(
            serial::portLockedMessage(device, "locked by process " + std::to_string(lock.pid)));
    }
    if (lock.holder == portlock::Holder::Unreadable) {
        throw PortError(serial::unreadableLockMessage(device, lockPath));
    }
    const int err = deviceLock.acquire(systemPath, owner);
    if (err == EWOULDBLOCK) {
        throw PortError(serial::portLockedMessage(device, "locked by another process"));
    }
    if (err != 0) throw PortError(serial::openFailureMessage(device, err));
    return lockPath;
}

}  // namespace

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent) {
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onErrorOccurred);
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialPort::onReadyRead);
    connect(&m_port, &QSerialPort::bytesWritten, this, &QtSerialPort::onBytesWritten);
}

QtSerialPort::~QtSerialPort() {
    // Whoever listens to the lights may already be gone: close without a word.
    disconnect(&m_port, nullptr, this, nullptr);
    if (!m_port.isOpen()) return;
    m_lockKeeper.preserve();
    m_port.close();
    m_lockKeeper.restore();
}

void QtSerialPort::open(const LineSettings& settings) {
    if (m_port.isOpen()) {
        throw PortError(serial::openRefusedMessage(settings.device, "the port is already open"));
    }
    m_device = settings.device;
    const std::string systemPath = canonicalPath(settings.device);
    const std::string lockPath =
        claimPort(m_device, systemPath, m_owner.empty() ? m_device : m_owner, m_deviceLock);
    m_port.setPortName(QString::fromLocal8Bit(systemPath.c_str()));
    m_port.setBaudRate(settings.baudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setParity(toQt(settings.parity));
    m_port.setFlowControl(settings.flow == FlowControl::Hardware ? QSerialPort::HardwareControl
                                                                 : QSerialPort::NoFlowControl);
    m_lossPending = false;
    resetError();
    // QSerialPort leaves the received-parity check off (no INPCK): bytes with a
    // parity error arrive unchanged, as the modem tools expect.
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_deviceLock.release();
        throw PortError(describeOpenFailure(systemPath));
    }
    m_lockKeeper.remember(lockPath);
    setTx(false);
    setRx(false);
    emit openChanged(true);
}

std::string QtSerialPort::describeOpenFailure(const std::string& systemPath) const {
    // QSerialPort keeps the error's text but not its number, and it fails alike on
    // open(2) and on the settings after it. Opening the device once more on our own
    // tells the two apart and yields the number; it happens only after a failure.
    const int fd = ::open(systemPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return serial::openFailureMessage(m_device, errno);
    ::close(fd);
    const std::string text = m_port.errorString().toStdString();
    if (m_port.error() == QSerialPort::PermissionError && m_lastErrno == 0) {
        // The device itself opens: it is QSerialPort's lock file that another holds.
        return serial::portLockedMessage(m_device, text);
    }
    return serial::settingFailureMessage(
        m_device, m_lastErrno != 0 ? serial::systemErrorText(m_lastErrno) : text, m_lastErrno);
}

void QtSerialPort::close() {
    m_lossPending = false;
    closePort();
}

void QtSerialPort::closePort() {
    if (!m_port.isOpen()) return;
    m_closing = true;
    m_lockKeeper.preserve();
    m_port.close();
    m_lockKeeper.restore();
    m_deviceLock.release();
    m_closing = false;
    setTx(false);
    setRx(false);
    emit openChanged(false);
}

void QtSerialPort::resetError() {
    m_port.clearError();
    m_lastErrno = 0;
}

bool QtSerialPort::isOpen() const { return m_port.isOpen(); }

void QtSerialPort::setRts(bool on) { setControlLine(&QSerialPort::setRequestToSend, on); }

void QtSerialPort::setDtr(bool on) { setControlLine(&QSerialPort::setDataTerminalReady, on); }

void QtSerialPort::setControlLine(bool (QSerialPort::*set)(bool), bool on) {
    if (!m_port.isOpen()) return;
    resetError();
    if ((m_port.*set)(on)) return;
    // A pseudo-terminal has no modem control lines, and under hardware flow control
    // the port drives RTS itself: a line that is not ours to set is absent.
    if (m_port.error() == QSerialPort::UnsupportedOperationError) return;
    throw PortError(serial::controlLineFailureMessage(errorDetail()));
}

void QtSerialPort::clear(bool input, bool output) {
    if (!m_port.isOpen()) throw PortError(serial::purgeFailureMessage(notOpenDetail()));
    QSerialPort::Directions directions;
    if (input) directions |= QSerialPort::Input;
    if (output) directions |= QSerialPort::Output;
    if (directions == QSerialPort::Directions()) return;
    resetError();
    if (!m_port.clear(directions)) throw PortError(serial::purgeFailureMessage(errorDetail()));
    if (input) setRx(false);
    if (output) setTx(false);
}

std::size_t QtSerialPort::write(const std::uint8_t* data, std::size_t count) {
    if (!m_port.isOpen()) throw PortError(serial::writeFailureMessage(notOpenDetail()));
    if (count == 0) return 0;
    setTx(true);
    resetError();
    if (m_port.write(reinterpret_cast<const char*>(data), static_cast<qint64>(count)) < 0) {
        throw PortError(serial::writeFailureMessage(errorDetail()));
    }
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::milliseconds(kWriteBaseMs) +
                       std::chrono::milliseconds(kWritePerByteMs) * static_cast<long>(count);
    const auto deadline = Clock::now() + limit;
    while (m_port.isOpen() && m_port.bytesToWrite() > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        if (m_port.waitForBytesWritten(
                static_cast<int>(left.count() < INT_MAX ? left.count() : INT_MAX))) {
            continue;
        }
        if (m_port.error() == QSerialPort::TimeoutError) break;
        throw PortError(serial::writeFailureMessage(errorDetail()));
    }
    if (!m_port.isOpen()) return count;
    // The kernel takes the bytes into its own buffer at once; the line has taken them
    // only when that buffer has run empty, which hardware flow control can hold up.
    std::size_t queued = kernelOutputQueued();
    while (m_port.bytesToWrite() == 0 && queued > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        // About the time the line needs for what is left; nothing to wake on sooner.
        const auto needed =
            static_cast<long>(queued) * 10'000 / std::max<qint32>(m_port.baudRate(), 1) + 1;
        ::poll(nullptr, 0, static_cast<int>(std::min<long>(needed, left.count())));
        queued = kernelOutputQueued();
    }
    const auto untaken =
        static_cast<std::size_t>(std::max<qint64>(m_port.bytesToWrite(), 0)) + queued;
    if (untaken == 0) return count;
    // Time is up: what the line has not taken is dropped, so that a command goes out
    // in its time or not at all, never later when the flow control lets it through.
    m_port.clear(QSerialPort::Output);
    setTx(false);
    return untaken < count ? count - untaken : 0;
}

std::size_t QtSerialPort::kernelOutputQueued() const {
    int queued = 0;
    if (::ioctl(m_port.handle(), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
}

std::size_t QtSerialPort::read(std::uint8_t* buffer, std::size_t max) {
    if (!m_port.isOpen() || max == 0) return 0;
    const qint64 got = m_port.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(max));
    if (m_port.bytesAvailable() == 0) setRx(false);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void QtSerialPort::onErrorOccurred(QSerialPort::SerialPortError error) {
    const int err = errno;
    // QSerialPort reports a system error by its text only; keep the number when the
    // text is the one the system gives for errno right now.
    m_lastErrno = error != QSerialPort::NoError && err != 0 &&
                          m_port.errorString() == QString::fromLocal8Bit(std::strerror(err))
                      ? err
                      : 0;
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
    if (m_closing || m_lossPending || !m_port.isOpen()) return;
    // QSerialPort repeats the error at every pass of the event loop until the port is
    // closed, but closing it from inside its own report is not safe: close from the
    // event loop, at once, and ignore the repeats meanwhile.
    m_lossPending = true;
    pollfd probe{m_port.handle(), POLLIN, 0};
    if (::poll(&probe, 1, 0) == 1 && (probe.revents & POLLHUP) != 0) {
        m_lossReason = m_device + ": the device hung up (adapter removed or far end closed)";
    } else {
        m_lossReason = errorDetail();
    }
    QMetaObject::invokeMethod(this, &QtSerialPort::finishLoss, Qt::QueuedConnection);
}

void QtSerialPort::finishLoss() {
    if (!m_lossPending) return;
    m_lossPending = false;
    closePort();
    callListener([this](PortListener& l) { l.portLost(m_lossReason); });
}

void QtSerialPort::onReadyRead() {
    const qint64 waiting = m_port.bytesAvailable();
    if (waiting <= 0) return;
    setRx(true);
    callListener([waiting](PortListener& l) { l.portReceived(static_cast<std::size_t>(waiting)); });
}

void QtSerialPort::onBytesWritten() {
    if (m_port.bytesToWrite() == 0) setTx(false);
}

template <typename Call>
void QtSerialPort::callListener(Call call) {
    PortListener* target = listener();
    if (target == nullptr) return;
    try {
        call(*target);
    } catch (const std::exception& e) {
        emit listenerFailed(QByteArray(e.what()));
    } catch (...) {
        emit listenerFailed(QByteArray("unknown error"));
    }
}

void QtSerialPort::setTx(bool on) {
    if (m_tx == on) return;
    m_tx = on;
    emit txChanged(on);
}

void QtSerialPort::setRx(bool on) {
    if (m_rx == on) return;
    m_rx = on;
    emit rxChanged(on);
}

std::string QtSerialPort::errorDetail() const {
    // QSerialPort reports a read that met the end of the device as a read error with
    // whatever errno was left over; the loss says better what happened.
    if (m_lossPending && m_port.error() == QSerialPort::ReadError) return m_lossReason;
    const std::string text = m_lastErrno != 0 ? serial::systemErrorText(m_lastErrno)
                                              : m_port.errorString().toStdString();
    return serial::failureDetail(m_device, text, m_lastErrno);
}

std::string QtSerialPort::notOpenDetail() const {
    return m_device.empty() ? std::string("the port is not open")
                            : m_device + ": the port is not open";
}

}  // namespace vextan
