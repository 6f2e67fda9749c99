#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emulator/air.h"
#include "emulator/profile.h"
#include "emulator/serial_line.h"
#include "emulator/xorshift.h"

namespace vextan::emulator {

/// Time of the model, in microseconds from an origin the driver chooses (virtual
/// time in tests, time since start in the emulator program).
using Micros = std::uint64_t;

constexpr Micros kMillis = 1000;

/// How the modem is built: who it is and its command-mode timings.
struct ModemConfig {
    Identity identity = defaultIdentity(Family::Band24, 1);
    /// Silence needed before and after "+++".
    Micros guardTime = 1000 * kMillis;
    /// Command mode ends after this long without a command.
    Micros commandTimeout = 10'000 * kMillis;
    /// When not empty, the modem's registers in place of its family's: a profile
    /// for a modem of a family this model does not know (identity.family Unknown).
    std::vector<RegisterDef> registers = {};
};

/// The host's end of the line as the modem sees it.
struct HostLine {
    std::uint32_t baud = 9600;
    /// The host's parity; none given means it cannot be seen (a pseudo-terminal)
    /// and is taken to be whatever the modem uses.
    std::optional<Parity> parity = Parity::None;
};

/// Misbehaviour on demand, read each time the modem decides something.
struct Faults {
    /// After this many answers the modem hangs: it hears nothing and says nothing
    /// until a power cycle.
    std::optional<unsigned> silentAfter;
    /// Command lines that begin with one of these texts ("ATPL" matches "ATPL4" and
    /// "ATPL") are answered "ERROR" and not carried out.
    std::vector<std::string> errorOn;
    /// Command lines that begin with one of these texts are heard and neither
    /// carried out nor answered.
    std::vector<std::string> silentOn;
    /// Command lines that begin with one of these texts are sent back as heard, with
    /// a CR, before their answer: a modem that echoes its commands.
    std::vector<std::string> echoOn;
    /// A command line equal to the first text (a read such as "ATID") is answered
    /// with the second, byte for byte, in place of its value: a modem that lies or
    /// sends odd bytes.
    std::vector<std::pair<std::string, std::string>> replyOn;
    /// Added to the time the modem takes before each answer.
    Micros replyDelay = 0;
    /// When not 0, an answer goes out in pieces of this many bytes...
    std::size_t chunkSize = 0;
    /// ...with this much silence between the pieces.
    Micros chunkGap = 0;
    /// Sent before and after every answer (line noise such as "\r\n" or "\0").
    std::string replyPrefix;
    std::string replySuffix;
};

/// One answered command as the modem heard it (a command line without its CR, or
/// "+++"), with the answer without its CR. The value of an ATKY write is masked.
struct Exchange {
    Micros at = 0;
    std::string command;
    std::string answer;
};

/// A radio modem of one of the three families as the configuration program meets it
/// over its serial line.
///
/// The model is driven from outside: the host's bytes go in with their time through
/// receive(), and advanceTo() moves the model's clock and hands out the bytes the
/// host has received by then. nextEvent() says when the model next has something to
/// do, so that a virtual clock can jump straight there.
///
/// Bytes travel as bits (see SerialLine): host and modem each send and sample in
/// their own baud rate and parity, so the modem hears only what a mismatched line
/// lets through, and the host gets what its receiver makes of the modem's answer.
/// Characters with a framing or parity error are dropped by the modem; the host
/// receives every character its receiver takes, errors or not.
///
/// In data mode every byte is data for the radio. "+++" enters command mode when it
/// follows a guard time of silence and no byte follows it within the guard time;
/// "OK" comes when that trailing silence is over. Times are measured between the
/// arrivals of bytes at the modem. In command mode each line ended by CR is one
/// command: "AT" + two letters + an optional parameter in which blanks are ignored;
/// no parameter left means a read. Reads answer the value (hex in upper case without
/// leading zeros), writes "OK", anything else "ERROR"; every answer ends with CR.
class Modem {
public:
    explicit Modem(ModemConfig config = {});

    /// The host opened its port with this line.
    void hostOpened(Micros now, const HostLine& line);
    /// The host changed its line settings while open.
    void hostLine(Micros now, const HostLine& line);
    /// The host closed its port: what the modem sends from now on is lost.
    void hostClosed(Micros now);
    /// The host sent these bytes at `now` (its transmitter sends them one after
    /// another from then on).
    void receive(Micros now, const std::uint8_t* data, std::size_t count);
    void receive(Micros now, std::string_view text);

    /// When the model next has something to do, if ever: a byte reaching either
    /// end, an answer due, a guard time or the command-mode timeout running out.
    [[nodiscard]] std::optional<Micros> nextEvent() const;
    /// Moves the model to `now`; bytes the host has received by then go into `out`.
    void advanceTo(Micros now, std::vector<std::uint8_t>& out);

    /// Power off and on at `now`: the settings saved by ATWR come back, command
    /// mode ends, anything half sent is cut, a hang (Faults::silentAfter) is over.
    void powerCycle(Micros now);

    /// Fault knobs read at each decision.
    Faults& faults() { return m_faults; }
    /// The line is cut (or mended) at `now`: bytes in either direction are lost.
    void setLineDropped(Micros now, bool dropped);
    /// From `now` on, one pseudo-random byte every `interval` (0 stops it) reaches
    /// the host, and also the modem when `toModem`; `seed` makes the bytes.
    void setNoise(Micros now, Micros interval, std::uint32_t seed = 1, bool toModem = false);
    /// The module temperature that ATTP reports; below zero the modem sends FFFF minus
    /// the degrees, so -1 reads FFFE.
    void setTemperature(int celsius) { m_temperature = celsius; }
    /// The duty cycle that ATDC reports, in tenths of a percent.
    void setDutyCycle(std::uint32_t tenths) { m_dutyCycle = tenths; }

    /// Sets a setting as if it had been written and saved. The value is given as a
    /// command would carry it ("C", "3332"). False when the register or value is
    /// not taken.
    bool preset(std::string_view name, std::string_view value);
    /// The saved settings as text lines "NAME=VALUE", for a state file. The AES key
    /// is never part of it: only "KY=set" when one was saved.
    [[nodiscard]] std::string savedState() const;
    /// Takes settings written by savedState() as the saved and current settings.
    /// On a bad line returns false with the reason in `error`; lines before it have
    /// been taken.
    bool loadState(std::string_view text, std::string& error);

    [[nodiscard]] const Identity& identity() const { return m_config.identity; }
    [[nodiscard]] bool inCommandMode() const { return m_commandMode; }
    /// What a read of the register answers now; nothing for a register the family
    /// lacks, an action or the key.
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;
    /// The saved value of a setting, as a read would show it.
    [[nodiscard]] std::optional<std::string> savedValue(std::string_view name) const;
    [[nodiscard]] bool keySet() const { return m_keySet; }
    /// Whether the key in force is this one (32 hex digits, either case). A key
    /// taken from a state file is set but unknown and matches nothing.
    [[nodiscard]] bool keyMatches(std::string_view hexDigits) const;
    /// The modem's serial interface in force (it follows ATBD and ATNB only when
    /// command mode is left).
    [[nodiscard]] const Frame& lineFrame() const { return m_lineFrame; }
    [[nodiscard]] const std::vector<Exchange>& exchanges() const { return m_exchanges; }
    /// Bytes heard in data mode (what would go out over the radio).
    [[nodiscard]] const std::string& radioData() const { return m_radioData; }
    /// How many times ATWR has saved the settings.
    [[nodiscard]] unsigned saveCount() const { return m_saveCount; }

    /// The medium the radio sends over (none: data-mode bytes are only kept, see
    /// radioData()). Data-mode bytes gather into a packet that closes after
    /// kPacketGapCharacters character times of silence from the host, or at
    /// kMaxPacketBytes; "+++" that becomes the escape into command mode is not sent.
    /// A packet leaves when the radio is free and takes airTime() of the family.
    void setAir(AirLink* air) { m_air = air; }
    /// A packet reaches the antenna at `at` (on the model's clock, in nanoseconds).
    /// When it comes, the modem hands its bytes to the host if it is in data mode and
    /// tuned as the sender was (AirStation::hears); otherwise it is not heard.
    void airArrive(Nanos at, AirPacket packet);
    /// What the radio is tuned to now.
    [[nodiscard]] AirStation airStation() const;
    /// Packets sent over the air, and heard from it and handed to the host.
    [[nodiscard]] std::uint64_t airSent() const { return m_airSent; }
    [[nodiscard]] std::uint64_t airHeard() const { return m_airHeard; }

private:
    struct Answer {
        std::string bytes;
        bool switchLineAfter = false;
    };
    enum class Due {
        None,
        Answer,
        GuardOver,
        Timeout,
        LineSwitch,
        Noise,
        AirClose,
        AirSent,
        AirIn
    };

    [[nodiscard]] const RegisterDef* find(std::string_view name) const;
    [[nodiscard]] Frame hostFrame() const;
    [[nodiscard]] Frame registerFrame() const;
    /// The host's port is open at a real baud rate (0 is a hang-up).
    [[nodiscard]] bool hostListening() const;
    [[nodiscard]] bool hung() const;
    [[nodiscard]] std::pair<Due, Nanos> nextDue() const;
    [[nodiscard]] std::optional<std::string> readOf(const RegisterDef& reg) const;

    void run(Nanos upTo);
    /// Hands the host what its receiver has taken off the line by `upTo`.
    void deliver(Nanos upTo);
    void handleDue(Due due, Nanos at);
    void heard(Nanos at, std::uint8_t byte);
    void commandLine(Nanos at);
    std::string execute(const std::string& line, bool& leave, bool& save);
    void answer(Nanos at, std::string command, std::string reply, Nanos work, bool switchLine,
                const std::string& echo = {});
    void send(Nanos at, const Answer& answer);
    void leaveCommandMode();
    std::uint8_t noiseByte();
    void queueForAir(Nanos at, std::uint8_t byte);
    void closePacket(Nanos at);
    void handleAir(Due due, Nanos at);

    ModemConfig m_config;
    Faults m_faults;
    std::vector<RegisterDef> m_registers;
    std::map<std::string, std::uint32_t, std::less<>> m_values;
    std::map<std::string, std::uint32_t, std::less<>> m_saved;
    std::string m_key;
    bool m_keySet = false;
    std::string m_savedKey;
    bool m_savedKeySet = false;
    int m_temperature = 25;
    std::uint32_t m_dutyCycle = 0;

    Nanos m_now = 0;
    Frame m_lineFrame;
    bool m_hostOpen = false;
    HostLine m_host;
    bool m_dropped = false;
    SerialLine m_toModem;
    SerialLine m_toHost;
    std::multimap<Micros, std::uint8_t> m_outbox;

    bool m_commandMode = false;
    std::string m_line;
    bool m_lineOverflow = false;
    Nanos m_lastHeard = 0;
    int m_plusCount = 0;
    std::optional<Nanos> m_guardOverAt;
    std::optional<Nanos> m_timeoutAt;
    std::multimap<Nanos, Answer> m_answers;
    std::optional<Nanos> m_lineSwitchAt;
    unsigned m_answerCount = 0;

    Nanos m_noiseInterval = 0;
    std::optional<Nanos> m_noiseAt;
    XorShift32 m_noise;
    bool m_noiseToModem = false;

    AirLink* m_air = nullptr;
    std::string m_airPending;
    std::optional<Nanos> m_airCloseAt;
    Nanos m_airBusyUntil = 0;
    std::multimap<Nanos, AirPacket> m_airSending;
    std::multimap<Nanos, AirPacket> m_airIn;
    std::uint64_t m_airSent = 0;
    std::uint64_t m_airHeard = 0;

    std::vector<Exchange> m_exchanges;
    std::string m_radioData;
    unsigned m_saveCount = 0;
};

}  // namespace vextan::emulator
