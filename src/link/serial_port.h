#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vextan {

enum class Parity { None, Odd, Even };
enum class FlowControl { None, Hardware };

/// Line settings that Connect applies before opening the port. Data bits (8) and
/// stop bits (1) are fixed and therefore not part of the settings.
struct LineSettings {
    std::string device;  ///< device path, already resolved from the port list
    std::int32_t baudRate = 9600;
    Parity parity = Parity::None;
    FlowControl flow = FlowControl::None;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

/// The one exception type of the port layer. Its message is what the operator reads
/// in the error box ("Unable to open com port (...)").
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Receives what the port reports. Called on the thread that pumps events.
class PortListener {
public:
    virtual ~PortListener() = default;
    /// Bytes have arrived; `waiting` is how many can be read now.
    virtual void portReceived(std::size_t waiting) = 0;
    /// The device went away while open (adapter pulled, far end closed). The port
    /// has already been closed when this is called; `reason` names what happened.
    virtual void portLost(const std::string& reason) = 0;
};

/// The serial-port seam. Implemented over QSerialPort in the program and by a
/// simulated port in tests. Failures throw PortError.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    /// Opens the device with the given settings; throws PortError when the device
    /// cannot be opened or refuses a setting (the port then stays closed).
    virtual void open(const LineSettings& settings) = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    /// Control lines; a device without them (a pseudo-terminal) ignores the call.
    virtual void setRts(bool on) = 0;
    virtual void setDtr(bool on) = 0;
    /// Discards received-but-unread and queued-but-unsent bytes. Throws PortError
    /// ("PurgeComm function failed (...)") when the port is not open.
    virtual void clear(bool input, bool output) = 0;
    /// Sends the bytes; throws PortError ("WriteFile function failed (...)") when
    /// the port cannot take them.
    virtual std::size_t write(const std::uint8_t* data, std::size_t count) = 0;
    /// Takes up to `max` received bytes; returns how many it took.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t max) = 0;

    void setListener(PortListener* listener) { m_listener = listener; }

protected:
    PortListener* listener() const { return m_listener; }

private:
    PortListener* m_listener = nullptr;
};

}  // namespace vextan
