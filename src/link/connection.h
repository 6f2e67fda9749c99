#pragma once

#include <string>

#include "command_channel.h"
#include "pc_line.h"
#include "port_names.h"
#include "result.h"
#include "serial_port.h"
#include "ui.h"

namespace vextan {

/// The line settings that `line` stands for, or the message naming the first text
/// (port, baud rate, parity, flow control) that names nothing: a text counts as the
/// PC settings item it equals when case and surrounding blanks are ignored
/// (pc_items.h); a port text that is no such item counts when, past its blanks, it
/// starts with "/" and `names` resolves it to a device.
[[nodiscard]] Result<LineSettings> lineSettings(const PcLine& line, const PortNames& names);

/// Opens and closes the PC serial port with the PC line settings it holds, and routes
/// the port's events: received bytes to the command channel, a lost device to the
/// window. The window is told of the line the program sets and of each open and close
/// (Window::showPcLine, Window::showConnected).
class Connection : public PortListener {
public:
    /// Holds the line COM1, 9600, NONE, NONE until one is set.
    Connection(SerialPort& port, CommandChannel& channel, Window& window, PortNames names);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Connect: does nothing while the port is open; otherwise opens the port with the
    /// line held, raises RTS (flow "NONE") and DTR, and shows the port connected. A
    /// text of the line that names nothing (lineSettings) shows a message box naming
    /// the setting and the text and opens nothing. Returns whether the port is open
    /// afterwards. Throws PortError when opening fails.
    bool open();
    /// Disconnect: closes the port if open and shows it disconnected.
    void close();
    /// Disconnect pressed by the operator: as close; while an exchange waits
    /// for the modem, that exchange ends at once as cancelled, and the communication
    /// window says the port was closed, so that the end is not taken for a modem that
    /// gave no reply.
    void disconnectByOperator();
    [[nodiscard]] bool Connected() const { return m_port.isOpen(); }

    /// The PC line settings that the next Connect opens with.
    [[nodiscard]] const PcLine& line() const { return m_line; }
    /// The program sets the line (start-up, discovery, Restore Factory, a command
    /// line): the window shows it. An open port stays as it is until the next Connect.
    void setLine(const PcLine& line);
    /// The window hands over the line as the operator typed or chose it: held as it
    /// is, and not shown back (the lists show it already).
    void takeLine(const PcLine& line) { m_line = line; }
    /// The line settings that Connect would apply now, or the message naming the
    /// setting whose text names nothing.
    [[nodiscard]] Result<LineSettings> settings() const { return lineSettings(m_line, m_names); }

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
    PortNames m_names;
    PcLine m_line;
    bool m_lost = false;
    std::uint32_t m_losses = 0;
    std::string m_lossReason;
};

}  // namespace vextan
