#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <string>
#include <utility>

#include "link/port_lock.h"
#include "link/serial_port.h"

namespace vextan {

/// The serial-port seam over QSerialPort, on the thread that runs the event loop.
///
/// Beside the seam it offers the indicator lights as signals: `txChanged(true)` at
/// every write and `txChanged(false)` when the output has run empty, `rxChanged(true)`
/// when bytes arrive and `rxChanged(false)` when a read emptied the input, and
/// `openChanged` when the port opens or closes. Each signal fires on a change only.
///
/// A device that goes away while open (adapter pulled, far end of a pseudo-terminal
/// closed) is closed on the first error that says so; the listener's `portLost`
/// follows from the event loop, once, after the port is closed.
class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT

public:
    /// Writes that the line does not take in time end with fewer bytes written.
    static constexpr int kWriteBaseMs = 1000;
    static constexpr int kWritePerByteMs = 100;

    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    /// Opens `settings.device` (a path; a link is followed first so that the lock
    /// file is the one other programs use) with 8 data bits, 1 stop bit and no check
    /// of received parity. Throws PortError: "Unable to open com port (...)" when the
    /// device cannot be opened or another program holds it (a live lock file, a lock
    /// file naming no process, or an flock on the device), "SetCommState function
    /// failed (...)" when it refuses a setting. A lock file of a process that has gone
    /// is taken over; the device stays flocked while open.
    void open(const LineSettings& settings) override;
    /// Closes the port if open; a loss that was about to be reported is dropped. A lock
    /// file that another program put in place of the own one is left there.
    void close() override;
    [[nodiscard]] bool isOpen() const override;
    /// Raises or drops RTS. A device without the line (a pseudo-terminal), and RTS
    /// under hardware flow control, where the port drives it, ignore the call; so does
    /// a closed port. Any other failure throws "EscapeCommFunction function failed".
    void setRts(bool on) override;
    /// Raises or drops DTR, with the same rules as setRts.
    void setDtr(bool on) override;
    void clear(bool input, bool output) override;
    /// Hands the bytes to the device and waits until the line has taken them, at
    /// most kWriteBaseMs plus kWritePerByteMs per byte; returns how many it took by
    /// then. What it has not taken by then is discarded, never sent later.
    std::size_t write(const std::uint8_t* data, std::size_t count) override;
    std::size_t read(std::uint8_t* buffer, std::size_t max) override;

    /// The device path of the last open, as it was given.
    [[nodiscard]] const std::string& device() const { return m_device; }

    /// How a refused open elsewhere in this program names this port's user while it
    /// holds the device ("COM3 in the station window"); by default the name the port
    /// was opened under. Takes effect at the next open.
    void setOwner(std::string owner) { m_owner = std::move(owner); }

signals:
    void txChanged(bool on);
    void rxChanged(bool on);
    void openChanged(bool open);
    /// The listener threw while handling a port event; the exception stopped here so
    /// that it does not cross the event loop. `message` is its text, byte for byte.
    void listenerFailed(const QByteArray& message);

private:
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void onReadyRead();
    void onBytesWritten();
    void finishLoss();
    void closePort();
    void resetError();
    void setControlLine(bool (QSerialPort::*set)(bool), bool on);
    void setTx(bool on);
    void setRx(bool on);
    template <typename Call>
    void callListener(Call call);
    [[nodiscard]] std::string describeOpenFailure(const std::string& systemPath) const;
    [[nodiscard]] std::string errorDetail() const;
    [[nodiscard]] std::string notOpenDetail() const;
    /// Bytes the kernel holds for the line and has not sent yet.
    [[nodiscard]] std::size_t kernelOutputQueued() const;

    QSerialPort m_port;
    portlock::DeviceLock m_deviceLock;
    portlock::LockKeeper m_lockKeeper;
    std::string m_device;
    std::string m_owner;
    std::string m_lossReason;
    int m_lastErrno = 0;
    bool m_lossPending = false;
    bool m_closing = false;
    bool m_tx = false;
    bool m_rx = false;
};

}  // namespace vextan
