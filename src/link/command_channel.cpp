#include "command_channel.h"

#include <cstring>

namespace vextan {

CommandChannel::CommandChannel(SerialPort& port, EventPump& pump, Window& window)
    : m_port(port), m_pump(pump), m_window(window) {}

std::string CommandChannel::replyLine() const {
    const auto* begin = RxLine.data();
    const auto* nul = static_cast<const char*>(std::memchr(begin, '\0', RxLine.size()));
    return {begin, nul ? static_cast<std::size_t>(nul - begin) : RxLine.size()};
}

void CommandChannel::SendByte(std::uint8_t byte) {
    if (m_port.isOpen()) m_port.write(&byte, 1);
}

void CommandChannel::SendCommand(std::string_view text) {
    RxLineReady = 0;
    RxLineLength = 0;
    RxLineStarted = 0;
    m_port.clear(true, true);
    for (char c : text) {
        if (c == '\0') break;
        SendByte(static_cast<std::uint8_t>(c));
    }
}

void CommandChannel::WaitForReply() {
    TickCountdown = kReplyTicks;
    while (TickCountdown > 0 && RxLineReady == 0) m_pump.pumpOnce();
}

void CommandChannel::Timer1Timer() {
    if (TickCountdown > 0) --TickCountdown;
}

void CommandChannel::ComPort1RxChar(std::size_t waiting) {
    std::array<std::uint8_t, kReadChunk> buffer;
    const std::size_t wanted = waiting < kReadChunk ? waiting : kReadChunk;
    const std::size_t got = m_port.read(buffer.data(), wanted);
    assemble(buffer.data(), got);
}

void CommandChannel::assemble(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = data[i];
        if (RxLineLength >= kLineCapacity) {
            // A line this long is no reply: give it up and let this byte start anew.
            RxLineStarted = 0;
            RxLineLength = 0;
        }
        if (RxLineReady == 1) continue;
        if (RxLineStarted == 0) {
            if (b < 0x20) continue;
            RxLineStarted = 1;
            RxLine[RxLineLength++] = static_cast<char>(b);
        } else if (b == '\r') {
            RxLine[RxLineLength] = '\0';
            RxLineReady = 1;
        } else {
            RxLine[RxLineLength++] = static_cast<char>(b);
        }
    }
}

void CommandChannel::tickWait(std::uint8_t ticks) {
    TickCountdown = ticks;
    while (TickCountdown > 0) m_pump.pumpOnce();
}

void CommandChannel::EnterCommandMode(bool fixedWait) {
    tickWait(kGuardTicks);
    m_window.appendLine("Entering Command Mode...");
    SendCommand("+++");
    if (fixedWait) {
        tickWait(kReplyTicks);
        return;
    }
    WaitForReply();
    if (RxLineReady == 1) m_window.appendLine(replyLine());
}

bool CommandChannel::ProbeCommandMode() {
    if (!m_port.isOpen()) return false;
    tickWait(kGuardTicks);
    SendCommand("+++");
    WaitForReply();
    if (RxLineReady != 1) return false;
    const std::string line = replyLine();
    m_window.appendLine(line);
    return line == "OK";
}

std::uint8_t CommandChannel::SaveToEeprom() {
    m_window.appendLine("Saving settings to EEPROM...");
    SendCommand("ATWR\r");
    WaitForReply();
    if (RxLineReady == 1) m_window.appendLine(replyLine());
    return RxLineReady;
}

std::uint8_t CommandChannel::ExitCommandMode() {
    m_window.appendLine("Exiting command mode...");
    SendCommand("ATCN\r");
    WaitForReply();
    if (RxLineReady == 1) m_window.appendLine(replyLine());
    return RxLineReady;
}

std::uint32_t CommandChannel::HexToInt(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    std::uint32_t result = 0;
    for (char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else {
            break;
        }
        result = (result << 4) | digit;
    }
    return result;
}

ExchangeGuard::ExchangeGuard(CommandChannel& channel)
    : m_channel(channel), m_owner(!channel.m_busy) {
    if (m_owner) {
        m_channel.m_busy = true;
        m_channel.m_window.exchangeRunning(true);
    }
}

ExchangeGuard::~ExchangeGuard() {
    if (m_owner) {
        m_channel.m_busy = false;
        m_channel.m_window.exchangeRunning(false);
    }
}

}  // namespace vextan
