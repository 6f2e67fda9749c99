/*
 * Runs a host and its peer against each other on a virtual clock. A host write is logged by the
 * port and passed to the peer, which queues its answer for a later time. The pump moves the clock
 * to the earliest event, collects the peer's due bytes and delivers them to the port, whose
 * listener then learns that there is something to read.
 */
#include "sim.h"

#include <algorithm>

namespace vextan::sim {

void Port::open(const LineSettings& settings) {
    // The message is cleared before the throw so that the next open succeeds. A failed open is not
    // recorded in m_opens and the peer does not hear of it.
    if (m_failOpen) {
        const std::string message = *m_failOpen;
        m_failOpen.reset();
        throw PortError(message);
    }
    m_open = true;
    m_rts = false;
    m_dtr = false;
    m_rx.clear();
    m_opens.push_back(settings);
    if (m_peer) m_peer->hostOpened(m_clock, settings);
}

void Port::close() {
    if (!m_open) return;
    m_open = false;
    m_rx.clear();
    ++m_closes;
    if (m_peer) m_peer->hostClosed(m_clock);
}

void Port::clear(bool input, bool /*output*/) {
    if (!m_open) throw PortError("PurgeComm function failed (the port is not open)");
    if (input) m_rx.clear();
}

std::size_t Port::write(const std::uint8_t* data, std::size_t count) {
    if (!m_open) throw PortError("WriteFile function failed (the port is not open)");
    for (std::size_t i = 0; i < count; ++i) m_sent.push_back({m_clock, data[i]});
    if (m_peer) m_peer->hostWrote(m_clock, data, count);
    return count;
}

std::size_t Port::read(std::uint8_t* buffer, std::size_t max) {
    std::size_t n = 0;
    while (n < max && !m_rx.empty()) {
        buffer[n++] = m_rx.front();
        m_rx.pop_front();
    }
    return n;
}

void Port::deliver(const std::vector<std::uint8_t>& bytes) {
    if (!m_open || bytes.empty()) return;
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
    // The listener gets the total now waiting, not the size of this delivery: 2 unread bytes plus
    // 3 new ones are announced as 5.
    if (listener()) listener()->portReceived(m_rx.size());
}

void Port::lose(const std::string& reason) {
    if (!m_open) return;
    // Closing first means that the listener already finds the port closed when it hears of the
    // loss; the loss also adds to closeCount().
    close();
    if (listener()) listener()->portLost(reason);
}

std::string Port::sentText() const {
    std::string text;
    text.reserve(m_sent.size());
    for (const Sent& s : m_sent) text.push_back(static_cast<char>(s.byte));
    return text;
}

Pump::Pump(Micros tickPhase) : m_nextTick(tickPhase) { m_lines.push_back({&port}); }

void Pump::addPort(Port& another) { m_lines.push_back({&another}); }

void Pump::setPeerOf(std::size_t index, Peer* peer) {
    m_lines.at(index).peer = peer;
    m_lines.at(index).port->setPeer(peer);
}

void Pump::schedule(Micros at, std::function<void()> action) {
    m_actions.emplace(at, std::move(action));
}

void Pump::pumpOnce() {
    ++m_pumps;
    Micros next = m_nextTick;
    enum class Kind { Tick, Peer, Action } kind = Kind::Tick;
    const Line* due = nullptr;
    for (const Line& line : m_lines) {
        if (line.peer == nullptr) continue;
        // The strict comparison settles ties: at equal times a tick goes before a peer, an earlier
        // port before a later one, and a peer before an action. A peer must drop its event in
        // advanceTo, or it would stay the earliest and hold up the ticks.
        if (const auto peerNext = line.peer->nextEvent(); peerNext && *peerNext < next) {
            next = *peerNext;
            kind = Kind::Peer;
            due = &line;
        }
    }
    if (!m_actions.empty() && m_actions.begin()->first < next) {
        next = m_actions.begin()->first;
        kind = Kind::Action;
    }
    // The clock never runs back: an action scheduled for 30 ms when it is already 50 ms runs at 50
    // ms.
    now = std::max(next, now);
    switch (kind) {
        case Kind::Tick:
            m_nextTick += 100 * kMs;
            ++m_ticks;
            if (m_onTick) m_onTick();
            break;
        case Kind::Peer: {
            std::vector<std::uint8_t> out;
            due->peer->advanceTo(now, out);
            due->port->deliver(out);
            break;
        }
        case Kind::Action: {
            // The action leaves the map before it runs, because it may schedule others or pump
            // again and must not be found a second time.
            auto action = std::move(m_actions.begin()->second);
            m_actions.erase(m_actions.begin());
            action();
            break;
        }
    }
}

// `b` becomes index 1, which setPeers relies on.
TwinPump::TwinPump(Micros tickPhase) : Pump(tickPhase) { addPort(b); }

void ScriptedPeer::hostWrote(Micros now, const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        m_pending.push_back(static_cast<char>(data[i]));
        // "+++" counts only as the whole pending text; after "AT" the same three characters wait
        // for a CR.
        const bool complete = m_pending.back() == '\r' || m_pending == "+++";
        if (!complete) continue;
        heard.push_back(m_pending);
        if (const auto it = replies.find(m_pending); it != replies.end()) {
            m_out.emplace(now + delay, it->second);
        }
        m_pending.clear();
    }
}

std::optional<Micros> ScriptedPeer::nextEvent() const {
    if (m_out.empty()) return std::nullopt;
    return m_out.begin()->first;
}

void ScriptedPeer::advanceTo(Micros now, std::vector<std::uint8_t>& out) {
    while (!m_out.empty() && m_out.begin()->first <= now) {
        const std::string& bytes = m_out.begin()->second;
        out.insert(out.end(), bytes.begin(), bytes.end());
        m_out.erase(m_out.begin());
    }
}

void ScriptedPeer::sendAt(Micros at, std::string bytes) { m_out.emplace(at, std::move(bytes)); }

}  // namespace vextan::sim
