#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "emulated.h"
#include "line_recorder.h"
#include "pressed.h"
#include "recovery/recovery.h"

// The silence the modem's receive line carries before each "+++", measured on the
// line model in front of the modem model, through whole procedures: the guard wait
// counts the silence already passed, and "+++" never follows less than 1.0 s of it.
// The modem model wants exactly 1.0 s, so it also refuses any "+++" that comes early.

namespace vextan {
namespace {

using emulator::Family;
using sim::kMs;
using sim::Micros;
using test::modemOf;

struct Bench {
    sim::ModemPeer modem{modemOf(Family::Band868)};
    test::LineRecorder line{modem};
    test::Rig rig{line, /*connect=*/false};
    /// When the operator last clicked a procedure.
    Micros clickAt = 0;

    /// Sets the modem and the PC list to one line rate (index into the PC list) and
    /// connects.
    void connectAt(int baudIndex) {
        EXPECT_TRUE(modem.modem().preset("BD", std::to_string(baudIndex)));
        static const std::vector<std::string> kBauds{"1200",  "2400",  "4800",  "9600",
                                                     "19200", "38400", "57600", "115200"};
        rig.editPcLine(
            [baudIndex](PcLine& pc) { pc.baud = kBauds.at(static_cast<std::size_t>(baudIndex)); });
        ASSERT_TRUE(rig.core.connection.open());
    }

    void idle(Micros span) {
        const Micros until = rig.pump.now + span;
        while (rig.pump.now < until) rig.pump.pumpOnce();
    }

    void click(const std::function<void(Core&)>& procedure) {
        clickAt = rig.pump.now;
        rig.core.exchange([&] { procedure(rig.core); });
    }

    void read() {
        click([](Core& core) { readClicked(core); });
    }

    /// How many "+++" the modem took: each answered "OK" after its guard time.
    [[nodiscard]] std::size_t plusesTaken() const {
        const auto& ex = modem.modem().exchanges();
        return static_cast<std::size_t>(std::count_if(ex.begin(), ex.end(), [](const auto& e) {
            return e.command == "+++" && e.answer == "OK";
        }));
    }

    /// Time from the last click to the first plus sent after it.
    [[nodiscard]] Micros guardOfLastClick() const {
        for (const auto& s : rig.pump.port.sent()) {
            if (s.at >= clickAt && s.byte == '+') return s.at - clickAt;
        }
        return 0;
    }
};

struct Scenario {
    const char* name;
    std::function<void(Bench&)> run;
    std::size_t pluses;      // "+++" on the line
    std::size_t taken;       // of which the modem took
    Micros lastGuardAtMost;  // from the last click to its "+++"
    friend void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
};

class SilenceTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(SilenceTest, EveryPlusFollowsAtLeastOneSecondOfSilence) {
    const Scenario& s = GetParam();
    Bench bench;
    s.run(bench);

    const auto silences = bench.line.silencesBeforePluses();
    ASSERT_EQ(silences.size(), s.pluses);
    for (std::size_t i = 0; i < silences.size(); ++i) {
        EXPECT_GE(silences[i], 1.0) << "before \"+++\" number " << i + 1;
    }
    EXPECT_EQ(bench.plusesTaken(), s.taken);
    EXPECT_LE(bench.guardOfLastClick(), s.lastGuardAtMost);
}

constexpr int k1200 = 0;
constexpr int k9600 = 3;
constexpr Micros kFullGuard = 1100 * kMs;
// After a command the silence counts from when its bytes have left the port.
constexpr Micros kGuardAfterCommand = 1200 * kMs;

INSTANTIATE_TEST_SUITE_P(
    Procedures, SilenceTest,
    ::testing::Values(Scenario{"ReadRightAfterConnect",
                               [](Bench& b) {
                                   b.connectAt(k9600);
                                   b.read();
                               },
                               1, 1, kFullGuard},
                      Scenario{"ReadRightAfterConnectAt1200",
                               [](Bench& b) {
                                   b.connectAt(k1200);
                                   b.read();
                               },
                               1, 1, kFullGuard},
                      Scenario{"ReadAfterAnIdlePause",
                               [](Bench& b) {
                                   b.connectAt(k9600);
                                   b.idle(2000 * kMs);
                                   b.read();
                               },
                               1, 1, 0},
                      Scenario{"ReadAfterAShortPause",
                               [](Bench& b) {
                                   b.connectAt(k9600);
                                   b.idle(500 * kMs);
                                   b.read();
                               },
                               1, 1, 600 * kMs},
                      Scenario{"WriteRightAfterRead",
                               [](Bench& b) {
                                   b.connectAt(k9600);
                                   b.read();
                                   b.click([](Core& core) { writeClicked(core); });
                               },
                               2, 2, kGuardAfterCommand},
                      Scenario{"WriteRightAfterReadAt1200",
                               [](Bench& b) {
                                   b.connectAt(k1200);
                                   b.read();
                                   b.click([](Core& core) { writeClicked(core); });
                               },
                               2, 2, kGuardAfterCommand},
                      Scenario{"ForceModeRightAfterRead",
                               [](Bench& b) {
                                   b.connectAt(k9600);
                                   b.read();
                                   b.click([](Core& core) { forceRs485(core); });
                               },
                               2, 2, kGuardAfterCommand},
                      Scenario{"ReadRightAfterRestoreReconnected",
                               [](Bench& b) {
                                   b.connectAt(k9600);
                                   b.read();
                                   b.click([](Core& core) { restoreClicked(core); });
                                   b.read();
                               },
                               3, 3, kGuardAfterCommand},
                      Scenario{"DiscoveryFindsTheModemAtTheFourthAttempt",
                               [](Bench& b) {
                                   b.connectAt(k9600);
                                   b.click([](Core& core) { discoverClicked(core); });
                               },
                               // four probes, then the Read Settings that follows the hit
                               5, 2, kFullGuard},
                      Scenario{"DiscoveryFindsNothing",
                               [](Bench& b) {
                                   b.modem.modem().faults().silentAfter = 0;
                                   b.connectAt(k9600);
                                   b.click([](Core& core) { discoverClicked(core); });
                               },
                               24, 0, kFullGuard},
                      Scenario{"WriteAfterRepliesLateInTheirWaits",
                               [](Bench& b) {
                                   b.modem.modem().faults().replyDelay = 900 * kMs;
                                   b.connectAt(k1200);
                                   b.read();
                                   b.click([](Core& core) { writeClicked(core); });
                               },
                               2, 2, kGuardAfterCommand},
                      Scenario{"ReadAfterRepliesCameAfterTheirWaits",
                               [](Bench& b) {
                                   // Each answer comes after its wait and is taken as the answer
                                   // to the next command: the first Read takes the late "OK" to
                                   // "+++" as the hardware version, fails, and sends "ATCN",
                                   // which the modem obeys, so it is in data mode again and
                                   // takes the second "+++" too; the silence before each "+++"
                                   // is what counts.
                                   b.modem.modem().faults().replyDelay = 2100 * kMs;
                                   b.connectAt(k1200);
                                   b.read();
                                   b.read();
                               },
                               2, 2, kGuardAfterCommand}),
    test::ByName());

}  // namespace
}  // namespace vextan
