/*
 * Runs two peers and their ports on one virtual clock, one event per pumpOnce call: the earliest
 * of the tick, either peer's next event and the first scheduled action sets the time and is the
 * one thing done.
 */
#include "twin_pump.h"

#include <algorithm>
#include <vector>

namespace vextan::sim {

TwinPump::TwinPump(Micros tickPhase) : m_nextTick(tickPhase) {}

void TwinPump::setPeers(Peer* peerA, Peer* peerB) {
    m_peerA = peerA;
    m_peerB = peerB;
    a.setPeer(peerA);
    b.setPeer(peerB);
}

void TwinPump::schedule(Micros at, std::function<void()> action) {
    m_actions.emplace(at, std::move(action));
}

void TwinPump::pumpOnce() {
    enum class Kind { Tick, PeerA, PeerB, Action } kind = Kind::Tick;
    Micros next = m_nextTick;
    const auto consider = [&](Peer* peer, Kind k) {
        if (peer == nullptr) return;
        // Strictly earlier, so at equal times the order is tick, peer A, peer B, action; the
        // others wait for a later call.
        if (const auto at = peer->nextEvent(); at && *at < next) {
            next = *at;
            kind = k;
        }
    };
    consider(m_peerA, Kind::PeerA);
    consider(m_peerB, Kind::PeerB);
    if (!m_actions.empty() && m_actions.begin()->first < next) {
        next = m_actions.begin()->first;
        kind = Kind::Action;
    }
    now = std::max(now, next);
    switch (kind) {
        case Kind::Tick:
            m_nextTick += 100 * kMs;
            if (m_onTick) m_onTick();
            break;
        case Kind::PeerA:
        case Kind::PeerB: {
            Peer* peer = kind == Kind::PeerA ? m_peerA : m_peerB;
            Port& port = kind == Kind::PeerA ? a : b;
            std::vector<std::uint8_t> out;
            peer->advanceTo(now, out);
            port.deliver(out);
            break;
        }
        case Kind::Action: {
            auto action = std::move(m_actions.begin()->second);
            // Taken out before it runs: an action may schedule an earlier one, which would then be
            // at begin() and be erased in its place.
            m_actions.erase(m_actions.begin());
            action();
            break;
        }
    }
}

}  // namespace vextan::sim
