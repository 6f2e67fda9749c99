#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/event_pump.h"
#include "link/serial_port.h"

// Virtual time for tests: a simulated serial port with a peer on its far side, and
// an event pump that advances a virtual clock to the next event (a 100 ms tick, a
// byte from the peer, a scheduled operator action) and delivers just that one.

namespace vextan::sim {

using Micros = std::uint64_t;
constexpr Micros kMs = 1000;

/// The far side of the simulated line (the modem emulator, a scripted peer).
class Peer {
public:
    virtual ~Peer() = default;
    /// The host opened the port with these settings (the line the peer now hears).
    virtual void hostOpened(Micros now, const LineSettings& settings) { (void)now, (void)settings; }
    virtual void hostClosed(Micros now) { (void)now; }
    /// The host sent these bytes at `now`.
    virtual void hostWrote(Micros now, const std::uint8_t* data, std::size_t count) = 0;
    /// When the peer next has something to do (a reply byte due), if ever.
    [[nodiscard]] virtual std::optional<Micros> nextEvent() const = 0;
    /// Moves the peer to `now`; bytes it sends to the host by then go into `out`.
    virtual void advanceTo(Micros now, std::vector<std::uint8_t>& out) = 0;
};

/// A byte the host wrote, with its time.
struct Sent {
    Micros at;
    std::uint8_t byte;
};

class Port : public SerialPort {
public:
    explicit Port(const Micros& clock) : m_clock(clock) {}

    void setPeer(Peer* peer) { m_peer = peer; }

    void open(const LineSettings& settings) override;
    void close() override;
    [[nodiscard]] bool isOpen() const override { return m_open; }
    void setRts(bool on) override {
        m_rts = on;
        m_lineLog.push_back(on ? "RTS+" : "RTS-");
    }
    void setDtr(bool on) override {
        m_dtr = on;
        m_lineLog.push_back(on ? "DTR+" : "DTR-");
    }
    void clear(bool input, bool output) override;
    std::size_t write(const std::uint8_t* data, std::size_t count) override;
    std::size_t read(std::uint8_t* buffer, std::size_t max) override;

    /// Bytes from the peer arrive: queued and announced to the listener.
    void deliver(const std::vector<std::uint8_t>& bytes);
    /// The device disappears while open.
    void lose(const std::string& reason);
    /// The next open fails with this message (once).
    void failNextOpen(std::string message) { m_failOpen = std::move(message); }

    [[nodiscard]] const std::vector<Sent>& sent() const { return m_sent; }
    /// Everything the host sent, as text.
    [[nodiscard]] std::string sentText() const;
    void clearSent() { m_sent.clear(); }
    [[nodiscard]] const std::vector<LineSettings>& opens() const { return m_opens; }
    [[nodiscard]] const std::vector<std::string>& lineLog() const { return m_lineLog; }
    [[nodiscard]] bool rts() const { return m_rts; }
    [[nodiscard]] bool dtr() const { return m_dtr; }
    [[nodiscard]] int closeCount() const { return m_closes; }

private:
    const Micros& m_clock;
    Peer* m_peer = nullptr;
    bool m_open = false;
    bool m_rts = false;
    bool m_dtr = false;
    int m_closes = 0;
    std::optional<std::string> m_failOpen;
    std::deque<std::uint8_t> m_rx;
    std::vector<Sent> m_sent;
    std::vector<LineSettings> m_opens;
    std::vector<std::string> m_lineLog;
};

/// The event pump on virtual time. Ticks come every 100 ms from `tickPhase` on. It
/// drives one port, or more on the same clock (TwinPump); a byte due from the peer of
/// an earlier port goes first when two are due at once.
class Pump : public EventPump {
public:
    explicit Pump(Micros tickPhase = 50 * kMs);
    Pump(const Pump&) = delete;
    Pump& operator=(const Pump&) = delete;

    Micros now = 0;
    Port port{now};

    void setPeer(Peer* peer) { setPeerOf(0, peer); }
    void setTickHandler(std::function<void()> onTick) { m_onTick = std::move(onTick); }
    /// Runs `action` (an operator's click) when the clock reaches `at`.
    void schedule(Micros at, std::function<void()> action);

    void pumpOnce() override;
    [[nodiscard]] std::size_t pumps() const { return m_pumps; }
    [[nodiscard]] std::size_t ticks() const { return m_ticks; }

protected:
    /// Drives a further port of the derived pump on this clock.
    void addPort(Port& another);
    /// Sets the peer of the port added `index`th (`port` is 0).
    void setPeerOf(std::size_t index, Peer* peer);

private:
    struct Line {
        Port* port;
        Peer* peer = nullptr;
    };

    Micros m_nextTick;
    std::vector<Line> m_lines;
    std::function<void()> m_onTick;
    std::multimap<Micros, std::function<void()>> m_actions;
    std::size_t m_pumps = 0;
    std::size_t m_ticks = 0;
};

/// Two simulated ports on one virtual clock: two modems on one air, each behind its
/// own port, driven by one pump, as a program that holds two ports at once sees them.
class TwinPump : public Pump {
public:
    explicit TwinPump(Micros tickPhase = 50 * kMs);

    Port& a = port;
    Port b{now};

    void setPeers(Peer* peerA, Peer* peerB) {
        setPeerOf(0, peerA);
        setPeerOf(1, peerB);
    }
};

/// A peer that answers each complete command line (up to CR, or "+++") from a
/// table, after a delay; anything not in the table gets no answer.
class ScriptedPeer : public Peer {
public:
    /// Reply bytes (with their CR) for a command as the host sent it ("ATHV\r", "+++").
    std::map<std::string, std::string> replies;
    Micros delay = 20 * kMs;
    /// Every command the peer heard, in order.
    std::vector<std::string> heard;

    void hostWrote(Micros now, const std::uint8_t* data, std::size_t count) override;
    [[nodiscard]] std::optional<Micros> nextEvent() const override;
    void advanceTo(Micros now, std::vector<std::uint8_t>& out) override;
    /// Sends bytes to the host at `at` regardless of any command.
    void sendAt(Micros at, std::string bytes);

private:
    std::string m_pending;
    std::multimap<Micros, std::string> m_out;
};

}  // namespace vextan::sim
