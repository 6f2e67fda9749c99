#include "emulator/serial_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host_driver.h"

namespace vextan::emulator {

void PrintTo(const Frame& f, std::ostream* os) {
    *os << f.baud << " baud, parity " << static_cast<int>(f.parity);
}

namespace {

std::vector<Character> sendAndTake(const std::string& bytes, const Frame& tx, const Frame& rx,
                                   Nanos at = 1'000'000) {
    SerialLine line;
    for (char c : bytes) {
        line.transmit(at, static_cast<std::uint8_t>(c), tx);
    }
    std::vector<Character> got;
    while (const auto c = line.receive(at + 10 * kNanosPerSecond, rx)) {
        got.push_back(*c);
    }
    return got;
}

std::string textOf(const std::vector<Character>& chars) {
    std::string text;
    for (const auto& c : chars) {
        text.push_back(static_cast<char>(c.byte));
    }
    return text;
}

class MatchedFormats : public ::testing::TestWithParam<Frame> {};

TEST_P(MatchedFormats, CarryEveryByteUnchanged) {
    const Frame frame = GetParam();
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const auto got = sendAndTake(all, frame, frame);
    ASSERT_EQ(got.size(), 256U);
    EXPECT_EQ(textOf(got), all);
    for (const auto& c : got) {
        EXPECT_FALSE(c.framingError);
        EXPECT_FALSE(c.parityError);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MatchedFormats,
                         ::testing::Values(Frame{1200, Parity::None}, Frame{9600, Parity::Even},
                                           Frame{19200, Parity::Odd}, Frame{57600, Parity::Mark},
                                           Frame{115200, Parity::Space},
                                           Frame{115200, Parity::None}));

TEST(SerialLine, CharacterIsTakenAtTheMiddleOfItsStopBit) {
    SerialLine line;
    const Frame frame{9600, Parity::None};
    const Nanos end = line.transmit(5000, 'A', frame);
    EXPECT_EQ(end, 5000 + 10 * kNanosPerSecond / 9600);
    EXPECT_EQ(line.nextCharacterAt(frame), 5000 + 19 * kNanosPerSecond / (2 * 9600));
    EXPECT_FALSE(line.receive(5000 + 9 * kNanosPerSecond / 9600, frame));
    const auto c = line.receive(end, frame);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->byte, 'A');
}

TEST(SerialLine, CharactersQueueBehindEachOther) {
    SerialLine line;
    const Frame frame{9600, Parity::Even};
    const Nanos first = line.transmit(0, 'x', frame);
    const Nanos second = line.transmit(0, 'y', frame);
    EXPECT_EQ(second, 2 * first);
    EXPECT_EQ(line.idleFrom(), second);
}

TEST(SerialLine, BaudMismatchTakesOtherCharactersDeterministically) {
    const Frame modem{9600, Parity::None};
    for (std::uint32_t baud : {1200U, 4800U, 19200U, 115200U}) {
        const auto first = sendAndTake("+++ATHV\r", {baud, Parity::None}, modem);
        const auto again = sendAndTake("+++ATHV\r", {baud, Parity::None}, modem);
        EXPECT_NE(textOf(first), "+++ATHV\r") << baud;
        EXPECT_EQ(textOf(first), textOf(again)) << baud;
    }
}

struct ParityCase {
    const char* name;
    Parity sent;
    Parity expected;
    std::string bytes;
    std::string taken;  ///< characters taken without any error
    int errors;         ///< characters taken with a framing or parity error
    friend void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.name; }
};

class ParityMismatch : public ::testing::TestWithParam<ParityCase> {};

TEST_P(ParityMismatch, ShowsAsTheHardwareShowsIt) {
    const ParityCase& c = GetParam();
    const auto got = sendAndTake(c.bytes, {9600, c.sent}, {9600, c.expected});
    std::string clean;
    int errors = 0;
    for (const auto& ch : got) {
        if (ch.framingError || ch.parityError) {
            ++errors;
        } else {
            clean.push_back(static_cast<char>(ch.byte));
        }
    }
    EXPECT_EQ(clean, c.taken);
    EXPECT_EQ(errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParityMismatch,
                         ::testing::Values(
                             // The stop bit lands where the parity bit belongs: '+' has four ones,
                             // so even parity wants 0 and sees 1.
                             ParityCase{"NoneIntoEven", Parity::None, Parity::Even, "+++", "", 3},
                             // Odd parity wants the 1 it sees, but the next start bit stands where
                             // the stop bit belongs. The receiver then starts on the first falling
                             // edge inside the second '+' (bit 13 of the stream: 0xA5, again
                             // without a stop bit) and then inside the third (bit 25: 0xF9, with
                             // the idle line as its stop bit).
                             ParityCase{"NoneIntoOdd", Parity::None, Parity::Odd, "+++", "\xF9", 2},
                             // The parity bit 0 of even parity lands on the stop bit.
                             ParityCase{"EvenIntoNone", Parity::Even, Parity::None, "+++", "", 3},
                             // The parity bit 1 of odd parity passes for a stop bit.
                             ParityCase{"OddIntoNone", Parity::Odd, Parity::None, "+++", "+++", 0},
                             ParityCase{"OddIntoEven", Parity::Odd, Parity::Even, "+++", "", 3},
                             ParityCase{"EvenIntoOdd", Parity::Even, Parity::Odd, "+++", "", 3},
                             ParityCase{"MarkIntoOdd", Parity::Mark, Parity::Odd, "+++", "+++", 0}),
                         test::ByName());

TEST(SerialLine, ReceiverOpenedInsideACharacterMissesIt) {
    SerialLine line;
    const Frame frame{9600, Parity::None};
    line.transmit(0, 'U', frame);
    line.restartReceiver(3 * kNanosPerSecond / 9600);  // three bits into the character
    const auto c = line.receive(kNanosPerSecond, frame);
    EXPECT_TRUE(!c || c->byte != 'U');
}

TEST(SerialLine, CutTransmitterLeavesTheCharacterBroken) {
    SerialLine line;
    const Frame frame{9600, Parity::None};
    line.transmit(0, 0x00, frame);
    line.cutTransmitter(4 * kNanosPerSecond / 9600);
    const auto c = line.receive(kNanosPerSecond, frame);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->byte, 0xF8) << "bits from the cut on read as idle line";
    EXPECT_EQ(line.idleFrom(), 4 * kNanosPerSecond / 9600);
}

}  // namespace
}  // namespace vextan::emulator
