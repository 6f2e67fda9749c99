/*
 * Runs the command channel through its real sequences of entering, asking, saving, probing and
 * timing out, with the modem model answering at the other end. The fixture passes ticks and
 * received bytes from the pump to the channel, and pump.now shows how much virtual time a sequence
 * took. A test has to call open before it uses the channel.
 */
#include "modem_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_window.h"
#include "link/command_channel.h"
#include "sim.h"

// The modem model behind the simulated port, driven by the command channel on
// virtual time, as procedure tests use it.

namespace vextan::sim {
namespace {

// The channel is built from the pump's port, the pump and the window, so it must stay declared
// after them.
struct ChannelOnModem : ::testing::Test, PortListener {
    Pump pump;
    FakeWindow window;
    ModemPeer peer;
    CommandChannel channel{pump.port, pump, window};

    ChannelOnModem() {
        pump.setTickHandler([this] { channel.onTick(); });
        pump.setPeer(&peer);
        pump.port.setListener(this);
    }
    void portReceived(std::size_t waiting) override { channel.onBytesReceived(waiting); }
    void portLost(const std::string&) override {}

    // Closing first lets a test move to other line settings again and again, as the probe test
    // does.
    void open(std::int32_t baud = 9600, Parity parity = Parity::None) {
        pump.port.close();
        pump.port.open(LineSettings{"/dev/null", baud, parity, FlowControl::None});
    }
    /// One command through the channel; the reply line, or nothing on a time-out.
    std::optional<std::string> ask(std::string_view command) {
        channel.sendCommand(command);
        channel.waitForReply();
        if (!channel.replyReady()) return std::nullopt;
        return channel.replyLine();
    }
};

TEST_F(ChannelOnModem, EntersCommandModeAndReadsInVirtualTime) {
    open();
    channel.enterCommandMode(false);
    EXPECT_EQ(window.lines, (std::vector<std::string>{"Entering Command Mode...", "OK"}));
    EXPECT_EQ(ask("ATHV\r"), "1846");
    EXPECT_EQ(ask("ATPL\r"), "4");
    EXPECT_TRUE(peer.modem().inCommandMode());
    // Guard wait of 1.0 to 1.1 s, a trailing guard time of 1 s, and a few ms each.
    EXPECT_GT(pump.now, 2000 * kMs);
    EXPECT_LT(pump.now, 2200 * kMs);
}

TEST_F(ChannelOnModem, WriteSaveAndPowerCycle) {
    open();
    channel.enterCommandMode(false);
    EXPECT_EQ(ask("ATID1234\r"), "OK");
    EXPECT_EQ(ask("ATPL5\r"), "ERROR");
    EXPECT_TRUE(channel.saveToEeprom());
    // This value comes after the save, so the power cycle drops it and brings back 1234.
    EXPECT_EQ(ask("ATID77\r"), "OK");
    EXPECT_TRUE(channel.exitCommandMode());
    EXPECT_FALSE(peer.modem().inCommandMode());

    peer.modem().powerCycle(pump.now);
    channel.enterCommandMode(false);
    EXPECT_EQ(ask("ATID\r"), "1234");
}

TEST_F(ChannelOnModem, ProbeSucceedsOnlyAtTheModemsSettings) {
    // BD 4 is 19200 baud and NB 1 is even parity. The port numbers its parities differently, which
    // is why the expected text ends in 2.
    ASSERT_TRUE(peer.modem().preset("BD", "4"));
    ASSERT_TRUE(peer.modem().preset("NB", "1"));
    std::vector<std::string> found;
    for (Parity parity : {Parity::None, Parity::Odd, Parity::Even}) {
        for (std::int32_t baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
            open(baud, parity);
            if (channel.probeCommandMode()) {
                found.push_back(std::to_string(baud) + "/" +
                                std::to_string(static_cast<int>(parity)));
            }
        }
    }
    EXPECT_EQ(found, std::vector<std::string>{"19200/2"});
}

TEST_F(ChannelOnModem, SilentModemTimesOut) {
    // "+++" counts as the one answered command, so entering works and ATHV is the first to get
    // nothing.
    peer.modem().faults().silentAfter = 1;
    open();
    channel.enterCommandMode(false);
    const Micros before = pump.now;
    EXPECT_EQ(ask("ATHV\r"), std::nullopt);
    EXPECT_GE(pump.now - before, 1900 * kMs);
}

}  // namespace
}  // namespace vextan::sim
