#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/port_lock.h"
#include "link/serial_port.h"
#include "posix/poll_event_pump.h"

namespace vextan {

/// The serial-port seam over termios and open(2), without Qt, on the thread that
/// runs its PollEventPump: the pump watches the device and hands on what it reports.
///
/// The port keeps the same lock files and flock as the Qt adapter and fails with the
/// same texts. Received bytes are taken from the device as they arrive and held
/// until read. A device that goes away while open (a read error, the end of the
/// device, a hang-up) is closed at once; the listener's `portLost` follows, once.
class PosixSerialPort : public SerialPort {
public:
    /// Writes that the line does not take in time end with fewer bytes written.
    static constexpr int kWriteBaseMs = 1000;
    static constexpr int kWritePerByteMs = 100;

    /// `pump` runs on the thread that uses the port and outlives it.
    explicit PosixSerialPort(PollEventPump& pump);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    /// Opens `settings.device` (a link is followed first so that the lock file is the
    /// one other programs use) with 8 data bits, 1 stop bit, no check of received
    /// parity. Throws PortError: "Unable to open com port (...)" when the device
    /// cannot be opened or another program holds it, "SetCommState function failed
    /// (...)" when it refuses a setting.
    void open(const LineSettings& settings) override;
    /// Closes the port if open; a loss that was about to be reported is dropped.
    void close() override;
    [[nodiscard]] bool isOpen() const override { return m_fd >= 0; }
    /// Raises or drops RTS. A device without the line (a pseudo-terminal), RTS under
    /// hardware flow control and a closed port ignore the call; any other failure
    /// throws "EscapeCommFunction function failed (...)".
    void setRts(bool on) override;
    void setDtr(bool on) override;
    void clear(bool input, bool output) override;
    /// Hands the bytes to the device and waits (poll) until the line has taken them,
    /// at most kWriteBaseMs plus kWritePerByteMs per byte, or until the pump is asked
    /// to stop; returns how many it took by then. The rest is discarded.
    std::size_t write(const std::uint8_t* data, std::size_t count) override;
    std::size_t read(std::uint8_t* buffer, std::size_t max) override;

    /// The device path of the last open, as it was given.
    [[nodiscard]] const std::string& device() const { return m_device; }
    /// Receives the text of an exception the listener threw from a port event; the
    /// exception stops at the port. By default it goes to standard error.
    void setListenerFailedHandler(std::function<void(const std::string&)> handler) {
        m_listenerFailed = std::move(handler);
    }

private:
    void onEvents(short revents);
    /// Closes the port now and reports the loss from the next pass of the pump.
    void loseLater(std::string reason);
    void closePort();
    void applySettings(const LineSettings& settings);
    void setControlLine(int line, bool on);
    [[nodiscard]] std::string detail(int err) const;
    [[nodiscard]] std::string notOpenDetail() const;
    template <typename Call>
    void callListener(Call call);

    PollEventPump& m_pump;
    int m_fd = -1;
    bool m_hardwareFlow = false;
    std::int32_t m_baud = 9600;
    std::vector<std::uint8_t> m_received;
    portlock::DeviceLock m_deviceLock;
    portlock::LockKeeper m_lockKeeper;
    std::string m_lockPath;
    std::string m_device;
    /// Counts the losses; a loss reported later is dropped when a close came first.
    std::uint64_t m_lossSerial = 0;
    bool m_lossPending = false;
    std::function<void(const std::string&)> m_listenerFailed;
};

}  // namespace vextan
