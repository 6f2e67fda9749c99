/*
 * Turns the four texts of a PC line into port settings and takes the serial port through connect,
 * disconnect and loss. An open checks the held line first, then opens the port, then tells the
 * command channel and the window; a close informs them in the same order. The port calls back into
 * this object from construction until destruction, so it must outlive it.
 */
#include "connection.h"

#include "field_rules.h"
#include "pc_items.h"
#include "text.h"

namespace vextan {

using items::kPcBaud;
using items::kPcFlow;
using items::kPcParity;
using items::kPcPorts;

Result<LineSettings> lineSettings(const PcLine& line, const PortNames& names) {
    LineSettings settings;

    const int port = listIndexForTypedText(kPcPorts, line.port);
    if (port >= 0) {
        // Resolves the list's own spelling, not the typed one: " com3 " is looked up as "COM3".
        settings.device = names.resolve(kPcPorts[static_cast<std::size_t>(port)]);
    } else {
        const std::string typed(text::trimBlanks(line.port));
        if (!typed.empty() && typed.front() == '/') settings.device = names.resolve(typed);
        // An empty device here means either a text without a leading slash or a path that resolved
        // to nothing.
        if (settings.device.empty()) return fail("Invalid COM port: " + line.port);
    }

    const int baud = listIndexForTypedText(kPcBaud, line.baud);
    if (baud < 0) return fail("Invalid baud rate: " + line.baud);
    // The list index is used directly on the rate table, so both must keep the same order: "9600"
    // is index 3 in kPcBaud.
    settings.baudRate = static_cast<std::int32_t>(text::kBaudRates[static_cast<std::size_t>(baud)]);

    const int parity = listIndexForTypedText(kPcParity, line.parity);
    if (parity < 0) return fail("Invalid parity: " + line.parity);
    settings.parity = parity == 1 ? Parity::Odd : parity == 2 ? Parity::Even : Parity::None;

    const int flow = listIndexForTypedText(kPcFlow, line.flow);
    if (flow < 0) return fail("Invalid flow control: " + line.flow);
    settings.flow = flow == 1 ? FlowControl::Hardware : FlowControl::None;
    return settings;
}

Connection::Connection(SerialPort& port, CommandChannel& channel, Window& window, PortNames names)
    : m_port(port), m_channel(channel), m_window(window), m_names(std::move(names)) {
    m_port.setListener(this);
}

Connection::~Connection() { m_port.setListener(nullptr); }

void Connection::setLine(const PcLine& line) {
    m_line = line;
    m_window.showPcLine(m_line);
}

bool Connection::open() {
    if (m_port.isOpen()) return true;
    const Result<LineSettings> settings = lineSettings(m_line, m_names);
    if (!settings) {
        m_window.messageBox(settings.error());
        return false;
    }
    // If this throws, the channel, the window and the loss flag stay as they were.
    m_port.open(*settings);
    m_channel.portOpened(*settings);
    // With hardware flow control RTS belongs to the handshake, so it is raised by hand only
    // without it.
    if (settings->flow == FlowControl::None) m_port.setRts(true);
    m_port.setDtr(true);
    m_lost = false;
    m_window.showConnected(true);
    return true;
}

void Connection::close() {
    if (!m_port.isOpen()) return;
    m_port.close();
    m_channel.portClosed();
    m_window.showConnected(false);
}

void Connection::disconnectByOperator() {
    if (m_port.isOpen() && m_channel.busy()) {
        m_window.appendLine("Disconnected: the port was closed while waiting for the modem.");
        // Requested before close(), so the channel already has the cancel when it learns that the
        // port closed.
        m_channel.requestCancel();
    }
    close();
}

void Connection::portReceived(std::size_t waiting) { m_channel.onBytesReceived(waiting); }

void Connection::portLost(const std::string& reason) {
    m_channel.portClosed(/*lost=*/true);
    // The loss is recorded before the window is told, so a handler that reads lost() or
    // lossReason() finds the new values.
    m_lost = true;
    ++m_losses;
    m_lossReason = reason;
    m_window.showConnected(false);
    const std::string line = "COM port lost: " + reason;
    m_window.appendLine(line);
    m_window.portLost(line);
}

}  // namespace vextan
