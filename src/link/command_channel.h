#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "event_pump.h"
#include "serial_port.h"
#include "ui.h"

namespace vextan {

/// Thrown by a wait of the command channel when a cancel was requested: it unwinds
/// the procedure from the wait, and Core::run makes it the Cancelled outcome.
class Cancelled : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "cancelled"; }
};

/// Where the modem stands, as far as the commands sent so far tell.
enum class ModemMode {
    Data,     ///< not in command mode ("+++" not sent, or the modem did not answer "OK")
    Command,  ///< "+++" sent; no setting changed since the last save
    Unsaved,  ///< in command mode with a setting changed and not yet saved ("ATWR")
    Leaving,  ///< "ATCN" sent, its reply not yet in
};

/// The only road to the modem: sends command texts byte by byte, assembles the one
/// reply line from received bytes, and waits in ticks of the 100 ms timer while the
/// event pump runs. Touched on the event thread only.
class CommandChannel {
public:
    /// Characters m_line holds. A reply line keeps at most this many: the bytes of a
    /// longer line after them, up to its CR, are dropped.
    static constexpr std::size_t kLineCapacity = 100;
    /// The longest reply line that can be a value: far longer than any register's
    /// value (32 hex digits at most), and one short of the capacity, so that a line
    /// that reached the capacity is known to be longer.
    static constexpr std::size_t kMaxReplyLine = kLineCapacity - 1;
    static constexpr std::size_t kReadChunk = 10000;
    static constexpr std::uint8_t kReplyTicks = 20;
    static constexpr std::uint8_t kGuardTicks = 11;
    static constexpr std::uint64_t kTickMicros = 100'000;

    CommandChannel(SerialPort& port, EventPump& pump, Window& window);

    /// True while a complete reply line is held (a CR ended it).
    [[nodiscard]] bool replyReady() const { return m_lineReady; }
    /// Forgets the reply line, as a new command does: a reply that was not what the
    /// step wanted is not taken by the next one.
    void discardReply();
    /// The reply-line buffer as the assembler left it, for checks of the assembler:
    /// meaningful as text only while replyReady() holds.
    [[nodiscard]] const std::array<char, kLineCapacity>& rxLine() const { return m_line; }
    [[nodiscard]] std::uint32_t rxLineLength() const { return m_lineLength; }
    /// True once the first character of a line has come.
    [[nodiscard]] bool rxLineStarted() const { return m_lineStarted; }
    /// Ticks left of the running (or last) wait.
    [[nodiscard]] std::uint8_t ticksLeft() const { return m_ticksLeft; }
    /// Sets the tick countdown as a wait does when it begins, without waiting.
    void startCountdown(std::uint8_t ticks) { m_ticksLeft = ticks; }

    /// The complete reply line, every byte of it as received (a NUL too); a line
    /// longer than kMaxReplyLine comes back with kLineCapacity characters.
    [[nodiscard]] std::string replyLine() const;

    /// Writes one byte when the port is open; drops it silently otherwise.
    void sendByte(std::uint8_t byte);
    /// `count` bytes are about to be written to the port on another road than this
    /// channel (a link test's frames): they count as sendByte's do, so that the guard
    /// wait before the next "+++" starts after the last of them has left the port.
    void bytesSent(std::size_t count);
    /// Resets the reply line, clears both port buffers and sends the text's bytes.
    void sendCommand(std::string_view text);
    /// Waits up to 20 ticks for a complete reply line (returns at once when one is
    /// already complete); the line, or none when none came in time.
    std::optional<std::string> waitForReply();
    /// The 100 ms tick: counts m_ticksLeft down to 0.
    void onTick();
    /// Receive event: reads up to 10000 of the waiting bytes and assembles them.
    void onBytesReceived(std::size_t waiting);
    /// Feeds received bytes to the reply-line assembler.
    void assemble(const std::uint8_t* data, std::size_t count);

    /// Guard wait, "Entering Command Mode...", "+++", then the reply wait (or the
    /// full fixed wait when `fixedWait`). The reply is never examined.
    void enterCommandMode(bool fixedWait);
    /// Guard wait and "+++"; true only when the reply line is exactly "OK".
    bool probeCommandMode();
    /// "Saving settings to EEPROM...", "ATWR\r"; true when any reply line came.
    bool saveToEeprom();
    /// "Exiting command mode...", "ATCN\r"; true when any reply line came.
    bool exitCommandMode();

    /// Value of the hexadecimal number at the start of the text (optional "0x").
    static std::uint32_t hexToInt(std::string_view text);

    /// Counts `ticks` ticks down while pumping events.
    void tickWait(std::uint8_t ticks);

    /// Sends a command that changes a setting of the modem: as sendCommand, and the
    /// modem counts as holding an unsaved change from then on.
    void sendSetting(std::string_view text);
    /// While on, a reply line that is byte for byte the command just sent (without its
    /// carriage return) is taken as the modem's echo of it, once per command: it is
    /// dropped and the line after it is the reply. For a console, whose operator may
    /// have turned the modem's echo on; no procedure of the panels needs it.
    void setEchoSkipping(bool on) { m_echoSkipping = on; }
    [[nodiscard]] bool echoSkipping() const { return m_echoSkipping; }
    /// Where the modem stands after the commands sent so far.
    [[nodiscard]] ModemMode modemMode() const { return m_mode; }

    /// Ends a stay in command mode that a failure or a cancel cut short, so that the
    /// modem leaves it at once rather than after its own time-out: "ATCN" as
    /// exitCommandMode sends it. Sent only while the modem is in command mode
    /// (Command or Unsaved) and has answered since "+++": a modem that never answered
    /// may not be in command mode, and would take "ATCN" as data. A cancel already
    /// requested is set aside for this step and stays requested after it. True when
    /// "ATCN" was sent.
    bool leaveCommandMode();
    /// Where the modem stood (Command or Unsaved) when the running (or last) exchange
    /// sent it out of command mode after a cancel (leaveCommandMode); none when it
    /// did not.
    [[nodiscard]] std::optional<ModemMode> leftAfterCancel() const { return m_leftAfterCancel; }

    /// Asks the running exchange to end at its next wait: every wait checks the
    /// request when it begins and each time the pump returns (on every event, the
    /// 100 ms tick included), and throws Cancelled. Ignored while no exchange runs;
    /// the request ends with the exchange.
    void requestCancel();
    /// "+++" has gone out and the wait for its reply has not ended: a modem that hears
    /// it may be entering command mode, and only its "OK" tells.
    [[nodiscard]] bool entering() const { return m_entering; }
    /// A cancel has been requested for the running exchange.
    [[nodiscard]] bool cancelRequested() const { return m_cancelRequested; }

    /// The port has just been opened with `settings` (Connect). The channel counts
    /// the ticks the modem's receive line has been quiet, so that the guard wait
    /// before "+++" waits only for the silence still missing. Reopening the same
    /// device within the exchange that closed it keeps the count: closing and
    /// opening send no byte. Any other open starts the count at the open, since what
    /// the line carried while the program did not hold it is unknown.
    void portOpened(const LineSettings& settings);
    /// The port has been closed (Disconnect); `lost` when the device went away, after
    /// which nothing is known of its line.
    void portClosed(bool lost = false);
    /// Ticks counted since the line surely went quiet: since the port was opened
    /// by the Connect that started the count, or since the tick by which the last
    /// bytes sent had surely left the port at the line rate.
    [[nodiscard]] std::uint32_t quietTicks() const { return m_quietTicks; }
    /// For measurements only: wait the full 11 ticks before every "+++", whatever
    /// the line did before (how the program first waited). The program never sets it.
    void setFixedGuardWait(bool fixed) { m_fixedGuardWait = fixed; }
    /// Pumps pending events once.
    void pumpOnce() { m_pump.pumpOnce(); }

    /// True while an exchange with the modem runs (see ExchangeGuard).
    [[nodiscard]] bool busy() const { return m_busy; }

    SerialPort& port() { return m_port; }
    Window& window() { return m_window; }

private:
    friend class ExchangeGuard;

    // The reply line as the assembler builds it; text only while m_lineReady holds.
    std::array<char, kLineCapacity> m_line{};
    std::uint32_t m_lineLength = 0;
    bool m_lineStarted = false;
    bool m_lineReady = false;
    std::uint8_t m_ticksLeft = 0;

    /// Before "+++": waits until the line has surely been quiet for 11 ticks.
    void guardWait();
    /// One pass of the pump within a wait, then the check for a cancel request.
    void waitPass();
    void throwIfCancelled() const;

    SerialPort& m_port;
    EventPump& m_pump;
    Window& m_window;
    bool m_busy = false;
    bool m_cancelRequested = false;
    bool m_entering = false;
    ModemMode m_mode = ModemMode::Data;
    /// A reply line came since the last "+++".
    bool m_answeredSinceEntry = false;
    std::optional<ModemMode> m_leftAfterCancel;
    /// Counts the exchanges begun, so that a close and the reopen that follows can be
    /// told to belong to one exchange.
    std::uint32_t m_exchangeSerial = 0;

    /// The device whose line the quiet count describes; empty while none is known.
    std::string m_quietDevice;
    /// The exchange during which that device was last closed (0: none, or open).
    std::uint32_t m_closedInExchange = 0;
    std::uint32_t m_quietTicks = 0;
    /// Line time, in microseconds, that the bytes sent may still need to leave the
    /// port: now, and as it stood at the last tick.
    std::uint64_t m_unsentMicros = 0;
    std::uint64_t m_unsentMicrosAtTick = 0;
    /// Line time of one character (start, 8 data, parity, stop) at the open port's rate.
    std::uint64_t m_characterMicros = 1042;
    bool m_fixedGuardWait = false;
    bool m_echoSkipping = false;
    /// The last command sent, without its carriage return, and whether its echo has
    /// been dropped.
    std::string m_lastCommand;
    bool m_echoDropped = false;
};

/// One exchange at a time: an entry point from the event loop that talks to the
/// modem holds a guard for its whole run. A second guard taken while one is held
/// is refused (`operator bool` false) and its holder must return at once.
class ExchangeGuard {
public:
    explicit ExchangeGuard(CommandChannel& channel);
    ~ExchangeGuard();
    ExchangeGuard(const ExchangeGuard&) = delete;
    ExchangeGuard& operator=(const ExchangeGuard&) = delete;
    explicit operator bool() const { return m_owner; }

private:
    CommandChannel& m_channel;
    bool m_owner;
};

}  // namespace vextan
