/*
 * Emulates a modem between a host's serial line and the air, driven purely by the times its
 * callers pass in. Calls that carry a host time first run the model up to that moment under the
 * old state and only then change anything. The run takes timers and incoming characters in order
 * of time: a character becomes radio data or part of a command line, and a command's reply waits
 * its turn before it crosses the serial line into the outbox. Packets pass through two further
 * queues, one for those being sent and one for arrivals. Time is in nanoseconds inside and
 * microseconds at the interface.
 */
#include "emulator/modem.h"

#include <algorithm>
#include <cctype>

#include "link/numbers.h"
#include "link/text.h"

namespace vextan::emulator {
namespace {

/// Longest command line the modem keeps; a longer one is answered "ERROR".
constexpr std::size_t kMaxLine = 100;
/// Time the modem takes to carry out a command before it answers.
constexpr Nanos kWork = 2'000'000;
/// Writing the settings to EEPROM takes longer.
constexpr Nanos kSaveWork = 20'000'000;
constexpr std::size_t kKeyDigits = 32;

Nanos nanos(Micros us) { return us * 1000; }
// Rounds up, so that nothing is reported before it has happened: 1001 ns becomes 2 us, and a run
// to 2 us covers the event.
Micros microsUp(Nanos ns) { return (ns + 999) / 1000; }

using text::upper;

std::string withoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') {
            out.push_back(c);
        }
    }
    return out;
}

bool allHex(std::string_view text) { return numbers::allDigits(text, numbers::Base::Hex); }

/// A register value as commands carry it: 1 to 8 hex digits, either case.
std::optional<std::uint32_t> parseHex(std::string_view text) {
    // Eight hex digits fill at most 32 bits, so the cast below cannot lose any.
    if (text.size() > 8) return std::nullopt;
    const auto value = numbers::parse(text, numbers::Base::Hex);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::string hex(std::uint32_t value) { return numbers::format(value, numbers::Base::Hex); }

/// The command as the exchange log keeps it: the value of an AES key write hidden,
/// however the command is spelt (the model skips blanks, "AT KY" is a key write).
std::string masked(const std::string& line) {
    std::string out = line;
    std::size_t matched = 0;
    // `matched` counts the letters of "ATKY" found so far, blanks aside. Once all four are found,
    // everything after them is starred, blanks included: "at ky 00" becomes "at ky***". The first
    // letter that differs returns the line unchanged.
    for (char& c : out) {
        if (matched == 4) {
            c = '*';
        } else if (c != ' ') {
            if (upper(c) != "ATKY"[matched]) return line;
            ++matched;
        }
    }
    return out;
}

}  // namespace

// The register table is chosen from m_config, so the class must declare m_config before
// m_registers. Each setting gets an entry in m_values here, and m_saved starts as a copy; later
// lookups with at() rely on those entries.
Modem::Modem(ModemConfig config)
    : m_config(std::move(config)),
      m_registers(m_config.registers.empty()
                      ? registersOf(m_config.identity.family, m_config.identity.series)
                      : m_config.registers) {
    for (const auto& reg : m_registers) {
        if (reg.kind == Kind::Setting) {
            m_values[reg.name] = reg.factory;
        }
    }
    m_saved = m_values;
    m_lineFrame = registerFrame();
}

const RegisterDef* Modem::find(std::string_view name) const {
    const std::string wanted = upper(name);
    const auto it = std::find_if(m_registers.begin(), m_registers.end(),
                                 [&](const RegisterDef& r) { return r.name == wanted; });
    return it == m_registers.end() ? nullptr : &*it;
}

// A host whose parity is unknown borrows the modem's current one, so this frame can change along
// with m_lineFrame.
Frame Modem::hostFrame() const { return {m_host.baud, m_host.parity.value_or(m_lineFrame.parity)}; }

// The frame that the working registers ask for, with Frame's defaults where BD or NB is absent. It
// is kept apart from m_lineFrame, the frame in use, because a command that writes BD or NB must
// not disturb the line before command mode ends.
Frame Modem::registerFrame() const {
    Frame frame;
    if (const auto bd = m_values.find("BD"); bd != m_values.end()) {
        frame.baud = baudOfIndex(bd->second);
    }
    if (const auto nb = m_values.find("NB"); nb != m_values.end()) {
        frame.parity = static_cast<Parity>(nb->second);
    }
    return frame;
}

bool Modem::hostListening() const { return m_hostOpen && m_host.baud != 0; }

// Counts answers since the last power cycle: with silentAfter at 3 the modem gives three answers
// and then ignores bytes and packets. With 0 it is silent from the start.
bool Modem::hung() const { return m_faults.silentAfter && m_answerCount >= *m_faults.silentAfter; }

void Modem::hostOpened(Micros now, const HostLine& line) {
    run(nanos(now));
    m_hostOpen = true;
    m_host = line;
    m_toHost.restartReceiver(m_now);
}

void Modem::hostLine(Micros now, const HostLine& line) {
    run(nanos(now));
    m_host = line;
}

void Modem::hostClosed(Micros now) {
    // Bytes due before the close are worked out first, then whatever the host has not collected is
    // discarded.
    run(nanos(now));
    m_hostOpen = false;
    m_outbox.clear();
}

void Modem::receive(Micros now, const std::uint8_t* data, std::size_t count) {
    run(nanos(now));
    if (!hostListening() || m_dropped) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        m_toModem.transmit(m_now, data[i], hostFrame());
    }
}

void Modem::receive(Micros now, std::string_view text) {
    receive(now, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The comparison is strict, so on equal times the event considered first wins and the order below
// is a priority. A line switch due together with an answer therefore comes first, and that answer
// goes out in the new frame.
std::pair<Modem::Due, Nanos> Modem::nextDue() const {
    std::pair<Due, Nanos> best{Due::None, 0};
    const auto consider = [&best](Due due, const std::optional<Nanos>& at) {
        if (at && (best.first == Due::None || *at < best.second)) {
            best = {due, *at};
        }
    };
    consider(Due::LineSwitch, m_lineSwitchAt);
    consider(Due::GuardOver, m_guardOverAt);
    consider(Due::Timeout, m_timeoutAt);
    if (!m_answers.empty()) {
        consider(Due::Answer, m_answers.begin()->first);
    }
    consider(Due::Noise, m_noiseAt);
    consider(Due::AirClose, m_airCloseAt);
    if (!m_airSending.empty()) {
        consider(Due::AirSent, m_airSending.begin()->first);
    }
    if (!m_airIn.empty()) {
        consider(Due::AirIn, m_airIn.begin()->first);
    }
    return best;
}

// Tells the driver when to call again. It must look at every source that run() acts on, plus the
// outbox, or the driver would sleep past an event.
std::optional<Micros> Modem::nextEvent() const {
    std::optional<Nanos> next;
    const auto consider = [&next](const std::optional<Nanos>& at) {
        if (at && (!next || *at < *next)) {
            next = at;
        }
    };
    if (const auto [due, at] = nextDue(); due != Due::None) {
        consider(at);
    }
    consider(m_toModem.nextCharacterAt(m_lineFrame));
    if (hostListening()) {
        consider(m_toHost.nextCharacterAt(hostFrame()));
    }
    std::optional<Micros> result;
    if (next) {
        result = microsUp(*next);
    }
    if (!m_outbox.empty() && (!result || m_outbox.begin()->first < *result)) {
        result = m_outbox.begin()->first;
    }
    if (result) {
        // The model may already be past an uncollected outbox byte, for instance after receive()
        // has run it forward; such a byte is due now, not in the past.
        result = std::max(*result, m_now / 1000);
    }
    return result;
}

void Modem::advanceTo(Micros now, std::vector<std::uint8_t>& out) {
    run(nanos(now));
    while (!m_outbox.empty() && m_outbox.begin()->first <= now) {
        out.push_back(m_outbox.begin()->second);
        m_outbox.erase(m_outbox.begin());
    }
}

void Modem::run(Nanos upTo) {
    // Model time never goes back: a call with an earlier time is treated as one for the present.
    upTo = std::max(upTo, m_now);
    for (;;) {
        // Both candidates are looked up afresh on each pass, since handling one event can add,
        // move or cancel others, or change the frame in which the next character is read.
        const auto [due, dueAt] = nextDue();
        const auto charAt = m_toModem.nextCharacterAt(m_lineFrame);
        const bool haveDue = due != Due::None && dueAt <= upTo;
        const bool haveChar = charAt && *charAt <= upTo;
        if (!haveDue && !haveChar) {
            break;
        }
        // A timer that runs out at the moment a byte arrives has run out first: a
        // byte exactly one guard time after "+++" does not spoil it.
        if (haveDue && (!haveChar || dueAt <= *charAt)) {
            m_now = std::max(m_now, dueAt);
            // What the host's receiver took before a timer switches the modem's frame
            // was sampled in the frame in force until then, however late the driver
            // looks: a host that cannot show its parity follows the modem's.
            deliver(dueAt);
            handleDue(due, dueAt);
            continue;
        }
        m_now = std::max(m_now, *charAt);
        const auto c = m_toModem.receive(*charAt, m_lineFrame);
        // A character with a framing or parity error is dropped without trace, so a host at the
        // wrong baud rate gets no reply to it, not even "ERROR".
        if (c && !c->framingError && !c->parityError && !m_dropped) {
            heard(c->at, c->byte);
        }
    }
    deliver(upTo);
    m_now = upTo;
}

void Modem::deliver(Nanos upTo) {
    if (hostListening()) {
        while (const auto c = m_toHost.receive(upTo, hostFrame())) {
            // While the line is dropped, characters are still taken from the receiver but thrown
            // away, so they do not turn up once the line is back.
            if (!m_dropped) {
                m_outbox.emplace(microsUp(c->at), c->byte);
            }
        }
    } else {
        m_toHost.restartReceiver(upTo);
    }
}

// Each case must clear or move its own time, or erase its queue entry. Otherwise nextDue() would
// return the same event again and run() would not end.
void Modem::handleDue(Due due, Nanos at) {
    switch (due) {
        case Due::Answer: {
            const auto it = m_answers.begin();
            const Answer a = it->second;
            m_answers.erase(it);
            send(at, a);
            break;
        }
        case Due::GuardOver: {
            m_guardOverAt.reset();
            m_plusCount = 0;
            // In command mode the pluses are also collected in m_line, so the escape counts only
            // if the line holds nothing else. After "AT", a pause and "+++", the line is "AT+++"
            // and stays there unanswered.
            if (m_commandMode) {
                if (m_line != "+++") {
                    return;
                }
                m_line.clear();
            }
            // The fault prefixes are matched against "+++", so "+" or "++" refuses the escape too.
            // A refusal leaves the mode as it was, and in data mode the pluses stay data.
            const bool refused = std::any_of(
                m_faults.errorOn.begin(), m_faults.errorOn.end(), [](const std::string& p) {
                    return !p.empty() && std::string_view("+++").starts_with(p);
                });
            if (refused) {
                answer(at, "+++", "ERROR", kWork, false);
                return;
            }
            if (!m_commandMode && m_radioData.ends_with("+++")) {
                m_radioData.resize(m_radioData.size() - 3);  // the escape was no data
            }
            // If only the pluses were pending, the buffer is now empty and closePacket() merely
            // cancels the close timer. Data that stood before them is sent now.
            if (!m_commandMode && m_airPending.ends_with("+++")) {
                m_airPending.resize(m_airPending.size() - 3);
                closePacket(at);
            }
            m_commandMode = true;
            m_timeoutAt = at + nanos(m_config.commandTimeout);
            answer(at, "+++", "OK", kWork, false);
            break;
        }
        // No reply announces the timeout, so there is nothing to wait for and the frame changes at
        // once. When a command ends the mode, the change waits for LineSwitch, after its reply.
        case Due::Timeout:
            leaveCommandMode();
            m_lineFrame = registerFrame();
            break;
        case Due::LineSwitch:
            m_lineSwitchAt.reset();
            m_lineFrame = registerFrame();
            break;
        case Due::Noise: {
            // The byte is drawn even if nobody receives it, so the noise sequence does not depend
            // on whether the host listens. The same byte goes both ways, and straight to the
            // outbox instead of over the modelled line.
            const std::uint8_t byte = noiseByte();
            if (hostListening() && !m_dropped) {
                m_outbox.emplace(microsUp(at), byte);
            }
            if (m_noiseToModem && !m_dropped) {
                heard(at, byte);
            }
            m_noiseAt = at + m_noiseInterval;
            break;
        }
        case Due::AirClose:
        case Due::AirSent:
        case Due::AirIn:
            handleAir(due, at);
            break;
        case Due::None:
            break;
    }
}

void Modem::queueForAir(Nanos at, std::uint8_t byte) {
    m_airPending.push_back(static_cast<char>(byte));
    if (m_airPending.size() >= kMaxPacketBytes) {
        closePacket(at);
        return;
    }
    // Every byte pushes the close time back. The factor 2 makes the count one of half bits: a
    // 10-bit character gives 2 * 10 * 3 = 60, which is 30 bit times or 3.125 ms at 9600 baud.
    m_airCloseAt = m_lineFrame.at(at, 2ULL * m_lineFrame.bits() * kPacketGapCharacters);
}

void Modem::closePacket(Nanos at) {
    m_airCloseAt.reset();
    if (m_airPending.empty()) {
        return;
    }
    // The radio sends one packet at a time. On 868 MHz, 24 bytes take 8 ms: a packet closed at 10
    // ms while the radio is busy until 15 ms starts at 15 and ends at 23.
    const Nanos start = std::max(at, m_airBusyUntil);
    m_airBusyUntil = start + airTime(m_config.identity.family, m_airPending.size());
    // The tuning is recorded as the packet closes, so a later change of network, channel or key
    // does not affect packets already queued.
    m_airSending.emplace(m_airBusyUntil, AirPacket{airStation(), std::move(m_airPending)});
    m_airPending.clear();
}

void Modem::handleAir(Due due, Nanos at) {
    switch (due) {
        case Due::AirClose: {
            // A run of '+' after a guard time of silence may yet be the escape into
            // command mode, which is no data: it waits until the guard time tells.
            const Nanos guardOver = m_lastHeard + nanos(m_config.guardTime);
            if (m_plusCount > 0 && at <= guardOver) {
                // GuardOver falls on guardOver itself, so one nanosecond later it has already
                // removed a complete escape. After only one or two pluses no such timer runs, and
                // the extra nanosecond makes the test above fail next time, so that they go out as
                // data.
                m_airCloseAt = guardOver + 1;
                return;
            }
            closePacket(at);
            break;
        }
        case Due::AirSent: {
            const auto it = m_airSending.begin();
            const AirPacket packet = std::move(it->second);
            m_airSending.erase(it);
            ++m_airSent;
            // Without an air the packet still takes its time and is counted as sent, but reaches
            // no one.
            if (m_air != nullptr) {
                m_air->transmit(at, packet, *this);
            }
            break;
        }
        case Due::AirIn: {
            const auto it = m_airIn.begin();
            const AirPacket packet = std::move(it->second);
            m_airIn.erase(it);
            // Judged by the receiver's state and tuning at the moment of arrival. A packet that
            // comes during command mode is lost, not kept for later.
            if (m_commandMode || hung() || m_dropped || !airStation().hears(packet.from)) {
                return;
            }
            ++m_airHeard;
            for (const char c : packet.bytes) {
                m_toHost.transmit(at, static_cast<std::uint8_t>(c), m_lineFrame);
            }
            break;
        }
        default:
            break;
    }
}

void Modem::airArrive(Nanos at, AirPacket packet) {
    // A receiver that has already run past the arrival time gets the packet at its present
    // instead.
    m_airIn.emplace(std::max(at, m_now), std::move(packet));
}

// Built from the working values, so an unsaved change tunes the radio too. CH takes precedence
// over HP, and with neither register the channel stays empty. A key marked as set whose digits are
// unknown leaves the fingerprint at 0.
AirStation Modem::airStation() const {
    AirStation station;
    station.family = m_config.identity.family;
    const auto valueOf = [this](const char* name) -> std::optional<std::uint32_t> {
        const auto it = m_values.find(name);
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    };
    station.networkId = valueOf("ID").value_or(0);
    station.channel = valueOf("CH");
    if (!station.channel) {
        station.channel = valueOf("HP");
    }
    station.aes = valueOf("EE").value_or(0) != 0;
    if (m_keySet && !m_key.empty()) {
        station.keyFingerprint = keyFingerprint(m_key);
    }
    return station;
}

void Modem::heard(Nanos at, std::uint8_t byte) {
    if (hung()) {
        return;
    }
    const Nanos guard = nanos(m_config.guardTime);
    // Must be measured before m_lastHeard is overwritten, since this pause decides whether a '+'
    // may begin an escape.
    const Nanos silence = at - m_lastHeard;
    m_lastHeard = at;
    // Any byte during the closing guard time spoils the escape. A fourth quick '+' lands here,
    // resets the count to 0 and cannot start a new one, so "++++" is plain data.
    if (m_guardOverAt) {
        m_guardOverAt.reset();
        m_plusCount = 0;
    }
    if (byte == '+') {
        // A '+' after a full guard time starts the count again at 1, even if one or two pluses
        // came before the pause.
        if (silence >= guard) {
            m_plusCount = 1;
        } else if (m_plusCount >= 1 && m_plusCount <= 2) {
            ++m_plusCount;
        } else {
            m_plusCount = 0;
        }
        if (m_plusCount == 3) {
            m_guardOverAt = at + guard;
        }
    } else {
        m_plusCount = 0;
    }
    if (!m_commandMode) {
        m_radioData.push_back(static_cast<char>(byte));
        if (m_air != nullptr) {
            queueForAir(at, byte);
        }
        return;
    }
    if (byte == '\r') {
        commandLine(at);
        return;
    }
    // The first 100 characters are kept; the next one only sets the flag, which makes
    // commandLine() answer "ERROR" without executing the shortened line.
    if (m_line.size() < kMaxLine) {
        m_line.push_back(static_cast<char>(byte));
    } else {
        m_lineOverflow = true;
    }
}

void Modem::commandLine(Nanos at) {
    const std::string line = std::move(m_line);
    m_line.clear();
    const bool overflow = m_lineOverflow;
    m_lineOverflow = false;
    if (line.empty() && !overflow) {
        return;
    }
    // Restarted by every line that is not empty, even one that gets an error or no answer. A bare
    // carriage return does not extend command mode.
    m_timeoutAt = at + nanos(m_config.commandTimeout);
    const auto matches = [&line](const std::vector<std::string>& prefixes) {
        return std::any_of(prefixes.begin(), prefixes.end(), [&line](const std::string& p) {
            return !p.empty() && upper(line).starts_with(upper(p));
        });
    };
    // Tested before execute(), so a silenced command is not only unanswered but has no effect.
    if (matches(m_faults.silentOn)) return;
    bool leave = false;
    bool save = false;
    const std::string reply = overflow ? "ERROR" : execute(line, leave, save);
    // The mode ends now, so bytes that follow are data at once, while the reply still goes out in
    // the old frame because `leave` is passed on as the request to switch the line after it.
    if (leave) {
        leaveCommandMode();
    }
    const std::string echo = matches(m_faults.echoOn) ? line + "\r" : std::string();
    answer(at, masked(line), reply, save ? kSaveWork : kWork, leave, echo);
}

std::string Modem::execute(const std::string& line, bool& leave, bool& save) {
    static const std::string kOk = "OK";
    static const std::string kError = "ERROR";
    const std::string text = upper(line);
    // The faults come before any parsing and see the line with its blanks: the prefix "ATID" does
    // not match "AT ID". An errorOn match wins over replyOn, which needs the whole line to match
    // and returns its text without carrying out the command.
    for (const auto& prefix : m_faults.errorOn) {
        if (!prefix.empty() && text.starts_with(upper(prefix))) {
            return kError;
        }
    }
    for (const auto& [command, reply] : m_faults.replyOn) {
        if (text == upper(command)) return reply;
    }
    // Blanks are skipped anywhere in a command: "AT KY 0011..." is "ATKY0011...".
    const std::string compact = withoutBlanks(text);
    if (!compact.starts_with("AT")) {
        return kError;
    }
    if (compact.size() == 2) {
        return kOk;
    }
    // Two letters of name follow "AT" and the rest is the parameter: "ATID12" gives ID and "12".
    // Three characters, as in "ATI", name no register and end in "ERROR".
    const RegisterDef* reg = compact.size() >= 4 ? find(compact.substr(2, 2)) : nullptr;
    if (reg == nullptr) {
        return kError;
    }
    const std::string param = compact.substr(4);
    switch (reg->kind) {
        case Kind::Action:
            if (!param.empty()) {
                return kError;
            }
            if (reg->name == "CN") {
                leave = true;
            } else {
                // Every action but CN lands here and saves, so a new action in the register table
                // needs its own branch. Without a save, changes last only until the next power
                // cycle.
                m_saved = m_values;
                m_savedKey = m_key;
                m_savedKeySet = m_keySet;
                ++m_saveCount;
                save = true;
            }
            return kOk;
        case Kind::Identity:
        case Kind::Status:
            return param.empty() ? readOf(*reg).value_or(kError) : kError;
        case Kind::Key:
            // The key cannot be read back: a read is acknowledged and tells nothing.
            if (param.empty()) {
                return kOk;
            }
            if (param.size() != kKeyDigits || !allHex(param)) {
                return kError;
            }
            m_key = upper(param);
            m_keySet = true;
            return kOk;
        case Kind::Setting: {
            if (param.empty()) {
                return readOf(*reg).value_or(kError);
            }
            const auto value = parseHex(param);
            if (!value || !reg->accepts(*value)) {
                return kError;
            }
            m_values[reg->name] = *value;
            return kOk;
        }
    }
    return kError;
}

void Modem::answer(Nanos at, std::string command, std::string reply, Nanos work, bool switchLine,
                   const std::string& echo) {
    ++m_answerCount;
    // Built before the log entry below, which moves `reply` away.
    Answer a{echo + m_faults.replyPrefix + reply + "\r" + m_faults.replySuffix, switchLine};
    m_exchanges.push_back({microsUp(at), std::move(command), std::move(reply)});
    Nanos due = at + work + nanos(m_faults.replyDelay);
    // The modem carries out one command after another: a quick one that came during
    // a slow one (ATWR) is answered after it, never before.
    if (!m_answers.empty()) {
        // A save at 0 ms is due at 20 ms; a read at 5 ms would be due at 7 ms but is moved to 20.
        // Answers can thus share a time, and m_answers has to keep those in the order they were
        // added.
        due = std::max(due, m_answers.rbegin()->first);
    }
    m_answers.emplace(due, std::move(a));
}

void Modem::send(Nanos at, const Answer& a) {
    Nanos from = at;
    for (std::size_t i = 0; i < a.bytes.size(); ++i) {
        // With chunkSize 8, a reply of 20 bytes pauses before bytes 8 and 16. Each pause starts
        // when the previous chunk has left the transmitter.
        if (m_faults.chunkSize != 0 && i != 0 && i % m_faults.chunkSize == 0) {
            from = std::max(at, m_toHost.idleFrom()) + nanos(m_faults.chunkGap);
        }
        if (!m_dropped) {
            m_toHost.transmit(from, static_cast<std::uint8_t>(a.bytes[i]), m_lineFrame);
        }
    }
    // The switch waits until the last byte is out, so the host can still read the reply in the
    // frame it used for the command. It is scheduled even if a dropped line swallowed the bytes.
    if (a.switchLineAfter) {
        m_lineSwitchAt = std::max(at, m_toHost.idleFrom());
    }
}

// Discards a half-typed command but leaves m_lineFrame alone: each caller decides when the line
// changes.
void Modem::leaveCommandMode() {
    m_commandMode = false;
    m_timeoutAt.reset();
    m_line.clear();
    m_lineOverflow = false;
}

std::uint8_t Modem::noiseByte() { return static_cast<std::uint8_t>(m_noise.next() >> 24); }

// Returns to the saved settings and key and forgets pending commands, answers and packets. The
// values must be restored before registerFrame() reads them. Noise, faults and a dropped line stay
// as they are.
void Modem::powerCycle(Micros now) {
    run(nanos(now));
    m_values = m_saved;
    m_key = m_savedKey;
    m_keySet = m_savedKeySet;
    leaveCommandMode();
    m_plusCount = 0;
    m_guardOverAt.reset();
    m_answers.clear();
    m_lineSwitchAt.reset();
    m_lineFrame = registerFrame();
    m_toHost.cutTransmitter(m_now);
    m_toModem.restartReceiver(m_now);
    // Silence is counted from power-up, so an escape needs a full guard time after it.
    m_lastHeard = m_now;
    m_answerCount = 0;
    m_airPending.clear();
    m_airCloseAt.reset();
    m_airSending.clear();
    m_airIn.clear();
}

// Bytes are lost in both directions while the line is dropped, but timers go on and commands
// already received are still answered into the void.
void Modem::setLineDropped(Micros now, bool dropped) {
    run(nanos(now));
    m_dropped = dropped;
}

void Modem::setNoise(Micros now, Micros interval, std::uint32_t seed, bool toModem) {
    run(nanos(now));
    m_noiseInterval = nanos(interval);
    m_noiseAt.reset();
    // Zero turns noise off. A timer with that interval would fall due again at the same instant,
    // and run() would never finish.
    if (interval != 0) {
        m_noiseAt = m_now + m_noiseInterval;
    }
    m_noise = XorShift32(seed);
    m_noiseToModem = toModem;
}

std::optional<std::string> Modem::readOf(const RegisterDef& reg) const {
    const Identity& id = m_config.identity;
    switch (reg.kind) {
        case Kind::Setting:
            return hex(m_values.at(reg.name));
        case Kind::Identity:
            if (reg.name == "VR") {
                return id.firmwareVersion;
            }
            if (reg.name == "HV") {
                return id.hardwareVersion;
            }
            // SH is the only name tested here, so any other identity register reads as the low
            // serial part; likewise any status but TP reads as the duty cycle.
            return reg.name == "SH" ? id.serialHigh : id.serialLow;
        case Kind::Status:
            if (reg.name == "TP") {
                const int t = std::clamp(m_temperature, -0xFFFF, 0xFFFF);
                // A negative temperature is counted down from 0xFFFF: -5 gives 0xFFFA. The clamp
                // keeps the sum from going below zero.
                return hex(static_cast<std::uint32_t>(t >= 0 ? t : 0xFFFF + t));
            }
            return hex(m_dutyCycle);
        case Kind::Key:
        case Kind::Action:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> Modem::value(std::string_view name) const {
    const RegisterDef* reg = find(name);
    return reg == nullptr ? std::nullopt : readOf(*reg);
}

std::optional<std::string> Modem::savedValue(std::string_view name) const {
    const RegisterDef* reg = find(name);
    if (reg == nullptr || reg->kind != Kind::Setting) {
        return std::nullopt;
    }
    return hex(m_saved.at(reg->name));
}

bool Modem::keyMatches(std::string_view hexDigits) const {
    // After a state file with "KY=set" a key is in force but its digits are unknown; then nothing
    // matches, not even an empty string.
    return m_keySet && !m_key.empty() && upper(hexDigits) == m_key;
}

// Sets a value as if it had been written and saved earlier: working and saved copies change
// together, with no answer, delay or log entry. A value that does not fit returns false and
// changes nothing.
bool Modem::preset(std::string_view name, std::string_view value) {
    const RegisterDef* reg = find(name);
    if (reg == nullptr) {
        return false;
    }
    const std::string param = withoutBlanks(value);
    if (reg->kind == Kind::Key) {
        if (param.size() != kKeyDigits || !allHex(param)) {
            return false;
        }
        m_key = m_savedKey = upper(param);
        m_keySet = m_savedKeySet = true;
        return true;
    }
    if (reg->kind != Kind::Setting) {
        return false;
    }
    const auto v = parseHex(param);
    if (!v || !reg->accepts(*v)) {
        return false;
    }
    m_values[reg->name] = *v;
    m_saved[reg->name] = *v;
    // No reply is under way for this change, so the line follows at once.
    m_lineFrame = registerFrame();
    return true;
}

std::string Modem::savedState() const {
    std::string out = "# vextan-emulator saved settings\nfamily=";
    out += familyCode(m_config.identity.family);
    out += '\n';
    if (m_config.identity.family == Family::Band24) {
        out += "series=" + std::to_string(m_config.identity.series) + '\n';
    }
    for (const auto& reg : m_registers) {
        if (reg.kind == Kind::Setting) {
            out += reg.name + '=' + hex(m_saved.at(reg.name)) + '\n';
        }
    }
    if (m_savedKeySet) {
        // Only the fact that a key is saved is written, never its digits.
        out += "KY=set\n";
    }
    return out;
}

// Lines take effect one by one, so those before a faulty line stay applied when it returns false.
// Blank lines and comments count towards the line number in `error`.
bool Modem::loadState(std::string_view text, std::string& error) {
    std::size_t lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; then `end` is the whole length, and the limit stops
        // the removal from going past the end.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && line.front() == ' ') {
            line.remove_prefix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t eq = line.find('=');
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (eq == std::string_view::npos) {
            error = where + "no '='";
            return false;
        }
        const std::string_view key = line.substr(0, eq);
        const std::string_view val = line.substr(eq + 1);
        if (key == "family") {
            if (val != familyCode(m_config.identity.family)) {
                error = where + "saved for family " + std::string(val) + ", this modem is family " +
                        std::string(familyCode(m_config.identity.family));
                return false;
            }
        } else if (key == "series") {
            // A series line is compared only on a 2.4 GHz modem, the one family for which
            // savedState() writes it; elsewhere it is passed over.
            if (m_config.identity.family == Family::Band24 &&
                val != std::to_string(m_config.identity.series)) {
                error = where + "saved for series " + std::string(val) + ", this modem is series " +
                        std::to_string(m_config.identity.series);
                return false;
            }
        } else if (key == "KY") {
            if (val != "set" || find("KY") == nullptr) {
                error = where + "KY can only be \"set\"";
                return false;
            }
            // Has to be handled apart from preset(), which insists on 32 digits. The key counts as
            // set while its text is emptied, so with encryption on this modem hears no one until a
            // key is written.
            m_keySet = m_savedKeySet = true;
            m_key.clear();
            m_savedKey.clear();
        } else if (!preset(key, val)) {
            error = where + std::string(key) + "=" + std::string(val) +
                    " is not a setting of this modem";
            return false;
        }
    }
    return true;
}

}  // namespace vextan::emulator
