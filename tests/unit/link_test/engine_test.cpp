/*
 * Drives the engine with made-up times in microseconds, so no port or real clock is involved.
 * poll() hands out the frames due by a given time, the tests pass chosen bytes back through
 * receivedAtB(), and report() counts each direction as of the time it is given. Bytes written to A
 * travel A to B, so what poll() returns in toA is what feedB() later delivers. The last test turns
 * such a report into text, CSV, JSON and a verdict.
 */
#include "link_test/engine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "link_test/report.h"

// The link-test engine fed by hand: what it sends, and how it counts what comes back
// whole, damaged, twice, late or not at all.

namespace vextan::linktest {
namespace {

constexpr Micros kSecond = 1'000'000;

void feedB(Engine& engine, Micros at, const std::string& bytes) {
    engine.receivedAtB(at, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Ten frames a second puts sends 100'000 us apart, and the drain leaves one second after sending
// for stragglers. A count of 0 sets no limit, so the engine sends until it is stopped.
Settings settingsOf(std::uint64_t count) {
    Settings s;
    s.count = count;
    s.frameBytes = 20;
    s.ratePerSecond = 10;
    s.drain = kSecond;
    return s;
}

TEST(Frame, HoldsItsMarkDirectionSequenceAndCrc32) {
    const std::string frame = buildFrame(Direction::BtoA, 0x01020304, 20);
    ASSERT_EQ(frame.size(), 20U);
    // The sequence number is stored high byte first. The value has no zero byte on purpose of the
    // literal: a zero would end the C string early.
    EXPECT_EQ(frame.substr(0, 7), std::string("VXB\x01\x02\x03\x04"));
    // The checksum covers the 16 bytes before it: 3 of mark, 4 of sequence and 9 of filling. It
    // takes the last 4 bytes, again high byte first.
    const auto crc = ::crc32(0L, reinterpret_cast<const Bytef*>(frame.data()), 16);
    std::string expected;
    for (int i = 3; i >= 0; --i) expected.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    EXPECT_EQ(frame.substr(16), expected);
    EXPECT_NE(buildFrame(Direction::BtoA, 1, 20).substr(7),
              buildFrame(Direction::BtoA, 2, 20).substr(7));
    // A size too small for the fixed parts is raised to the minimum rather than refused.
    EXPECT_EQ(buildFrame(Direction::AtoB, 0, 1).size(), kMinFrameBytes);
}

TEST(Engine, SendsEachDirectionAtItsRateAndCatchesUp) {
    Engine engine(settingsOf(3), 0);
    auto w = engine.poll(0);
    EXPECT_EQ(w.toA, buildFrame(Direction::AtoB, 0, 20));
    EXPECT_EQ(w.toB, buildFrame(Direction::BtoA, 0, 20));
    EXPECT_EQ(engine.nextSendAt(), 100'000U);
    EXPECT_TRUE(engine.poll(99'999).toA.empty());
    w = engine.poll(250'000);  // late: both frames due by then go at once
    EXPECT_EQ(w.toA, buildFrame(Direction::AtoB, 1, 20) + buildFrame(Direction::AtoB, 2, 20));
    EXPECT_TRUE(engine.sendingDone());
    // The drain runs from the last send at 250'000, not from when that frame was due at 200'000,
    // and its end at 1'250'000 counts as finished.
    EXPECT_FALSE(engine.finished(250'000 + kSecond - 1));
    EXPECT_TRUE(engine.finished(250'000 + kSecond));
}

TEST(Engine, CountsWholeLostCorruptedDuplicatedAndLateFrames) {
    Engine engine(settingsOf(8), 0);
    std::string sent[8];
    for (int i = 0; i < 8; ++i) {
        const auto at = static_cast<Micros>(i) * 100'000;
        sent[i] = engine.poll(at).toA;
        ASSERT_EQ(sent[i].size(), 20U);
    }
    std::string damaged = sent[2];
    // Byte 10 lies in the filling, so mark and sequence stay readable and only the checksum can
    // show the damage.
    damaged[10] = static_cast<char>(damaged[10] ^ 0x40);
    std::string damagedMark = sent[5];
    damagedMark[0] = 'W';
    // 0 whole in two pieces, 1 lost, 2 damaged, 3 whole, 3 again, then 6 before 4,
    // 5 with its mark damaged, 7 lost.
    feedB(engine, 50'000, sent[0].substr(0, 7));
    feedB(engine, 60'000, sent[0].substr(7));
    feedB(engine, 350'000, damaged + sent[3]);
    feedB(engine, 360'000, sent[3]);
    feedB(engine, 700'000, sent[6] + sent[4] + damagedMark);
    // Ten seconds is well past the drain, so frames still missing count as lost.
    const Report r = engine.report(10 * kSecond);
    EXPECT_EQ(r.aToB.sent, 8U);
    EXPECT_EQ(r.aToB.received, 4U);   // 0, 3, 6, 4
    EXPECT_EQ(r.aToB.corrupted, 2U);  // 2 and 5
    EXPECT_EQ(r.aToB.lost, 2U);       // 1 and 7
    EXPECT_EQ(r.aToB.duplicated, 1U);
    EXPECT_EQ(r.aToB.outOfOrder, 1U);
    // Corrupted frames count towards the loss: 4 of 8 sent did not arrive whole. The second copy
    // of frame 3 adds to neither side.
    EXPECT_DOUBLE_EQ(r.aToB.lossPercent(), 50.0);
    // Sorted, the delays are 50, 60, 100 and 300 ms; with an even number the lower of the middle
    // two is taken. Frame 0 is timed to its last piece at 60'000.
    EXPECT_EQ(r.aToB.latencyMedian, 60'000U);  // 60, 50, 100, 300 ms
    EXPECT_EQ(r.aToB.latencyMax, 300'000U);
    EXPECT_EQ(r.bToA.received, 0U);
    EXPECT_EQ(r.bToA.lost, 8U);
}

TEST(Engine, FramesStillUnderWayAreNotYetLost) {
    Engine engine(settingsOf(2), 0);
    const std::string first = engine.poll(0).toA;
    (void)engine.poll(100'000);
    feedB(engine, 80'000, first);
    // The second frame left at 100'000 and has been out for 200 ms, less than the one-second
    // drain. It turns into a loss once the full second has passed, as the later report shows.
    const Report early = engine.report(300'000);
    EXPECT_EQ(early.aToB.received, 1U);
    EXPECT_EQ(early.aToB.lost, 0U);
    const Report late = engine.report(100'000 + kSecond);
    EXPECT_EQ(late.aToB.lost, 1U);
}

TEST(Engine, StoppedSendsNoMoreAndThroughputIsAgainstTheLine) {
    Settings s = settingsOf(0);
    s.duration = 0;
    s.lineBaud = 9600;
    Engine engine(s, 0);
    const std::string frame = engine.poll(0).toA;
    feedB(engine, 500'000, frame);
    engine.stopSending(500'000);
    EXPECT_TRUE(engine.sendingDone());
    EXPECT_TRUE(engine.poll(900'000).toA.empty());
    const Report r = engine.report(500'000);
    // A character takes 10 bits on the line for 8 of data, so 9600 baud carries at most 7680 data
    // bits a second. One frame of 160 bits in half a second makes 320.
    EXPECT_DOUBLE_EQ(r.aToB.lineBitsPerSecond, 7680.0);
    EXPECT_DOUBLE_EQ(r.aToB.throughputBitsPerSecond, 20 * 8 * 2.0);
}

TEST(Report, TextCsvAndVerdictSayWhatTheCountsSay) {
    Engine engine(settingsOf(2), 1'000'000);
    const std::string first = engine.poll(1'000'000).toA;
    (void)engine.poll(1'100'000);
    feedB(engine, 1'050'000, first);
    const Report r = engine.report(5'000'000);
    const std::string text = reportText(r, "COM1", "COM2");
    EXPECT_NE(text.find("A to B (COM1 to COM2): sent 2, received 1, lost 1, corrupted 0, "
                        "duplicated 0, out of order 0 (loss 50.0%)\n"
                        "  latency: median 50.0 ms, 95th percentile 50.0 ms, max 50.0 ms\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("B to A (COM2 to COM1): sent 2, received 0, lost 2"), std::string::npos);
    // Both directions must stay within the limit: A to B lost 50% and B to A 100%. The limit
    // itself still passes, hence true at 100.0.
    EXPECT_FALSE(passed(r, 49.9));
    EXPECT_FALSE(passed(r, 50.0));  // B to A lost all
    EXPECT_TRUE(passed(r, 100.0));
    // The second argument is the zero of the time columns: a frame sent at 1'000'000 is listed at
    // 0.000000. A missing frame leaves its received and latency cells empty.
    const std::string csv = framesCsv(engine.frames(), 1'000'000);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "direction,sequence,sent_s,received_s,latency_ms,status");
    EXPECT_NE(csv.find("A to B,0,0.000000,0.050000,50.000,received\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("A to B,1,0.100000,,,missing\n"), std::string::npos);
    const auto json = reportJson(r, "COM1", "COM2", false);
    EXPECT_NE(json.find("\"passed\": false"), std::string::npos);
    EXPECT_NE(json.find("\"lossPercent\": 50.0"), std::string::npos) << json;
}

}  // namespace
}  // namespace vextan::linktest
