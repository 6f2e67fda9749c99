#pragma once

#include <gtest/gtest.h>

#include "fake_window.h"
#include "registers/core.h"
#include "registers/plain_form.h"
#include "sim.h"

namespace vextan::test {

/// A core on virtual time with a scripted peer on the far side of the line.
struct ChannelFixture : ::testing::Test {
    sim::Pump pump;
    sim::FakeWindow window;
    PlainForm form;
    sim::ScriptedPeer peer;
    Core core{pump.port, pump, window, form.fields, PortNames("/nonexistent-ports")};
    CommandChannel& channel = core.channel;

    ChannelFixture() {
        pump.setTickHandler([this] { channel.Timer1Timer(); });
        pump.setPeer(&peer);
        core.FormCreate();
    }

    void connect() { ASSERT_TRUE(core.connection.BitBtn4Click()); }
    static std::vector<std::uint8_t> bytes(std::string_view text) {
        return {text.begin(), text.end()};
    }
};

}  // namespace vextan::test
