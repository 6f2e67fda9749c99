/*
 * Sends text into one simulated modem and checks what comes out at the other, by content, by time
 * and by the packet counters. Pair holds the two modems, the air that joins them and one clock. A
 * test hands bytes to modem A with their arrival time, calls runUntil, and then reads atA, atB and
 * lastAtB. The run has to come before the checks, since bytes are collected only while the modems
 * are advanced.
 */
#include "emulator/air.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emulated_modem.h"
#include "emulator/modem.h"

// Two modem models on one air, driven on one clock by hand: what one host sends in
// data mode reaches the other host when, and only when, the two are tuned alike.

namespace vextan::emulator {
namespace {

using vextan::test::modemOf;

struct Pair {
    explicit Pair(Family family = Family::Band24, AirConditions conditions = {})
        : Pair(family, family, conditions) {}
    // The modems are declared ahead of the air, so they exist when it is built and are destroyed
    // after it. Both hosts open at time 0, so the silence before a "+++" sent at 1100 ms is 1.1 s
    // long.
    Pair(Family first, Family second, AirConditions conditions = {})
        : a(modemOf(first)), b(modemOf(second)), air(conditions) {
        air.join(a);
        air.join(b);
        a.hostOpened(0, {9600, Parity::None});
        b.hostOpened(0, {9600, Parity::None});
    }

    /// Runs both modems to `end`, each event at its time; bytes each host receives
    /// go to its buffer, with the time they were handed over.
    void runUntil(Micros end) {
        // The next events are asked for anew in each round, because a step may give either modem
        // new work, such as a packet to pass on. With events due at 5 and 3, the round advances
        // both modems to 3.
        for (;;) {
            std::optional<Micros> next = a.nextEvent();
            if (const auto nb = b.nextEvent(); nb && (!next || *nb < *next)) next = nb;
            if (!next || *next > end) break;
            advance(*next);
        }
        advance(end);
    }
    // The clock never runs backwards, even for an event already overdue. The buffer is emptied
    // between the two modems so that A's bytes are not counted for B, and lastAtB moves only when
    // B's host got something.
    void advance(Micros to) {
        now = std::max(now, to);
        std::vector<std::uint8_t> out;
        a.advanceTo(now, out);
        atA.append(out.begin(), out.end());
        out.clear();
        b.advanceTo(now, out);
        if (!out.empty()) lastAtB = now;
        atB.append(out.begin(), out.end());
    }

    Modem a;
    Modem b;
    Air air;
    Micros now = 0;
    std::string atA;
    std::string atB;
    Micros lastAtB = 0;
};

TEST(Air, DataModeBytesReachTheOtherHostAfterLineAndAirTime) {
    Pair pair;
    pair.a.receive(0, "HELLO RADIO");
    pair.runUntil(200 * kMillis);
    EXPECT_EQ(pair.atB, "HELLO RADIO");
    // The sender must not hear its own packet.
    EXPECT_EQ(pair.atA, "");
    // 11 characters of 10 bits at 9600 baud in, the last taken in the middle of its
    // stop bit (11.41 ms), 3 characters of silence (3.125 ms), 88 bits at 250 kbit/s
    // (0.352 ms), 11 characters out (11.41 ms).
    EXPECT_NEAR(static_cast<double>(pair.lastAtB), 11406 + 3125 + 352 + 11406, 5);
    EXPECT_EQ(pair.a.airSent(), 1U);
    EXPECT_EQ(pair.b.airHeard(), 1U);
}

TEST(Air, TheFamiliesAirRatesAreTheModelsAssumption) {
    EXPECT_EQ(airRate(Family::Band24), 250'000U);
    EXPECT_EQ(airRate(Family::Band868), 24'000U);
    EXPECT_EQ(airRate(Family::Band920), 50'000U);
    // 100 bytes at 24 kbit/s: 33.3 ms.
    EXPECT_EQ(airTime(Family::Band868, 100), 33'333'333U);
}

TEST(Air, APausedHostSendsSeveralPacketsAndALongRunIsCut) {
    Pair pair;
    pair.a.receive(0, "one");
    // All the texts are handed over before the run, so their arrival times alone make the packets.
    // "one" is in after about 3 ms, and the 47 ms up to "two" are far more than the 3 characters
    // of silence that close a packet.
    pair.a.receive(50 * kMillis, "two");
    pair.a.receive(100 * kMillis, std::string(300, 'x'));
    pair.runUntil(2000 * kMillis);
    EXPECT_EQ(pair.atB, "onetwo" + std::string(300, 'x'));
    EXPECT_EQ(pair.a.airSent(), 4U);  // "one", "two", 256 and 44 bytes
}

struct Tuning {
    const char* name;
    Family familyA;
    Family familyB;
    std::vector<std::pair<std::string, std::string>> presetA;
    std::vector<std::pair<std::string, std::string>> presetB;
    bool heard;
};

class AirTuning : public ::testing::TestWithParam<Tuning> {};

TEST_P(AirTuning, OnlyModemsTunedAlikeTalk) {
    const Tuning& t = GetParam();
    Pair pair(t.familyA, t.familyB);
    // A refused preset stops the test, since a register left at its factory value could let a case
    // pass for the wrong reason.
    for (const auto& [name, value] : t.presetA) ASSERT_TRUE(pair.a.preset(name, value)) << name;
    for (const auto& [name, value] : t.presetB) ASSERT_TRUE(pair.b.preset(name, value)) << name;
    pair.a.receive(0, "PING");
    // Four characters need about 12 ms for the whole way, so nothing at B after 300 ms means that
    // nothing is coming.
    pair.runUntil(300 * kMillis);
    EXPECT_EQ(pair.atB, t.heard ? "PING" : "");
}

// The two keys differ in their first digit only.
const std::string kKey1 = "000102030405060708090A0B0C0D0E0F";
const std::string kKey2 = "F00102030405060708090A0B0C0D0E0F";

// ID, CH, HP and the family each separate the modems, while DL and MY do not. KY counts only where
// EE is 1: different keys with EE left at its factory value still talk. The case names become part
// of the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AirTuning,
    ::testing::Values(
        Tuning{"Factory24", Family::Band24, Family::Band24, {}, {}, true},
        Tuning{"Factory868", Family::Band868, Family::Band868, {}, {}, true},
        Tuning{"Factory920", Family::Band920, Family::Band920, {}, {}, true},
        Tuning{"OtherFamily", Family::Band868, Family::Band24, {}, {}, false},
        Tuning{"OtherNetworkId", Family::Band24, Family::Band24, {{"ID", "1234"}}, {}, false},
        Tuning{"OtherChannel", Family::Band24, Family::Band24, {{"CH", "D"}}, {}, false},
        Tuning{"OtherHoppingChannel", Family::Band920, Family::Band920, {}, {{"HP", "3"}}, false},
        Tuning{"OtherNetworkId868", Family::Band868, Family::Band868, {}, {{"ID", "100"}}, false},
        Tuning{"AddressesIgnored",
               Family::Band24,
               Family::Band24,
               {{"DL", "1234"}, {"MY", "5"}},
               {},
               true},
        Tuning{"AesOnOneSide",
               Family::Band24,
               Family::Band24,
               {{"EE", "1"}, {"KY", kKey1}},
               {},
               false},
        Tuning{"AesSameKey",
               Family::Band24,
               Family::Band24,
               {{"EE", "1"}, {"KY", kKey1}},
               {{"EE", "1"}, {"KY", kKey1}},
               true},
        Tuning{"AesOtherKey",
               Family::Band868,
               Family::Band868,
               {{"EE", "1"}, {"KY", kKey1}},
               {{"EE", "1"}, {"KY", kKey2}},
               false},
        Tuning{"AesOffKeysDiffer",
               Family::Band24,
               Family::Band24,
               {{"KY", kKey1}},
               {{"KY", kKey2}},
               true}),
    [](const ::testing::TestParamInfo<Tuning>& p) { return std::string(p.param.name); });

TEST(Air, AModemInCommandModeHearsNothingAndTheEscapeIsNotSent) {
    Pair pair;
    // B goes into command mode: guard, "+++", guard.
    pair.b.receive(1100 * kMillis, "+++");
    pair.a.receive(1100 * kMillis, "+++");
    pair.runUntil(2500 * kMillis);
    EXPECT_TRUE(pair.a.inCommandMode());
    EXPECT_TRUE(pair.b.inCommandMode());
    EXPECT_EQ(pair.a.airSent(), 0U);
    // ATCN puts A back into data mode, so that its next bytes go on the air while B stays in
    // command mode.
    pair.a.receive(2600 * kMillis, "ATCN\r");
    pair.runUntil(2700 * kMillis);
    pair.a.receive(2800 * kMillis, "LOST");
    pair.runUntil(3000 * kMillis);
    // The packet did go out, so it is B's mode that kept it from B's host.
    EXPECT_EQ(pair.a.airSent(), 1U);
    EXPECT_EQ(pair.atB, "OK\r");  // B's own answer, and nothing from the air
    EXPECT_EQ(pair.b.airHeard(), 0U);
}

TEST(Air, PlusSignsThatAreNoEscapeAreData) {
    Pair pair;
    pair.a.receive(1100 * kMillis, "++");
    pair.runUntil(2500 * kMillis);
    // The third plus comes 1.4 s after the first two, longer than the guard time, and "x" follows
    // it without a pause.
    pair.a.receive(2500 * kMillis, "+x");
    pair.runUntil(4000 * kMillis);
    EXPECT_FALSE(pair.a.inCommandMode());
    EXPECT_EQ(pair.atB, "+++x");
}

TEST(Air, LossDelayAndGarbleAreTheAirsKnobs) {
    Pair lossy(Family::Band24, {100, 0, 0, 7});
    lossy.a.receive(0, "GONE");
    lossy.runUntil(300 * kMillis);
    EXPECT_EQ(lossy.atB, "");
    EXPECT_EQ(lossy.air.counts().lost, 1U);

    // The delay is given in nanoseconds: 50,000,000 shows up as 50,000 on the microsecond clock.
    // Comparing with an undelayed pair cancels out the line and air times.
    Pair late(Family::Band24, {0, 50'000'000, 0, 7});
    late.a.receive(0, "LATE");
    late.runUntil(300 * kMillis);
    Pair prompt;
    prompt.a.receive(0, "LATE");
    prompt.runUntil(300 * kMillis);
    EXPECT_EQ(late.atB, "LATE");
    EXPECT_EQ(late.lastAtB - prompt.lastAtB, 50'000U);

    Pair garbled(Family::Band24, {0, 0, 100, 7});
    garbled.a.receive(0, "ABCDEFGH");
    garbled.runUntil(300 * kMillis);
    // The comparisons below index both texts by the length of the sent one, so a shorter result
    // has to stop the test here.
    ASSERT_EQ(garbled.atB.size(), 8U);
    const std::string sent = "ABCDEFGH";
    EXPECT_EQ(std::mismatch(sent.begin(), sent.end(), garbled.atB.begin()).first != sent.end(),
              true);
    int differing = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) differing += sent[i] != garbled.atB[i] ? 1 : 0;
    // A garbled packet keeps its length and has exactly one character changed.
    EXPECT_EQ(differing, 1);
}

TEST(Air, AKeyFromAStateFileIsUnknownAndMatchesNoKey) {
    Pair pair;
    std::string error;
    // The state text tells only that a key was set, not which, so even two modems loaded from the
    // same text do not match.
    ASSERT_TRUE(pair.a.loadState("family=24\nseries=1\nEE=1\nKY=set\n", error)) << error;
    ASSERT_TRUE(pair.b.loadState("family=24\nseries=1\nEE=1\nKY=set\n", error)) << error;
    pair.a.receive(0, "PING");
    pair.runUntil(300 * kMillis);
    EXPECT_EQ(pair.atB, "");
    EXPECT_NE(keyFingerprint(kKey1), keyFingerprint(kKey2));
    // Upper and lower case digits spell the same key.
    EXPECT_EQ(keyFingerprint(kKey1), keyFingerprint("000102030405060708090a0b0c0d0e0f"));
}

}  // namespace
}  // namespace vextan::emulator
