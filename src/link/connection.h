#pragma once

#include <string>

#include "command_channel.h"
#include "port_names.h"
#include "result.h"
#include "serial_port.h"
#include "ui.h"

namespace vextan {

/// The PC communication settings group: the four lists and the two buttons that
/// share one place.
struct PcSettings {
    ListField& pcPortList;      ///< port
    ListField& pcBaudList;      ///< baud rate
    ListField& pcParityList;    ///< parity: NONE, ODD, EVEN
    ListField& pcFlowList;      ///< flow control: NONE, HARDWARE
    Control& connectButton;     ///< "&Connect"
    Control& disconnectButton;  ///< "&Disconnect"
};

/// The PC settings as texts, as the operator types or chooses them in the four lists.
struct PcLine {
    std::string port = "COM1";  ///< "COM3", "/dev/ttyUSB0"
    std::string baud = "9600";
    std::string parity = "NONE";
    std::string flow = "NONE";
};

/// Opens and closes the PC serial port from the PC settings, and routes the port's
/// events: received bytes to the command channel, a lost device to the window.
class Connection : public PortListener {
public:
    Connection(SerialPort& port, CommandChannel& channel, Window& window, PcSettings pc,
               PortNames names);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Connect: does nothing while the port is open; otherwise applies the four lists
    /// and opens the port, raises RTS (flow "NONE") and DTR, and swaps the buttons.
    /// A typed list text that matches no item (and, for the port, is no device path)
    /// shows a message box naming the list and the text and opens nothing. Returns
    /// whether the port is open afterwards. Throws PortError when opening fails.
    bool open();
    /// Disconnect: closes the port if open and swaps the buttons back.
    void close();
    /// Disconnect pressed by the operator: as close; while an exchange waits
    /// for the modem, that exchange ends at once as cancelled, and the communication
    /// window says the port was closed, so that the end is not taken for a modem that
    /// gave no reply.
    void disconnectByOperator();
    [[nodiscard]] bool Connected() const { return m_port.isOpen(); }

    /// The line settings that Connect would apply now, or the message naming the
    /// list whose text names nothing.
    [[nodiscard]] Result<LineSettings> settingsFromLists() const;

    /// The device went away under the open port since the last Connect that opened it.
    [[nodiscard]] bool lost() const { return m_lost; }
    /// How often the device went away since this connection was made.
    [[nodiscard]] std::uint32_t losses() const { return m_losses; }
    /// The port layer's message for the last loss.
    [[nodiscard]] const std::string& lossReason() const { return m_lossReason; }

    void portReceived(std::size_t waiting) override;
    void portLost(const std::string& reason) override;

private:
    SerialPort& m_port;
    CommandChannel& m_channel;
    Window& m_window;
    PcSettings m_pc;
    PortNames m_names;
    bool m_lost = false;
    std::uint32_t m_losses = 0;
    std::string m_lossReason;
};

}  // namespace vextan
