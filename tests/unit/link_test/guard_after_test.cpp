#include <gtest/gtest.h>

#include <string>

#include "emulator/air.h"
#include "fake_window.h"
#include "link/command_channel.h"
#include "link_test/engine.h"
#include "link_test/runner.h"
#include "modem_peer.h"
#include "sim.h"

// The frames of a link test are bytes on the line like any command: "+++" sent right
// after a test still waits the guard time after the last frame, on virtual time.

namespace vextan::linktest {
namespace {

struct Owner : PortListener {
    CommandChannel* channel = nullptr;
    void portReceived(std::size_t waiting) override {
        if (channel != nullptr) channel->onBytesReceived(waiting);
    }
    void portLost(const std::string&) override {}
};

constexpr Micros kGuardMicros = 1'000'000;

TEST(GuardAfterLinkTest, PlusesRightAfterAStoppedTestWaitTheGuardAfterTheLastFrame) {
    sim::TwinPump pump;
    sim::ModemPeer peerA;
    sim::ModemPeer peerB;
    emulator::Air air({0.0, 0, 0, 7});
    air.join(peerA.modem());
    air.join(peerB.modem());
    pump.setPeers(&peerA, &peerB);
    const LineSettings lineA{"/dev/a", 9600, Parity::None, FlowControl::None};
    pump.a.open(lineA);
    pump.b.open(LineSettings{"/dev/b", 9600, Parity::None, FlowControl::None});
    sim::FakeWindow window;
    CommandChannel channel(pump.a, pump, window);
    channel.portOpened(lineA);
    Owner ownerA;
    Owner ownerB;
    ownerA.channel = &channel;
    pump.a.setListener(&ownerA);
    pump.b.setListener(&ownerB);
    pump.setTickHandler([&channel] { channel.onTick(); });
    // The line has long been quiet before the test: no wait is owed from the open.
    while (pump.now < 5'000'000) pump.pumpOnce();

    Settings settings;
    settings.count = 0;  // until stopped
    settings.frameBytes = 32;
    settings.ratePerSecond = 10;
    settings.lineBaud = 9600;
    Engine engine(settings, pump.now);
    Hooks hooks;
    hooks.clock = [&pump] { return pump.now; };
    hooks.stopRequested = [&pump] { return pump.now >= 8'000'000; };
    hooks.sentToA = [&channel](std::size_t n) { channel.bytesSent(n); };
    const RunResult result = runLinkTest(engine, {pump.a, ownerA, pump.b, ownerB}, pump, hooks);
    ASSERT_EQ(result.end, RunEnd::Stopped);
    ASSERT_GT(result.report.aToB.sent, 20U);

    // Read at once: its first step is "+++".
    const std::size_t before = pump.a.sent().size();
    const bool entered = channel.probeCommandMode();
    const auto& sent = pump.a.sent();
    ASSERT_GE(sent.size(), before + 3);
    ASSERT_GT(before, 0U);
    EXPECT_EQ(sent[before].byte, '+');
    const Micros silence = sent[before].at - sent[before - 1].at;
    EXPECT_GE(silence, kGuardMicros) << "\"+++\" came " << silence << " us after the last frame";
    EXPECT_TRUE(entered) << "the modem took \"+++\" as data";
}

}  // namespace
}  // namespace vextan::linktest
