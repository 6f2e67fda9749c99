#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "by_name.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "registers/core.h"
#include "registers/plain_form.h"
#include "sim.h"

// The test bench of the procedures: a window of plain fields, a simulated port on
// virtual time with a peer on its far side, the port opened the way Connect opens it.

namespace vextan::test {

struct Rig {
    sim::Pump pump;
    sim::FakeWindow win;
    PlainForm form;
    Core core{pump.port, pump, win, form.fields, PortNames("/nonexistent")};

    explicit Rig(sim::Peer& peer, bool connect = true) {
        pump.setTickHandler([this] { core.channel.Timer1Timer(); });
        pump.setPeer(&peer);
        if (connect) core.connection.BitBtn4Click();
    }

    /// Seconds of virtual time since the start.
    [[nodiscard]] double seconds() const { return static_cast<double>(pump.now) / 1e6; }

    /// Everything the host sent since `from` (an index into pump.port.sent()).
    [[nodiscard]] std::string sentSince(std::size_t from) const {
        std::string text;
        const auto& sent = pump.port.sent();
        for (std::size_t i = from; i < sent.size(); ++i)
            text.push_back(static_cast<char>(sent[i].byte));
        return text;
    }

    /// Virtual time at which the host sent the first byte of `command` (searched from
    /// the `nth` occurrence on), in microseconds; 0 when it was never sent.
    [[nodiscard]] sim::Micros sentAt(const std::string& command, std::size_t nth = 0) const {
        const std::string all = pump.port.sentText();
        std::size_t pos = std::string::npos;
        std::size_t from = 0;
        for (std::size_t i = 0; i <= nth; ++i) {
            pos = all.find(command, from);
            if (pos == std::string::npos) return 0;
            from = pos + 1;
        }
        return pump.port.sent()[pos].at;
    }
};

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
