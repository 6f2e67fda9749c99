#pragma once

#include <functional>
#include <map>

#include "sim.h"

// Two simulated ports on one virtual clock: two modems on one air, each behind its
// own port, driven by one pump, as a program that holds two ports at once sees them.

namespace vextan::sim {

class TwinPump : public EventPump {
public:
    /// Ticks come every 100 ms from `tickPhase` on.
    explicit TwinPump(Micros tickPhase = 50 * kMs);

    Micros now = 0;
    Port a{now};
    Port b{now};

    void setPeers(Peer* peerA, Peer* peerB);
    /// Every 100 ms tick runs this (both front ends' timers).
    void setTickHandler(std::function<void()> onTick) { m_onTick = std::move(onTick); }
    /// Runs `action` when the clock reaches `at`.
    void schedule(Micros at, std::function<void()> action);

    void pumpOnce() override;

private:
    Micros m_nextTick;
    Peer* m_peerA = nullptr;
    Peer* m_peerB = nullptr;
    std::function<void()> m_onTick;
    std::multimap<Micros, std::function<void()>> m_actions;
};

}  // namespace vextan::sim
