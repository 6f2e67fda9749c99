#include "connection.h"

#include "field_rules.h"
#include "pc_items.h"
#include "text.h"

namespace vextan {

namespace {

using items::kPcBaud;
using items::kPcFlow;
using items::kPcParity;
using items::kPcPorts;

/// The item a list stands for: its selected item, or the item its typed text names.
int effectiveIndex(const ListField& list, const std::vector<std::string>& items) {
    const int index = list.index();
    if (index >= 0 && index < static_cast<int>(items.size())) return index;
    return listIndexForTypedText(items, list.text());
}

}  // namespace

Connection::Connection(SerialPort& port, CommandChannel& channel, Window& window, PcSettings pc,
                       PortNames names)
    : m_port(port), m_channel(channel), m_window(window), m_pc(pc), m_names(std::move(names)) {
    m_port.setListener(this);
}

Connection::~Connection() { m_port.setListener(nullptr); }

Result<LineSettings> Connection::settingsFromLists() const {
    LineSettings settings;

    const int port = effectiveIndex(m_pc.pcPortList, kPcPorts);
    if (port >= 0) {
        settings.device = m_names.resolve(kPcPorts[static_cast<std::size_t>(port)]);
    } else {
        const std::string text = m_pc.pcPortList.text();
        const std::string typed(text::trimBlanks(text));
        if (!typed.empty() && typed.front() == '/') settings.device = m_names.resolve(typed);
        if (settings.device.empty()) return fail("Invalid COM port: " + text);
    }

    const int baud = effectiveIndex(m_pc.pcBaudList, kPcBaud);
    if (baud < 0) return fail("Invalid baud rate: " + m_pc.pcBaudList.text());
    settings.baudRate = static_cast<std::int32_t>(text::kBaudRates[static_cast<std::size_t>(baud)]);

    const int parity = effectiveIndex(m_pc.pcParityList, kPcParity);
    if (parity < 0) return fail("Invalid parity: " + m_pc.pcParityList.text());
    settings.parity = parity == 1 ? Parity::Odd : parity == 2 ? Parity::Even : Parity::None;

    const int flow = effectiveIndex(m_pc.pcFlowList, kPcFlow);
    if (flow < 0) return fail("Invalid flow control: " + m_pc.pcFlowList.text());
    settings.flow = flow == 1 ? FlowControl::Hardware : FlowControl::None;
    return settings;
}

bool Connection::open() {
    if (m_port.isOpen()) return true;
    const Result<LineSettings> settings = settingsFromLists();
    if (!settings) {
        m_window.messageBox(settings.error());
        return false;
    }
    m_port.open(*settings);
    m_channel.portOpened(*settings);
    if (settings->flow == FlowControl::None) m_port.setRts(true);
    m_port.setDtr(true);
    m_lost = false;
    m_pc.connectButton.setVisible(false);
    m_pc.disconnectButton.setVisible(true);
    return true;
}

void Connection::close() {
    if (!m_port.isOpen()) return;
    m_port.close();
    m_channel.portClosed();
    m_pc.connectButton.setVisible(true);
    m_pc.disconnectButton.setVisible(false);
}

void Connection::disconnectByOperator() {
    if (m_port.isOpen() && m_channel.busy()) {
        m_window.appendLine("Disconnected: the port was closed while waiting for the modem.");
        m_channel.requestCancel();
    }
    close();
}

void Connection::portReceived(std::size_t waiting) { m_channel.onBytesReceived(waiting); }

void Connection::portLost(const std::string& reason) {
    m_channel.portClosed(/*lost=*/true);
    m_lost = true;
    ++m_losses;
    m_lossReason = reason;
    m_pc.connectButton.setVisible(true);
    m_pc.disconnectButton.setVisible(false);
    const std::string line = "COM port lost: " + reason;
    m_window.appendLine(line);
    m_window.portLost(line);
}

}  // namespace vextan
