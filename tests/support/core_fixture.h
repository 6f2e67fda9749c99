#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_window.h"
#include "link/port_names.h"
#include "plain_panels.h"
#include "registers/core.h"
#include "sim.h"

// The core on virtual time, in layers: a window of plain fields with the core over it
// (Panel); the same with a peer on the far side of the simulated line (Rig); and the
// gtest fixtures over a scripted modem (ChannelFixture, RegisterFixture).

namespace vextan::test {

/// A window of plain fields with a core over it on virtual time; nothing is sent
/// until a peer is attached and the port opened.
struct Panel {
    sim::Pump pump;
    sim::FakeWindow win;
    PlainPanels form;
    Core core{pump.port, pump, win, form.fields, PortNames("/nonexistent")};

    /// The operator changes the PC lists: the line with `change` applied is handed to
    /// the connection as the window hands over what the operator typed or picked.
    template <class Change>
    void editPcLine(Change change) {
        PcLine line = core.connection.line();
        change(line);
        core.connection.takeLine(line);
    }

    /// Puts `peer` on the far side of the line and the core's timer on the pump's tick.
    void attach(sim::Peer& peer) {
        pump.setTickHandler([this] { core.channel.onTick(); });
        pump.setPeer(&peer);
    }
};

/// A panel with `peer` on the line, the port opened the way Connect opens it.
struct Rig : Panel {
    explicit Rig(sim::Peer& peer, bool connect = true) {
        attach(peer);
        if (connect) core.connection.open();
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

/// A created window on virtual time with a scripted modem on the line, not yet
/// connected.
struct ChannelFixture : ::testing::Test, Panel {
    sim::ScriptedPeer peer;
    CommandChannel& channel = core.channel;

    ChannelFixture() {
        attach(peer);
        core.startUp();
    }

    void connect() { ASSERT_TRUE(core.connection.open()); }
    static std::vector<std::uint8_t> bytes(std::string_view text) {
        return {text.begin(), text.end()};
    }
};

/// A connected core with a scripted modem; the window and the record of sent bytes
/// start empty.
struct RegisterFixture : ChannelFixture {
    RegisterFixture() {
        EXPECT_TRUE(core.connection.open());
        win.lines.clear();
        pump.port.clearSent();
    }

    /// The modem answers `command` with the line `reply` and its CR.
    void answer(const std::string& command, const std::string& reply) {
        peer.replies[command] = reply + "\r";
    }
    [[nodiscard]] std::string sent() const { return pump.port.sentText(); }
};

}  // namespace vextan::test
