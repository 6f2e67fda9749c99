#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "by_name.h"
#include "core_fixture.h"
#include "sim.h"

// Peers and helpers of the procedures' tests, beside the Rig of core_fixture.h.

namespace vextan::test {

/// A scripted modem whose line drops (the port is lost) just after it hears `dropOn`.
class DroppingPeer : public sim::ScriptedPeer {
public:
    sim::Pump* pump = nullptr;
    std::string dropOn;
    std::string reason = "the line dropped";

    void hostWrote(sim::Micros now, const std::uint8_t* data, std::size_t count) override {
        const std::size_t before = heard.size();
        ScriptedPeer::hostWrote(now, data, count);
        for (std::size_t i = before; i < heard.size(); ++i) {
            if (pump != nullptr && !dropOn.empty() && heard[i] == dropOn) {
                pump->schedule(now + 10 * sim::kMs, [this] { pump->port.lose(reason); });
            }
        }
    }
};

/// A scripted modem that answers "OK" to every command it has no reply for.
class OkPeer : public sim::ScriptedPeer {
public:
    void hostWrote(sim::Micros now, const std::uint8_t* data, std::size_t count) override {
        const std::size_t before = heard.size();
        ScriptedPeer::hostWrote(now, data, count);
        for (std::size_t i = before; i < heard.size(); ++i) {
            if (replies.find(heard[i]) == replies.end()) sendAt(now + delay, "OK\r");
        }
    }
};

/// Splits sent text into commands: "+++" alone, every other command up to its CR.
inline std::vector<std::string> commands(const std::string& sent) {
    std::vector<std::string> out;
    std::string current;
    for (const char c : sent) {
        current.push_back(c);
        if (c == '\r' || current == "+++") {
            out.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

}  // namespace vextan::test
