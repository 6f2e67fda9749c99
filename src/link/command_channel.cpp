#include "command_channel.h"

#include <algorithm>
#include <limits>

#include "numbers.h"
#include "reply_kind.h"

namespace vextan {

CommandChannel::CommandChannel(SerialPort& port, EventPump& pump, Window& window)
    : m_port(port), m_pump(pump), m_window(window) {}

std::string CommandChannel::replyLine() const {
    return {m_line.data(), std::min<std::size_t>(m_lineLength, kLineCapacity)};
}

void CommandChannel::sendByte(std::uint8_t byte) {
    if (!m_port.isOpen()) return;
    // Counted before the write: a write that fails may still have put the byte out.
    bytesSent(1);
    m_port.write(&byte, 1);
}

void CommandChannel::bytesSent(std::size_t count) {
    if (count == 0) return;
    constexpr std::uint64_t kMaxUnsentMicros = 3'600'000'000;
    const std::uint64_t micros = count >= kMaxUnsentMicros / m_characterMicros
                                     ? kMaxUnsentMicros
                                     : count * m_characterMicros;
    m_unsentMicros = std::min(m_unsentMicros + micros, kMaxUnsentMicros);
    m_quietTicks = 0;
}

void CommandChannel::sendCommand(std::string_view text) {
    m_lineReady = false;
    m_lineLength = 0;
    m_lineStarted = false;
    m_entering = text == "+++";
    m_port.clear(true, true);
    m_lastCommand.assign(text.substr(0, text.find('\0')));
    if (!m_lastCommand.empty() && m_lastCommand.back() == '\r') m_lastCommand.pop_back();
    m_echoDropped = false;
    for (char c : text) {
        if (c == '\0') break;
        sendByte(static_cast<std::uint8_t>(c));
    }
}

void CommandChannel::sendSetting(std::string_view text) {
    m_mode = ModemMode::Unsaved;
    sendCommand(text);
}

void CommandChannel::requestCancel() {
    if (m_busy) m_cancelRequested = true;
}

void CommandChannel::throwIfCancelled() const {
    if (m_cancelRequested) throw Cancelled();
}

void CommandChannel::waitPass() {
    m_pump.pumpOnce();
    throwIfCancelled();
}

void CommandChannel::discardReply() { m_lineReady = false; }

std::optional<std::string> CommandChannel::waitForReply() {
    throwIfCancelled();
    m_ticksLeft = kReplyTicks;
    // A port that is gone brings no reply: the wait ends at once, not at its time-out.
    while (m_ticksLeft > 0 && !m_lineReady && m_port.isOpen()) waitPass();
    m_entering = false;
    if (m_lineReady && m_mode != ModemMode::Data) m_answeredSinceEntry = true;
    if (!m_lineReady) return std::nullopt;
    return replyLine();
}

void CommandChannel::onTick() {
    if (m_ticksLeft > 0) --m_ticksLeft;
    if (m_unsentMicros > 0) {
        // The bytes that were waiting at the last tick stood first in the queue, so
        // the line has carried them for the whole period since, up to its length.
        // Bytes sent after that tick earn nothing: the line may have been idle
        // before them. (A modem that stops the line with hardware flow control
        // would hold them longer; the next command's clearing drops such bytes.)
        m_unsentMicros -= std::min({m_unsentMicrosAtTick, m_unsentMicros, kTickMicros});
        // The line went quiet by this tick at the latest: it counts as the first.
        if (m_unsentMicros == 0) m_quietTicks = 1;
    } else if (m_quietTicks < std::numeric_limits<std::uint32_t>::max()) {
        ++m_quietTicks;
    }
    m_unsentMicrosAtTick = m_unsentMicros;
}

void CommandChannel::onBytesReceived(std::size_t waiting) {
    std::array<std::uint8_t, kReadChunk> buffer;
    const std::size_t wanted = waiting < kReadChunk ? waiting : kReadChunk;
    const std::size_t got = m_port.read(buffer.data(), wanted);
    assemble(buffer.data(), got);
}

void CommandChannel::assemble(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = data[i];
        if (m_lineReady) continue;
        if (!m_lineStarted) {
            // Only the end of an earlier line (CR, LF) comes before a reply. Any other
            // control byte there is kept, so that the line it starts is malformed
            // rather than passed off, trimmed, as the value after it.
            if (b == '\r' || b == '\n') continue;
            m_lineStarted = true;
            m_line[m_lineLength++] = static_cast<char>(b);
        } else if (b == '\r') {
            if (m_echoSkipping && !m_echoDropped && !m_lastCommand.empty() &&
                std::string_view(m_line.data(),
                                 std::min<std::size_t>(m_lineLength, kLineCapacity)) ==
                    m_lastCommand) {
                // The modem's echo of the command: the reply is the line after it.
                m_echoDropped = true;
                m_lineStarted = false;
                m_lineLength = 0;
                continue;
            }
            if (m_lineLength < kLineCapacity) m_line[m_lineLength] = '\0';
            m_lineReady = true;
        } else if (m_lineLength < kLineCapacity) {
            m_line[m_lineLength++] = static_cast<char>(b);
        }
        // Past the capacity the line is already too long to be a value; the rest of
        // it, up to its CR, is dropped.
    }
}

void CommandChannel::tickWait(std::uint8_t ticks) {
    throwIfCancelled();
    m_ticksLeft = ticks;
    while (m_ticksLeft > 0) waitPass();
}

void CommandChannel::portOpened(const LineSettings& settings) {
    const bool sameHold = !m_quietDevice.empty() && settings.device == m_quietDevice && m_busy &&
                          m_closedInExchange == m_exchangeSerial;
    m_closedInExchange = 0;
    const std::uint64_t bits = settings.parity == Parity::None ? 10 : 11;
    const std::uint64_t baud =
        settings.baudRate > 0 ? static_cast<std::uint64_t>(settings.baudRate) : 1;
    m_characterMicros = (bits * 1'000'000 + baud - 1) / baud;
    if (sameHold) return;
    m_quietDevice = settings.device;
    m_quietTicks = 0;
    m_unsentMicros = 0;
    m_unsentMicrosAtTick = 0;
}

void CommandChannel::portClosed(bool lost) {
    m_closedInExchange = m_busy ? m_exchangeSerial : 0;
    if (lost) m_quietDevice.clear();
}

void CommandChannel::guardWait() {
    throwIfCancelled();
    // A port opened behind the channel's back says nothing of its line: wait the
    // full guard time from here.
    if (m_fixedGuardWait || m_quietDevice.empty()) {
        tickWait(kGuardTicks);
        return;
    }
    // Ticks 100 ms apart: 11 of them since the line went quiet span at least 1.0 s.
    while (m_unsentMicros > 0 || m_quietTicks < kGuardTicks) {
        const std::uint32_t missing = m_unsentMicros > 0 ? 1 : kGuardTicks - m_quietTicks;
        tickWait(static_cast<std::uint8_t>(missing));
    }
}

void CommandChannel::enterCommandMode(bool fixedWait) {
    guardWait();
    m_window.appendLine("Entering Command Mode...");
    m_answeredSinceEntry = false;
    sendCommand("+++");
    // No form of entering looks at the reply; the procedure goes on as if the modem
    // had entered, and so does the account of where it stands.
    m_mode = ModemMode::Command;
    if (fixedWait) {
        tickWait(kReplyTicks);
        return;
    }
    waitForReply();
    if (m_lineReady) m_window.appendLine(replyLine());
}

bool CommandChannel::probeCommandMode() {
    if (!m_port.isOpen()) return false;
    guardWait();
    m_answeredSinceEntry = false;
    sendCommand("+++");
    // Only the modem's "OK" tells that it entered: a probe is sent at settings that
    // are mostly wrong, where the modem hears garbage.
    waitForReply();
    if (!m_lineReady) return false;
    const std::string line = replyLine();
    m_window.appendLine(line);
    if (classifyReply(line) != ReplyKind::Ok) return false;
    m_mode = ModemMode::Command;
    return true;
}

bool CommandChannel::saveToEeprom() {
    m_window.appendLine("Saving settings to EEPROM...");
    sendCommand("ATWR\r");
    // The modem saves on hearing it; its reply only confirms.
    m_mode = ModemMode::Command;
    waitForReply();
    if (m_lineReady) m_window.appendLine(replyLine());
    return m_lineReady;
}

bool CommandChannel::exitCommandMode() {
    m_window.appendLine("Exiting command mode...");
    sendCommand("ATCN\r");
    m_mode = ModemMode::Leaving;
    waitForReply();
    m_mode = ModemMode::Data;
    if (m_lineReady) m_window.appendLine(replyLine());
    return m_lineReady;
}

bool CommandChannel::leaveCommandMode() {
    const bool inCommandMode = m_mode == ModemMode::Command || m_mode == ModemMode::Unsaved;
    if (!inCommandMode || !m_answeredSinceEntry || !m_port.isOpen()) return false;
    const bool cancelled = m_cancelRequested;
    const ModemMode from = m_mode;
    m_cancelRequested = false;
    try {
        exitCommandMode();
    } catch (const Cancelled&) {
        // A second cancel ends the wait for the reply; "ATCN" has gone out.
        m_mode = ModemMode::Data;
    }
    m_cancelRequested = m_cancelRequested || cancelled;
    if (cancelled) m_leftAfterCancel = from;
    return true;
}

std::uint32_t CommandChannel::hexToInt(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    std::string_view digits = numbers::leadingDigits(text, numbers::Base::Hex);
    if (digits.empty()) return 0;
    // A number beyond 32 bits keeps its low 32 bits, which are those of its last
    // eight digits.
    if (digits.size() > 8) digits.remove_prefix(digits.size() - 8);
    return static_cast<std::uint32_t>(numbers::parse(digits, numbers::Base::Hex).value_or(0));
}

ExchangeGuard::ExchangeGuard(CommandChannel& channel)
    : m_channel(channel), m_owner(!channel.m_busy) {
    if (m_owner) {
        m_channel.m_busy = true;
        m_channel.m_leftAfterCancel.reset();
        ++m_channel.m_exchangeSerial;
        m_channel.m_window.exchangeRunning(true);
    }
}

ExchangeGuard::~ExchangeGuard() {
    if (m_owner) {
        m_channel.m_busy = false;
        m_channel.m_cancelRequested = false;
        m_channel.m_window.exchangeRunning(false);
    }
}

}  // namespace vextan
