/*
 * Covers the masking of key digits in a byte stream and the layout of one transcript line. KeyMask
 * carries its place in the command from byte to byte, so one object has to see the stream in
 * order.
 */
#include "emulator/transcript.h"

#include <gtest/gtest.h>

#include <string>

namespace vextan::emulator {
namespace {

std::string maskAll(KeyMask& mask, const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        out.push_back(static_cast<char>(mask.pass(static_cast<std::uint8_t>(c))));
    }
    return out;
}

TEST(KeyMask, HidesTheKeyUpToTheCarriageReturn) {
    KeyMask mask;
    // Each of the 32 digits becomes one asterisk, and the carriage return ends the masking, so
    // ATWR stays readable.
    EXPECT_EQ(maskAll(mask, "ATID3332\rATKY00112233445566778899AABBCCDDEEFF\rATWR\r"),
              "ATID3332\rATKY" + std::string(32, '*') + "\rATWR\r");
}

TEST(KeyMask, HidesAKeySplitOverSeveralReadsAndInLowerCase) {
    KeyMask mask;
    std::string out = maskAll(mask, "+++at");
    out += maskAll(mask, "ky0011");
    out += maskAll(mask, "2233\r");
    EXPECT_EQ(out, "+++atky********\r");
}

// The modem skips blanks in a command, so these are key writes too.
TEST(KeyMask, HidesTheKeyOfEverySpellingWithBlanks) {
    KeyMask mask;
    EXPECT_EQ(maskAll(mask, "AT KY0011\r"), "AT KY****\r");
    EXPECT_EQ(maskAll(mask, " A T K Y 00 11\r"), " A T K Y******\r");
}

TEST(KeyMask, LeavesOtherCommandsAlone) {
    KeyMask mask;
    EXPECT_EQ(maskAll(mask, "ATK\rATYK12\rKY12\r"), "ATK\rATYK12\rKY12\r");
}

TEST(Transcript, LineShowsTimeDirectionTextAndHex) {
    const std::string bytes = "OK\r\x01\"";
    const auto line =
        transcriptLine(12'345'678, "modem->host",
                       reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The time counts microseconds, so 12345678 prints as 12.345678. Control bytes and the quote
    // are escaped in the text, while the hex part shows them raw.
    EXPECT_EQ(line, "    12.345678 modem->host \"OK\\r\\x01\\\"\" 4F 4B 0D 01 22");
}

}  // namespace
}  // namespace vextan::emulator
