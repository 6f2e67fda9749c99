/*
 * Runs the link test over two simulated modems and compares its report with what the simulated air
 * did. Bench wires ports, modems and air together, and its run() builds a new engine and lets
 * runLinkTest() pump it to the end on the pump's clock. The parameterised test checks loss and
 * delay, and the other two check garbling and modems on different networks. Where the air keeps
 * counts, the report must equal them exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "emulator/air.h"
#include "link_test/engine.h"
#include "link_test/runner.h"
#include "modem_peer.h"
#include "sim.h"

// The link test checked against the truth: two modem models on an air whose loss,
// delay and garbling are known, on virtual time, over 10 000 frames each way.

namespace vextan::linktest {
namespace {

// runLinkTest() needs an owner for each port; here nothing else uses the ports, so both events are
// ignored.
struct Owner : PortListener {
    void portReceived(std::size_t) override {}
    void portLost(const std::string&) override {}
};

// The modems join the air and are given to the pump before the ports open. The air is declared
// after the peers, so it is destroyed before the modems that joined it.
struct Bench {
    explicit Bench(emulator::AirConditions conditions) : air(conditions) {
        air.join(peerA.modem());
        air.join(peerB.modem());
        pump.setPeers(&peerA, &peerB);
        pump.a.open(LineSettings{"/dev/a", 9600, Parity::None, FlowControl::None});
        pump.b.open(LineSettings{"/dev/b", 9600, Parity::None, FlowControl::None});
    }

    RunResult run(std::uint64_t frames) {
        Settings settings;
        settings.count = frames;
        settings.frameBytes = 32;
        // Ten frames of 32 characters need 320 characters a second, a third of the 960 that 9600
        // baud carries. Frames therefore do not queue behind each other, which would add to the
        // latency.
        settings.ratePerSecond = 10;
        settings.lineBaud = 9600;
        // Starting at the pump's present time keeps earlier virtual time out of the schedule.
        Engine engine(settings, pump.now);
        Hooks hooks;
        hooks.clock = [this] { return pump.now; };
        return runLinkTest(engine, {pump.a, ownerA, pump.b, ownerB}, pump, hooks);
    }

    sim::TwinPump pump;
    sim::ModemPeer peerA;
    sim::ModemPeer peerB;
    emulator::Air air;
    Owner ownerA;
    Owner ownerB;
};

// At 20% loss the standard deviation over this many frames is 0.4 percentage points, so the
// tolerance of 1.0 below is meaningful; a much shorter run would scatter beyond it.
constexpr std::uint64_t kFrames = 10'000;
/// 32 characters of 10 bits at 9600 baud into the modem, the last taken in the
/// middle of its stop bit; 3 characters of silence; the same 32 characters out.
constexpr double kLineMicros = (2 * (32 * 10 - 0.5) + 3 * 10) * 1e6 / 9600;
/// 256 bits at 250 kbit/s.
constexpr double kAirMicros = 1024;

// loss is a percentage. delayMs is in milliseconds despite its type: 50 becomes 50'000'000 for the
// air and 50'000 us in the expected latency.
struct Condition {
    double loss;
    Micros delayMs;
};

class Instrument : public ::testing::TestWithParam<Condition> {};

TEST_P(Instrument, ReportsTheAirsLossAndDelay) {
    const Condition c = GetParam();
    Bench bench({c.loss, c.delayMs * 1'000'000, 0, 12345});
    const RunResult result = bench.run(kFrames);
    ASSERT_EQ(result.end, RunEnd::Completed);
    std::uint64_t lostBoth = 0;
    for (const DirectionReport* d : {&result.report.aToB, &result.report.bToA}) {
        EXPECT_EQ(d->sent, kFrames);
        EXPECT_NEAR(d->lossPercent(), c.loss, 1.0);
        EXPECT_EQ(d->corrupted, 0U);
        EXPECT_EQ(d->duplicated, 0U);
        EXPECT_EQ(d->outOfOrder, 0U);
        EXPECT_EQ(d->received + d->lost, kFrames);
        lostBoth += d->lost;
        // The median is empty when no frame arrived, so it is checked before it is read.
        ASSERT_TRUE(d->latencyMedian);
        const double expected = kLineMicros + kAirMicros + static_cast<double>(c.delayMs) * 1000;
        // Without delay the line takes 669 bit times, 69'687.5 us, and the air 1'024 us, about
        // 70.7 ms in all. Holding the maximum to the same tolerance shows that no frame was held
        // up on the way.
        EXPECT_NEAR(static_cast<double>(*d->latencyMedian), expected, kAirMicros);
        EXPECT_NEAR(static_cast<double>(*d->latencyMax), expected, kAirMicros);
    }
    // Each frame is one packet: the instrument counts exactly what the air lost.
    EXPECT_EQ(lostBoth, bench.air.counts().lost);
}

INSTANTIATE_TEST_SUITE_P(LossAndDelay, Instrument,
                         ::testing::Values(Condition{0, 0}, Condition{5, 0}, Condition{20, 0},
                                           Condition{0, 50}, Condition{5, 50}, Condition{20, 50}),
                         [](const ::testing::TestParamInfo<Condition>& p) {
                             // Test names may hold only letters, digits and underscores, so the
                             // loss is cut to a whole number: "loss5_delay50". Two losses
                             // differing only in their fraction would clash.
                             return "loss" + std::to_string(static_cast<int>(p.param.loss)) +
                                    "_delay" + std::to_string(p.param.delayMs);
                         });

TEST(InstrumentGarble, GarbledFramesShowAsCorruptedNotLost) {
    Bench bench({0, 0, 10, 777});
    const RunResult result = bench.run(2'000);
    const DirectionReport& d = result.report.aToB;
    EXPECT_EQ(d.lost, 0U);
    EXPECT_GT(d.corrupted, 0U);
    // The air counts garbled packets of both directions together, so both sides of the report are
    // added up.
    EXPECT_EQ(d.corrupted + result.report.bToA.corrupted, bench.air.counts().garbled);
    EXPECT_EQ(d.received + d.corrupted, d.sent);
}

TEST(InstrumentTuning, ModemsThatCannotTalkLoseEveryFrame) {
    Bench bench({});
    // Only B's network ID is changed, before any frame is sent. If the preset were refused, the
    // modems could still talk and the test would prove nothing.
    ASSERT_TRUE(bench.peerB.modem().preset("ID", "1234"));
    const RunResult result = bench.run(20);
    EXPECT_EQ(result.report.aToB.lost, 20U);
    EXPECT_EQ(result.report.bToA.lost, 20U);
    EXPECT_DOUBLE_EQ(result.report.aToB.lossPercent(), 100.0);
}

}  // namespace
}  // namespace vextan::linktest
