/*
 * Pins down what a host on the serial line sees of the modem model: guard times, command answers,
 * saved state, line settings, garbling and injected faults. The tests talk through Host, which
 * advances the model event by event on virtual time and records each byte it gets back with its
 * time. Most tests start from inCommandMode, send commands with ask, and then compare the answer,
 * CR included, or look into host.modem. Each ask moves the clock on by its wait, 200 ms unless
 * told otherwise, and that time counts towards the modem's command timeout.
 */
#include "emulator/modem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host_driver.h"

namespace vextan::emulator::test {
namespace {

// Only the identity is replaced; the guard time, the command timeout and the other settings keep
// their defaults.
ModemConfig configOf(Family family, int series = 1) {
    ModemConfig config;
    config.identity = defaultIdentity(family, series);
    return config;
}

/// A host already in command mode with a modem of the family.
Host inCommandMode(ModemConfig config = {}) {
    // With the default guard time "+++" goes out at 1050 ms and the helper returns with the clock
    // at 2150 ms. A failed entry is recorded but does not stop the calling test.
    Host host(std::move(config));
    EXPECT_EQ(host.enterCommandMode(), "OK\r");
    return host;
}

// ---------------------------------------------------------------------------
// "+++" and its guard times

struct GuardCase {
    const char* name;
    // Times count from the opening of the port at 0 and must ascend. The list must not be empty,
    // because the test takes its end time from the last entry.
    std::vector<std::pair<Micros, std::string>> sends;
    /// When "OK" may come at the earliest (the last '+' sent plus the guard time);
    /// nothing when no "OK" must come.
    std::optional<Micros> okFrom;
    Micros guard = 1000 * kMs;
    // GoogleTest calls this to name the case in its messages.
    friend void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }
};

class GuardTime : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardTime, OkOnlyAfterSilenceOnBothSides) {
    const GuardCase& c = GetParam();
    ModemConfig config;
    config.guardTime = c.guard;
    Host host(config);
    for (const auto& [at, text] : c.sends) {
        host.sendAt(at, text);
    }
    // Three guard times after the last send are enough for any "OK" still due, so silence up to
    // here means that none is coming.
    host.runTo(c.sends.back().first + 3 * c.guard);
    const std::string got = host.receivedSince(0);
    if (!c.okFrom) {
        EXPECT_EQ(got, "");
        EXPECT_FALSE(host.modem.inCommandMode());
        return;
    }
    EXPECT_EQ(got, "OK\r");
    EXPECT_TRUE(host.modem.inCommandMode());
    const auto okAt = host.firstArrivalSince(0);
    ASSERT_TRUE(okAt);
    EXPECT_GE(*okAt, *c.okFrom) << "OK came before the trailing silence was over";
    // The 20 ms leave room for the characters' time on the line: three pluses alone take about 3.1
    // ms at 9600 baud.
    EXPECT_LE(*okAt, *c.okFrom + 20 * kMs) << "OK came late";
}

// The cases lie close to either side of the limit. A byte at 510 ms leaves 990 ms before the "+++"
// at 1500 ms and spoils it, one at 490 ms leaves over 1000 ms and does not. Pluses may come apart,
// and the trailing guard time then counts from the last one: 2100 + 1000 gives 3100 ms. A pause of
// 1100 ms between them breaks the sequence. A spoiled try does no lasting harm, as the next "+++"
// after a full silence works.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardTime,
    ::testing::Values(
        GuardCase{"SilenceOnBothSides", {{1500 * kMs, "+++"}}, 2500 * kMs},
        GuardCase{"ByteHalfAGuardBefore", {{1000 * kMs, "x"}, {1500 * kMs, "+++"}}, std::nullopt},
        GuardCase{
            "ByteJustInsideTheGuardBefore", {{510 * kMs, "x"}, {1500 * kMs, "+++"}}, std::nullopt},
        GuardCase{
            "ByteJustOutsideTheGuardBefore", {{490 * kMs, "x"}, {1500 * kMs, "+++"}}, 2500 * kMs},
        GuardCase{"ByteHalfAGuardAfter", {{1500 * kMs, "+++"}, {2000 * kMs, "x"}}, std::nullopt},
        GuardCase{
            "ByteJustInsideTheGuardAfter", {{1500 * kMs, "+++"}, {2490 * kMs, "x"}}, std::nullopt},
        GuardCase{
            "PlusInsideTheGuardAfter", {{1500 * kMs, "+++"}, {2200 * kMs, "+"}}, std::nullopt},
        GuardCase{"TwoPluses", {{1500 * kMs, "++"}}, std::nullopt},
        GuardCase{"FourPluses", {{1500 * kMs, "++++"}}, std::nullopt},
        GuardCase{"PlusesSpreadWithinTheGuard",
                  {{1500 * kMs, "+"}, {1800 * kMs, "+"}, {2100 * kMs, "+"}},
                  3100 * kMs},
        GuardCase{"GuardLongPauseBeforeTheThirdPlus",
                  {{1500 * kMs, "++"}, {2600 * kMs, "+"}},
                  std::nullopt},
        GuardCase{"TooSoonAfterPowerOn", {{500 * kMs, "+++"}}, std::nullopt},
        GuardCase{"SecondTryAfterASpoiledOne",
                  {{1000 * kMs, "x"}, {1500 * kMs, "+++"}, {3000 * kMs, "+++"}},
                  4000 * kMs},
        GuardCase{"ShortGuardTime", {{300 * kMs, "+++"}}, 500 * kMs, 200 * kMs},
        GuardCase{"ShortGuardTimeByteAfter",
                  {{300 * kMs, "+++"}, {450 * kMs, "x"}},
                  std::nullopt,
                  200 * kMs}),
    ByName());

TEST(GuardTime, ByteAfterTheOkDoesNotUndoIt) {
    Host host;
    host.sendAt(1500 * kMs, "+++");
    // The "OK" is out shortly after 2500 ms, so this byte comes too late to spoil the guard time.
    // Without a CR it is an unfinished command line and gets no answer.
    host.sendAt(2600 * kMs, "x");
    host.runTo(3000 * kMs);
    EXPECT_EQ(host.receivedSince(0), "OK\r");
    EXPECT_TRUE(host.modem.inCommandMode());
}

TEST(DataMode, EveryByteIsDataOutsideCommandMode) {
    Host host;
    host.sendAt(1500 * kMs, "ATHV\r");
    host.runTo(3 * kSec);
    EXPECT_EQ(host.receivedSince(0), "");
    // The data is passed on unchanged, with its CR.
    EXPECT_EQ(host.modem.radioData(), "ATHV\r");
}

// ---------------------------------------------------------------------------
// Leaving command mode

TEST(CommandMode, AtcnLeavesIt) {
    Host host = inCommandMode();
    EXPECT_EQ(host.ask("ATCN\r"), "OK\r");
    EXPECT_FALSE(host.modem.inCommandMode());
    EXPECT_EQ(host.ask("ATHV\r"), "");
    // The exact match also shows that neither the "+++" nor the ATCN was passed on as data.
    EXPECT_EQ(host.modem.radioData(), "ATHV\r");
}

TEST(CommandMode, EndsAfterTheTimeoutWithoutACommand) {
    Host host = inCommandMode();
    // The helper returns a little under 100 ms after the "OK", so `entered` lies slightly later
    // than the true start of the timeout.
    const Micros entered = host.now;
    host.runTo(entered + 9 * kSec);
    EXPECT_EQ(host.ask("ATHV\r"), "1846\r") << "9 s of silence must not end command mode";
    host.runTo(entered + 18 * kSec);
    const Micros last = host.now;
    EXPECT_EQ(host.ask("ATHV\r"), "1846\r") << "each command starts the timeout again";
    // The timeout is 10 s from the last command. ATHV is in about 5 ms after `last`, so command
    // mode must still hold at 9900 ms and be over at 10010 ms.
    host.runTo(last + 9900 * kMs);
    EXPECT_TRUE(host.modem.inCommandMode());
    host.runTo(last + 10010 * kMs);
    EXPECT_FALSE(host.modem.inCommandMode());
    EXPECT_EQ(host.ask("ATHV\r"), "");
}

TEST(CommandMode, TimeoutIsConfigurable) {
    ModemConfig config;
    config.commandTimeout = 3 * kSec;
    Host host = inCommandMode(config);
    // 3.1 s is past the configured timeout but far short of the default 10 s, so only the setting
    // can have ended command mode.
    host.runTo(host.now + 3100 * kMs);
    EXPECT_FALSE(host.modem.inCommandMode());
}

TEST(CommandMode, PlusPlusPlusInCommandModeIsAnsweredAndKeepsIt) {
    Host host = inCommandMode();
    // The helper keeps the guard times here too; the modem answers the sequence again instead of
    // taking it as a command line.
    EXPECT_EQ(host.enterCommandMode(), "OK\r");
    EXPECT_TRUE(host.modem.inCommandMode());
    EXPECT_EQ(host.ask("ATHV\r"), "1846\r");
}

TEST(CommandMode, PlusesInsideACommandLineAreJustCharacters) {
    Host host = inCommandMode();
    // This line stays open without its CR, and the silence around the pluses does not close it.
    host.sendAt(host.now, "AT");
    EXPECT_EQ(host.enterCommandMode(), "");
    // The CR ends the line "AT+++", which is no command. "AT" alone would have been answered with
    // "OK", so the pluses were kept.
    EXPECT_EQ(host.ask("\r"), "ERROR\r");
}

// ---------------------------------------------------------------------------
// Registers: ranges and forms

struct RegisterCase {
    const char* name;
    Family family;
    // The series moves the range of CH: series 1 takes C to 17, series 3 takes B to 19. Families
    // other than Band24 pass 0.
    int series;
    // The exchanges run in order on one modem, so an answer may depend on a value set by an
    // earlier entry.
    std::vector<std::pair<std::string, std::string>> exchanges;  // command, answer
    friend void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }
};

class Registers : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(Registers, AnswerAsTheFamilyDoes) {
    const RegisterCase& c = GetParam();
    Host host = inCommandMode(configOf(c.family, c.series));
    for (const auto& [command, answer] : c.exchanges) {
        EXPECT_EQ(host.ask(command), answer) << "command " << command;
    }
}

using Ex = std::vector<std::pair<std::string, std::string>>;

// Values are hexadecimal in both directions and are read back in upper case without leading zeros:
// "0C" comes back as "C". A refused value leaves the register alone, as in ChannelSeries3, where
// CH is still 19 after 1A and A were refused. Blanks are dropped before the value is looked at, so
// "FF FF" is FFFF, and a parameter of blanks alone is a read. A register that the family lacks
// answers "ERROR" to reads and writes alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, Registers,
    ::testing::Values(
        RegisterCase{"Factory24", Family::Band24, 1,
                     Ex{{"ATCH\r", "C\r"},
                        {"ATID\r", "3332\r"},
                        {"ATDH\r", "0\r"},
                        {"ATDL\r", "0\r"},
                        {"ATMY\r", "0\r"},
                        {"ATPL\r", "4\r"},
                        {"ATBD\r", "3\r"},
                        {"ATNB\r", "0\r"},
                        {"ATD6\r", "0\r"},
                        {"ATD7\r", "0\r"},
                        {"ATEE\r", "0\r"},
                        {"ATHV\r", "1846\r"},
                        {"ATVR\r", "10CD\r"},
                        {"ATSH\r", "13A200\r"},
                        {"ATSL\r", "40A1B2C3\r"}}},
        RegisterCase{"Factory868", Family::Band868, 0,
                     Ex{{"ATID\r", "7FFF\r"},
                        {"ATDH\r", "0\r"},
                        {"ATDL\r", "FFFF\r"},
                        {"ATPL\r", "4\r"},
                        {"ATBD\r", "3\r"},
                        {"ATNB\r", "0\r"},
                        {"ATD6\r", "0\r"},
                        {"ATD7\r", "0\r"},
                        {"ATEE\r", "0\r"},
                        {"ATTP\r", "19\r"},
                        {"ATDC\r", "0\r"},
                        {"ATHV\r", "1D44\r"}}},
        RegisterCase{"Factory920", Family::Band920, 0,
                     Ex{{"ATHP\r", "0\r"},
                        {"ATID\r", "3332\r"},
                        {"ATDT\r", "0\r"},
                        {"ATPL\r", "4\r"},
                        {"ATBD\r", "3\r"},
                        {"ATNB\r", "0\r"},
                        {"ATCS\r", "0\r"},
                        {"ATRT\r", "0\r"},
                        {"ATRP\r", "28\r"},
                        {"ATHV\r", "2345\r"}}},
        RegisterCase{"ChannelSeries1", Family::Band24, 1,
                     Ex{{"ATCHB\r", "ERROR\r"},
                        {"ATCH18\r", "ERROR\r"},
                        {"ATCH17\r", "OK\r"},
                        {"ATCH\r", "17\r"},
                        {"ATCHd\r", "OK\r"},
                        {"ATCH\r", "D\r"},
                        {"ATCH0C\r", "OK\r"},
                        {"ATCH\r", "C\r"}}},
        RegisterCase{"ChannelSeries2", Family::Band24, 2,
                     Ex{{"ATCHB\r", "ERROR\r"}, {"ATCH17\r", "OK\r"}, {"ATCH18\r", "ERROR\r"}}},
        RegisterCase{"ChannelSeries3", Family::Band24, 3,
                     Ex{{"ATCH\r", "C\r"},
                        {"ATCHB\r", "OK\r"},
                        {"ATCH\r", "B\r"},
                        {"ATCH19\r", "OK\r"},
                        {"ATCH1A\r", "ERROR\r"},
                        {"ATCHA\r", "ERROR\r"},
                        {"ATCH\r", "19\r"}}},
        RegisterCase{"Ranges24", Family::Band24, 1,
                     Ex{{"ATPL5\r", "ERROR\r"},
                        {"ATPL0\r", "OK\r"},
                        {"ATBD7\r", "OK\r"},
                        {"ATBD8\r", "ERROR\r"},
                        {"ATNB4\r", "OK\r"},
                        {"ATNB5\r", "ERROR\r"},
                        {"ATD61\r", "OK\r"},
                        {"ATD62\r", "ERROR\r"},
                        {"ATD74\r", "OK\r"},
                        {"ATD77\r", "OK\r"},
                        {"ATD72\r", "ERROR\r"},
                        {"ATEE1\r", "OK\r"},
                        {"ATEE2\r", "ERROR\r"},
                        {"ATMYFFFF\r", "OK\r"},
                        {"ATMY10000\r", "ERROR\r"},
                        {"ATDLFFFFFFFF\r", "OK\r"},
                        {"ATDL\r", "FFFFFFFF\r"},
                        {"ATDH123456789\r", "ERROR\r"}}},
        RegisterCase{"Ranges868", Family::Band868, 0,
                     Ex{{"ATID8000\r", "ERROR\r"},
                        {"ATID7FFE\r", "OK\r"},
                        {"ATBD7\r", "OK\r"},
                        {"ATPL5\r", "ERROR\r"},
                        {"ATD77\r", "OK\r"},
                        {"ATTP19\r", "ERROR\r"}}},
        RegisterCase{"Ranges920", Family::Band920, 0,
                     Ex{{"ATPL5\r", "ERROR\r"},
                        {"ATBD7\r", "ERROR\r"},
                        {"ATBD6\r", "OK\r"},
                        {"ATHP7\r", "ERROR\r"},
                        {"ATHP6\r", "OK\r"},
                        {"ATIDF\r", "ERROR\r"},
                        {"ATID10\r", "OK\r"},
                        {"ATID8000\r", "ERROR\r"},
                        {"ATCS4\r", "OK\r"},
                        {"ATCS5\r", "ERROR\r"},
                        {"ATRT2\r", "OK\r"},
                        {"ATRT3\r", "ERROR\r"},
                        {"ATRP28\r", "OK\r"},
                        {"ATRP100\r", "ERROR\r"},
                        {"ATDTFFFF\r", "OK\r"},
                        {"ATDT\r", "FFFF\r"}}},
        RegisterCase{"RegistersTheFamilyLacks24", Family::Band24, 1,
                     Ex{{"ATHP\r", "ERROR\r"},
                        {"ATDT\r", "ERROR\r"},
                        {"ATCS\r", "ERROR\r"},
                        {"ATRT0\r", "ERROR\r"},
                        {"ATRP28\r", "ERROR\r"},
                        {"ATTP\r", "ERROR\r"},
                        {"ATDC\r", "ERROR\r"}}},
        RegisterCase{"RegistersTheFamilyLacks868", Family::Band868, 0,
                     Ex{{"ATCH\r", "ERROR\r"},
                        {"ATMY\r", "ERROR\r"},
                        {"ATHP\r", "ERROR\r"},
                        {"ATCS3\r", "ERROR\r"},
                        {"ATRP28\r", "ERROR\r"}}},
        RegisterCase{"RegistersTheFamilyLacks920", Family::Band920, 0,
                     Ex{{"ATCH\r", "ERROR\r"},
                        {"ATDH\r", "ERROR\r"},
                        {"ATDL\r", "ERROR\r"},
                        {"ATMY\r", "ERROR\r"},
                        {"ATD6\r", "ERROR\r"},
                        {"ATD77\r", "ERROR\r"},
                        {"ATEE\r", "ERROR\r"},
                        {"ATKY00112233445566778899AABBCCDDEEFF\r", "ERROR\r"},
                        {"ATTP\r", "ERROR\r"}}},
        RegisterCase{"BlanksInsideAParameterAreIgnored", Family::Band24, 1,
                     Ex{{"ATDL12\r", "OK\r"},
                        {"ATDL0       \r", "OK\r"},
                        {"ATDL\r", "0\r"},
                        {"ATDLFF FF    \r", "OK\r"},
                        {"ATDL\r", "FFFF\r"},
                        {"ATID    \r", "3332\r"},
                        {"ATPL 2\r", "OK\r"},
                        {"ATPL\r", "2\r"}}},
        RegisterCase{"FormsThatAreRefused", Family::Band24, 1,
                     Ex{{"ATPL-1\r", "ERROR\r"},
                        {"ATPLx\r", "ERROR\r"},
                        {"ATIDG\r", "ERROR\r"},
                        {"ATVR1\r", "ERROR\r"},
                        {"ATHV18\r", "ERROR\r"},
                        {"ATCN1\r", "ERROR\r"},
                        {"ATWR1\r", "ERROR\r"},
                        {"HELLO\r", "ERROR\r"},
                        {"ATX\r", "ERROR\r"},
                        {"ATZZ\r", "ERROR\r"},
                        {"AT\r", "OK\r"}}},
        RegisterCase{
            "EitherCase", Family::Band24, 1,
            Ex{{"atpl1\r", "OK\r"}, {"ATPL\r", "1\r"}, {"ATIDab\r", "OK\r"}, {"ATID\r", "AB\r"}}},
        RegisterCase{"UnknownFamilyHasOnlyItsIdentity", Family::Unknown, 0,
                     Ex{{"ATHV\r", "5A5A\r"},
                        {"ATVR\r", "1000\r"},
                        {"ATPL\r", "ERROR\r"},
                        {"ATCN\r", "OK\r"}}}),
    ByName());

TEST(Registers, OverlongLineIsAnError) {
    Host host = inCommandMode();
    // Blanks would be dropped from the value, so only the length can make it fail.
    EXPECT_EQ(host.ask("ATID" + std::string(120, ' ') + "1234\r"), "ERROR\r");
    // The refused line changed nothing; the factory value is still there.
    EXPECT_EQ(host.ask("ATID\r"), "3332\r");
    // This line has 88 characters before its CR and is taken, the one above had 128; the limit
    // lies between them.
    EXPECT_EQ(host.ask("ATID" + std::string(80, ' ') + "1234\r"), "OK\r");
}

TEST(Registers, IdentityRepliesAreSettable) {
    ModemConfig config = configOf(Family::Band24, 3);
    // The four texts are given back as they stand here, whatever the family and series would have
    // supplied.
    config.identity.hardwareVersion = "4153";
    config.identity.firmwareVersion = "20A7";
    config.identity.serialHigh = "0";
    config.identity.serialLow = "1";
    Host host = inCommandMode(config);
    EXPECT_EQ(host.ask("ATHV\r"), "4153\r");
    EXPECT_EQ(host.ask("ATVR\r"), "20A7\r");
    EXPECT_EQ(host.ask("ATSH\r"), "0\r");
    EXPECT_EQ(host.ask("ATSL\r"), "1\r");
}

TEST(Registers, TemperatureAndDutyCycleAreHex) {
    Host host = inCommandMode(configOf(Family::Band868));
    // Negative temperatures are expected as the 16-bit complement of their amount: 1 gives FFFE
    // and 10, which is 000A, gives FFF5. Two's complement would be FFFF and FFF6.
    host.modem.setTemperature(-1);
    EXPECT_EQ(host.ask("ATTP\r"), "FFFE\r");
    host.modem.setTemperature(-10);
    EXPECT_EQ(host.ask("ATTP\r"), "FFF5\r");
    host.modem.setTemperature(26);
    EXPECT_EQ(host.ask("ATTP\r"), "1A\r");
    host.modem.setDutyCycle(1000);
    EXPECT_EQ(host.ask("ATDC\r"), "3E8\r");
}

// ---------------------------------------------------------------------------
// The AES key

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

TEST(AesKey, IsTakenButNeverReadBack) {
    Host host = inCommandMode();
    EXPECT_FALSE(host.modem.keySet());
    EXPECT_EQ(host.ask(std::string("ATKY") + kKey + "\r"), "OK\r");
    EXPECT_TRUE(host.modem.keyMatches(kKey));
    // Asking for the key is answered with a bare "OK", which tells neither the key nor whether one
    // is set.
    const std::string read = host.ask("ATKY\r");
    EXPECT_EQ(read, "OK\r");
    EXPECT_EQ(read.find("0011"), std::string::npos);
    EXPECT_FALSE(host.modem.value("KY"));
}

TEST(AesKey, FormsTable) {
    // Blanks are dropped before the digits are counted, and exactly 32 hexadecimal digits of
    // either case must remain.
    const std::vector<std::pair<std::string, std::string>> cases{
        {std::string("ATKY") + kKey, "OK\r"},
        {"ATKY0011223344556677 8899aabbccddeeff", "OK\r"},
        {"ATKY0011223344556677889AABBCCDDEEFF", "ERROR\r"},    // 31 digits
        {"ATKY00112233445566778899AABBCCDDEEFF0", "ERROR\r"},  // 33 digits
        {"ATKY00112233445566778899AABBCCDDEEFG", "ERROR\r"},
        {"ATKY" + std::string(32, ' '), "OK\r"},  // nothing left: a read, the key stays
    };
    for (const auto& [command, answer] : cases) {
        // Each form gets a fresh modem, so no key from an earlier case is left in it.
        Host host = inCommandMode();
        EXPECT_EQ(host.ask(command + "\r"), answer) << command;
    }
}

TEST(AesKey, NeverAppearsInTheExchangeLogOrTheState) {
    Host host = inCommandMode();
    host.ask(std::string("ATKY") + kKey + "\r");
    // The state text is checked after a save, when the key has become part of what is stored.
    host.ask("ATWR\r");
    bool found = false;
    for (const auto& e : host.modem.exchanges()) {
        if (e.command.starts_with("ATKY")) {
            found = true;
            // One asterisk stands for each digit, so the log still shows how long the parameter
            // was.
            EXPECT_EQ(e.command, "ATKY" + std::string(32, '*'));
        }
    }
    // Without this the loop would also pass on a log that held no ATKY at all.
    EXPECT_TRUE(found);
    const std::string state = host.modem.savedState();
    EXPECT_EQ(state.find("AABB"), std::string::npos);
    EXPECT_NE(state.find("KY=set"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Saving and power cycles

TEST(Save, PowerCycleKeepsOnlyWhatWasSaved) {
    Host host = inCommandMode();
    EXPECT_EQ(host.ask("ATPL2\r"), "OK\r");
    EXPECT_EQ(host.ask("ATID1234\r"), "OK\r");
    EXPECT_EQ(host.ask(std::string("ATKY") + kKey + "\r"), "OK\r");
    EXPECT_EQ(host.ask("ATWR\r"), "OK\r");
    // This and the channel change come after ATWR, so the power cycle must undo both: PL goes back
    // to the saved 2, CH to the C it had when the save was made.
    EXPECT_EQ(host.ask("ATPL1\r"), "OK\r");
    EXPECT_EQ(host.ask("ATCHD\r"), "OK\r");
    EXPECT_EQ(host.modem.saveCount(), 1U);

    host.modem.powerCycle(host.now);
    EXPECT_FALSE(host.modem.inCommandMode());
    EXPECT_EQ(host.ask("ATPL\r"), "") << "after a power cycle the modem is in data mode";
    // The reads below make sense only in command mode, so a failed entry ends the test.
    ASSERT_EQ(host.enterCommandMode(), "OK\r");
    EXPECT_EQ(host.ask("ATPL\r"), "2\r");
    EXPECT_EQ(host.ask("ATID\r"), "1234\r");
    EXPECT_EQ(host.ask("ATCH\r"), "C\r");
    EXPECT_TRUE(host.modem.keyMatches(kKey));
}

TEST(Save, WithoutAtwrThePowerCycleBringsBackTheFactoryValues) {
    Host host = inCommandMode(configOf(Family::Band868));
    host.ask("ATIDABC\r");
    host.ask(std::string("ATKY") + kKey + "\r");
    // Leaving command mode does not save; only ATWR does.
    host.ask("ATCN\r");
    host.modem.powerCycle(host.now);
    ASSERT_EQ(host.enterCommandMode(), "OK\r");
    EXPECT_EQ(host.ask("ATID\r"), "7FFF\r");
    EXPECT_FALSE(host.modem.keySet());
}

TEST(Save, PowerCycleCutsAnAnswerHalfSent) {
    Host host = inCommandMode();
    const Micros start = host.now;
    host.sendAt(start, "ATSL\r");
    // Five characters in take 5.2 ms and the work 2 ms, so the first character of the answer is
    // complete at about 8.3 ms. At 9 ms the rest is still to come.
    host.runTo(start + 9 * kMs);  // the 9-byte answer takes 9.4 ms at 9600 baud
    host.modem.powerCycle(host.now);
    host.runTo(start + 100 * kMs);
    EXPECT_NE(host.receivedSince(start), "40A1B2C3\r");
    // The CR is the last byte of the answer and was cut off with the others, so the configuration
    // program would see no line.
    EXPECT_FALSE(firstLine(host.receivedSince(start)));
}

TEST(Save, StateTextRoundTrips) {
    Host host = inCommandMode(configOf(Family::Band24, 3));
    host.ask("ATCH19\r");
    host.ask("ATDH13A200\r");
    host.ask("ATBD5\r");
    host.ask(std::string("ATKY") + kKey + "\r");
    host.ask("ATWR\r");
    host.ask("ATPL0\r");  // not saved

    // The receiving modem needs the same family and series, since loadState refuses a text made
    // for another one.
    Modem restored(configOf(Family::Band24, 3));
    std::string error;
    ASSERT_TRUE(restored.loadState(host.modem.savedState(), error)) << error;
    EXPECT_EQ(restored.value("CH"), "19");
    EXPECT_EQ(restored.value("DH"), "13A200");
    // PL was set to 0 only after the save, so the text carries the factory value.
    EXPECT_EQ(restored.value("PL"), "4");
    // A loaded rate is in force at once, while one set by ATBD waits until command mode ends.
    EXPECT_EQ(restored.lineFrame().baud, 38400U);
    EXPECT_TRUE(restored.keySet());
    EXPECT_FALSE(restored.keyMatches(kKey)) << "the state holds no key, only that one was set";
}

TEST(Save, StateTextThatDoesNotFitIsRefused) {
    // In order: another family, another series, a channel outside the range of series 1, a rate
    // this family lacks, a register it lacks, key digits where only the word "set" is taken, and a
    // line without a value.
    const std::vector<std::pair<Family, std::string>> bad{
        {Family::Band868, "family=24\n"}, {Family::Band24, "family=24\nseries=3\n"},
        {Family::Band24, "CH=1A\n"},      {Family::Band920, "BD=7\n"},
        {Family::Band920, "DH=0\n"},      {Family::Band24, "KY=00112233445566778899AABBCCDDEEFF\n"},
        {Family::Band24, "PL\n"},
    };
    for (const auto& [family, text] : bad) {
        Modem modem(configOf(family));
        std::string error;
        EXPECT_FALSE(modem.loadState(text, error)) << text;
        // A refusal must come with a reason in the error text.
        EXPECT_FALSE(error.empty());
    }
}

// ---------------------------------------------------------------------------
// Interface rate and parity

TEST(Interface, NewRateTakesEffectWhenCommandModeIsLeft) {
    Host host = inCommandMode();
    EXPECT_EQ(host.ask("ATBD4\r"), "OK\r");
    EXPECT_EQ(host.ask("ATBD\r"), "4\r") << "still answering at 9600 baud";
    EXPECT_EQ(host.modem.lineFrame().baud, 9600U);
    EXPECT_EQ(host.ask("ATCN\r"), "OK\r") << "the OK of ATCN still goes out at 9600 baud";
    // The change comes after the "OK" of ATCN has gone out, so the host gets that answer before it
    // must switch rates itself.
    EXPECT_EQ(host.modem.lineFrame().baud, 19200U);

    EXPECT_NE(host.enterCommandMode(), "OK\r") << "the host at 9600 no longer reaches it";
    // The host follows to the new rate; the modem has been at 19200 baud since ATCN.
    host.modem.hostLine(host.now, {19200, Parity::None});
    host.runTo(host.now + 3 * kSec);  // let the garbled bytes' command mode end
    EXPECT_EQ(host.enterCommandMode(), "OK\r");
}

TEST(Interface, NewParityTakesEffectAtTheTimeout) {
    Host host = inCommandMode();
    EXPECT_EQ(host.ask("ATNB1\r"), "OK\r");
    EXPECT_EQ(host.modem.lineFrame().parity, Parity::None);
    // The ask above has already used 200 ms since the command, so 10 more seconds are past the
    // timeout.
    host.runTo(host.now + 10 * kSec);
    EXPECT_FALSE(host.modem.inCommandMode());
    EXPECT_EQ(host.modem.lineFrame().parity, Parity::Even);
    host.modem.hostLine(host.now, {9600, Parity::Even});
    EXPECT_EQ(host.enterCommandMode(), "OK\r");
}

// One change of the modem's parity, from the setting it starts with to the one given by ATNB.
struct ParityChange {
    Parity from;
    Parity to;
    friend void PrintTo(const ParityChange& c, std::ostream* os) {
        *os << "parity " << static_cast<int>(c.from) << " to " << static_cast<int>(c.to);
    }
};

class ParityChangeOnAPty : public ::testing::TestWithParam<ParityChange> {};

// A pseudo-terminal carries no parity, so the host's receiver takes whatever frame the
// modem sends in. The "OK" of ATCN still goes out in the old frame; a driver that looks
// late, after the new parity has taken effect, must still hand it over whole.
TEST_P(ParityChangeOnAPty, OkOfAtcnArrivesWholeHoweverLateTheDriverLooks) {
    const ParityChange change = GetParam();
    // The "OK" takes about 3 ms on the line, so looking up to 8 ms late covers moments before and
    // after the change of parity.
    for (Micros late = 0; late <= 8 * kMs; late += kMs) {
        SCOPED_TRACE(::testing::Message() << "looking " << late / kMs << " ms late");
        // A parity of nullopt marks a host that cannot see the modem's parity and takes its frames
        // as they come.
        Host host(ModemConfig{}, HostLine{9600, std::nullopt});
        // The starting parity has to be in place before the first exchange; the numbers of Parity
        // are the values of NB.
        ASSERT_TRUE(host.modem.preset("NB", std::to_string(static_cast<int>(change.from))));
        host.lateness = late;
        ASSERT_EQ(host.enterCommandMode(), "OK\r");
        EXPECT_EQ(host.ask("ATNB" + std::to_string(static_cast<int>(change.to)) + "\r"), "OK\r");
        EXPECT_EQ(host.ask("ATCN\r"), "OK\r");
        EXPECT_EQ(host.modem.lineFrame().parity, change.to);
        EXPECT_EQ(host.enterCommandMode(), "OK\r") << "the host follows the new parity";
    }
}

// Five parities give 25 pairs, including those that keep the parity, where ATNB must do no harm
// either.
std::vector<ParityChange> everyParityChange() {
    constexpr std::array kParities{Parity::None, Parity::Even, Parity::Odd, Parity::Mark,
                                   Parity::Space};
    std::vector<ParityChange> changes;
    for (Parity from : kParities) {
        for (Parity to : kParities) {
            changes.push_back({from, to});
        }
    }
    return changes;
}

INSTANTIATE_TEST_SUITE_P(Parities, ParityChangeOnAPty, ::testing::ValuesIn(everyParityChange()));

// ---------------------------------------------------------------------------
// The line: garbling on a mismatch

struct LineSetting {
    std::uint32_t baud;
    Parity parity;
    friend void PrintTo(const LineSetting& s, std::ostream* os) {
        *os << s.baud << " baud, parity " << static_cast<int>(s.parity);
    }
};

// The position of a rate is its BD value: 9600 stands at 3, the factory setting, and 19200 at 4.
// The order must not change.
constexpr std::array<std::uint32_t, 8> kBauds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A rate missing from the list gives 8, which BD does not take, so the preset in the caller fails
// and shows the mistake.
std::string indexOf(std::uint32_t baud) {
    return std::to_string(std::find(kBauds.begin(), kBauds.end(), baud) - kBauds.begin());
}

/// A modem set to `modem` and a host on `host` that has sent "+++".
struct Probe {
    // Kept together with the answer so that a test can still look into the modem after the probe,
    // for instance at radioData.
    std::unique_ptr<Host> host;
    std::string got;  ///< what the host received
};

Probe probe(LineSetting modem, LineSetting host) {
    Probe p{std::make_unique<Host>(ModemConfig{}, HostLine{host.baud, host.parity}), {}};
    // The presets set the modem's side only. The host keeps the line it was opened with, so the
    // two can differ on purpose.
    EXPECT_TRUE(p.host->modem.preset("BD", indexOf(modem.baud)));
    EXPECT_TRUE(p.host->modem.preset("NB", std::to_string(static_cast<int>(modem.parity))));
    p.got = p.host->enterCommandMode();
    return p;
}

class Discovery : public ::testing::TestWithParam<LineSetting> {};

// Tries the 24 combinations of eight rates and three parities, each on a fresh modem. A mismatch
// may bring back bytes, but they must not read as "OK" to the configuration program.
TEST_P(Discovery, OnlyTheModemsOwnSettingGetsOk) {
    const LineSetting modem = GetParam();
    int hits = 0;
    for (Parity parity : {Parity::None, Parity::Odd, Parity::Even}) {
        for (std::uint32_t baud : kBauds) {
            const std::string got = probe(modem, {baud, parity}).got;
            const bool match = baud == modem.baud && parity == modem.parity;
            if (match) {
                EXPECT_EQ(got, "OK\r");
            } else {
                // The comparison uses the first line, not the raw bytes, because leading control
                // bytes would be skipped and could leave an "OK" behind them.
                EXPECT_NE(firstLine(got), std::optional<std::string>("OK"))
                    << "host " << baud << " parity " << static_cast<int>(parity) << " got OK";
            }
            hits += firstLine(got) == std::optional<std::string>("OK") ? 1 : 0;
        }
    }
    EXPECT_EQ(hits, 1);
}

// Each setting must be among the rates and parities that the test tries. Mark or Space would find
// no match and fail the count of one hit.
INSTANTIATE_TEST_SUITE_P(
    Settings, Discovery,
    ::testing::Values(LineSetting{1200, Parity::None}, LineSetting{9600, Parity::None},
                      LineSetting{9600, Parity::Even}, LineSetting{19200, Parity::Odd},
                      LineSetting{57600, Parity::Even}, LineSetting{115200, Parity::Odd},
                      LineSetting{115200, Parity::None}));

TEST(Line, BaudMismatchGarblesWhatTheModemHearsTheSameWayEachTime) {
    const Probe first = probe({9600, Parity::None}, {19200, Parity::None});
    const Probe second = probe({9600, Parity::None}, {19200, Parity::None});
    EXPECT_NE(first.host->modem.radioData(), "+++");
    // Garbling depends on the settings and the bytes alone, so two separate modems end up with the
    // same data.
    EXPECT_EQ(first.host->modem.radioData(), second.host->modem.radioData());
    EXPECT_FALSE(first.host->modem.inCommandMode());

    // A bit at 1200 baud lasts as long as 8 bits at 9600, so one character spans 80 of the modem's
    // bit times, room for several characters of 10 bits.
    const Probe slow = probe({9600, Parity::None}, {1200, Parity::None});
    EXPECT_GT(slow.host->modem.radioData().size(), 3U)
        << "a slower host's bytes fall apart into more characters";
}

TEST(Line, BaudMismatchGarblesWhatTheHostReceives) {
    const auto answerAt = [](std::uint32_t hostBaud) {
        Host host = inCommandMode();
        const Micros start = host.now;
        host.sendAt(start, "ATSL\r");
        // The command has already been handed over at the modem's own rate, so only the answer
        // meets the new one.
        host.modem.hostLine(start + 1 * kMs, {hostBaud, Parity::None});  // before the answer
        host.runTo(start + 200 * kMs);
        return host.receivedSince(start);
    };
    EXPECT_EQ(answerAt(9600), "40A1B2C3\r");
    const std::string garbled = answerAt(4800);
    // An answer did come back; without this check, a modem that stayed silent would pass as
    // garbled.
    EXPECT_FALSE(garbled.empty());
    EXPECT_NE(garbled, "40A1B2C3\r");
    EXPECT_EQ(garbled, answerAt(4800));
    EXPECT_NE(answerAt(19200), "40A1B2C3\r");
}

TEST(Line, HostParityThatCannotBeSeenFollowsTheModem) {
    Host host(ModemConfig{}, HostLine{9600, std::nullopt});
    // NB is set on the modem only and the host is told nothing, yet "+++" and its answer get
    // through.
    ASSERT_TRUE(host.modem.preset("NB", "2"));
    EXPECT_EQ(host.enterCommandMode(), "OK\r");
    EXPECT_EQ(host.ask("ATNB\r"), "2\r");
}

TEST(Line, AnswersAreTimedByTheBaudRate) {
    for (std::uint32_t baud : {1200U, 9600U, 115200U}) {
        Host host(ModemConfig{}, HostLine{baud, Parity::None});
        ASSERT_TRUE(host.modem.preset("BD", indexOf(baud)));
        ASSERT_EQ(host.enterCommandMode(), "OK\r");
        const Micros start = host.now;
        host.sendAt(start, "ATSL\r");
        // The slowest case, 1200 baud, needs about 119 ms, so the whole answer is in well before
        // this.
        host.runTo(start + 500 * kMs);
        ASSERT_EQ(host.receivedSince(start), "40A1B2C3\r");
        // 5 characters in, 2 ms of work, 9 characters out, 10 bits each.
        const Micros expected = 14 * 10 * 1'000'000ULL / baud + 2 * kMs;
        const Micros last = host.arrivals.back().at - start;
        // At 9600 baud 140 bits take 14,583 µs, with the work 16,583 µs. The tolerance is one bit
        // time plus 2 µs for rounding, about 106 µs at that rate, so one character too many or too
        // few would fail.
        EXPECT_NEAR(static_cast<double>(last), static_cast<double>(expected),
                    1.0 * 1'000'000 / baud + 2)
            << baud;
    }
}

// ---------------------------------------------------------------------------
// Fault knobs

TEST(Faults, StopsAnsweringAfterNCommandsUntilPowerCycled) {
    Host host;
    // "+++" counts as the first command, so ATHV and ATPL1 are still answered and ATPL2 is the
    // first that is not.
    host.modem.faults().silentAfter = 3;
    ASSERT_EQ(host.enterCommandMode(), "OK\r");
    EXPECT_EQ(host.ask("ATHV\r"), "1846\r");
    EXPECT_EQ(host.ask("ATPL1\r"), "OK\r");
    EXPECT_EQ(host.ask("ATPL2\r"), "");
    EXPECT_EQ(host.ask("ATPL\r"), "");
    EXPECT_EQ(host.modem.value("PL"), "1") << "a hung modem carries nothing out";
    host.modem.powerCycle(host.now);
    // The power cycle has ended the silence without the fault setting being touched.
    EXPECT_EQ(host.enterCommandMode(), "OK\r");
}

TEST(Faults, ChosenCommandGetsError) {
    Host host = inCommandMode();
    // The entry matches the command with and without a parameter. The write is refused before it
    // takes effect, so PL keeps its factory value, and other commands work as before.
    host.modem.faults().errorOn = {"ATPL"};
    EXPECT_EQ(host.ask("ATPL1\r"), "ERROR\r");
    EXPECT_EQ(host.ask("ATPL\r"), "ERROR\r");
    EXPECT_EQ(host.modem.value("PL"), "4");
    EXPECT_EQ(host.ask("ATBD4\r"), "OK\r");
}

TEST(Faults, ChosenCommandGetsNoAnswerAndIsNotCarriedOut) {
    Host host = inCommandMode();
    host.modem.faults().silentOn = {"ATWR"};
    EXPECT_EQ(host.ask("ATPL1\r"), "OK\r");
    // The wait of 2 s instead of 200 ms makes sure that the answer is missing and not merely late.
    EXPECT_EQ(host.ask("ATWR\r", 2 * kSec), "");
    EXPECT_EQ(host.modem.saveCount(), 0u);
    EXPECT_TRUE(host.modem.inCommandMode());
    EXPECT_EQ(host.ask("ATCN\r"), "OK\r");
}

TEST(Faults, ChosenCommandIsEchoedBeforeItsAnswer) {
    Host host = inCommandMode();
    host.modem.faults().echoOn = {"ATKY"};
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    // The echo is the whole line with its CR, so a host that reads line by line gets its own
    // command first and the real answer second.
    EXPECT_EQ(host.ask("ATKY" + key + "\r"), "ATKY" + key + "\rOK\r");
    EXPECT_TRUE(host.modem.keyMatches(key));
    EXPECT_EQ(host.ask("ATID\r"), "3332\r");
    // The record of what was heard keeps the key masked all the same.
    EXPECT_EQ(host.modem.exchanges().at(host.modem.exchanges().size() - 2).command.find(key),
              std::string::npos);
}

TEST(Faults, ChosenPlusPlusPlusGetsError) {
    Host host;
    host.modem.faults().errorOn = {"+++"};
    EXPECT_EQ(host.enterCommandMode(), "ERROR\r");
    // The answer and the mode go together: a sequence that gets "ERROR" leaves the modem in data
    // mode.
    EXPECT_FALSE(host.modem.inCommandMode());
}

TEST(Faults, DelayedAnswers) {
    Host host = inCommandMode();
    // Set only after entering, because a delay of 1.5 s would hold back the "OK" that
    // inCommandMode expects.
    host.modem.faults().replyDelay = 1500 * kMs;
    const Micros start = host.now;
    // The answer is due after 1.5 s, so 1 s of waiting must show nothing; it is not lost, only
    // late, as the longer run shows.
    EXPECT_EQ(host.ask("ATHV\r", 1 * kSec), "");
    host.runTo(start + 2 * kSec);
    EXPECT_EQ(host.receivedSince(start), "1846\r");
    EXPECT_GE(*host.firstArrivalSince(start), start + 1500 * kMs);
}

TEST(Faults, AnswersInChunks) {
    Host host = inCommandMode();
    host.modem.faults().chunkSize = 2;
    host.modem.faults().chunkGap = 50 * kMs;
    const Micros start = host.now;
    // Nine bytes in pairs make five chunks with four gaps, 200 ms for the gaps alone, so the
    // default wait would end too early.
    EXPECT_EQ(host.ask("ATSL\r", 500 * kMs), "40A1B2C3\r");
    std::vector<Micros> times;
    for (const auto& a : host.arrivals) {
        if (a.at >= start) {
            times.push_back(a.at);
        }
    }
    ASSERT_EQ(times.size(), 9U);
    for (std::size_t i = 1; i < times.size(); ++i) {
        const Micros gap = times[i] - times[i - 1];
        // Even positions from 2 on start a new chunk and must come after the gap. Odd ones follow
        // within a chunk, about 1 ms later at 9600 baud.
        if (i % 2 == 0) {
            EXPECT_GE(gap, 50 * kMs) << i;
        } else {
            EXPECT_LT(gap, 2 * kMs) << i;
        }
    }
}

TEST(Faults, NoiseAroundAnswers) {
    Host host = inCommandMode();
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end.
    host.modem.faults().replyPrefix = std::string("\n\0", 2);
    host.modem.faults().replySuffix = "\n";
    const std::string got = host.ask("ATHV\r");
    // The literal is split after the zero byte, since "\01" in one piece would be read as a single
    // octal escape. The 8 counts two bytes before, four digits, CR and the newline.
    EXPECT_EQ(got, std::string("\n\0"
                               "1846\r\n",
                               8));
    // The reader skips the control bytes in front and stops at the CR, so the noise does not
    // change the line.
    EXPECT_EQ(firstLine(got), "1846");
}

TEST(Faults, LineNoiseIsDeterministic) {
    const auto noise = [](std::uint32_t seed) {
        Host host;
        host.modem.setNoise(0, 10 * kMs, seed);
        host.runTo(1 * kSec);
        return host.receivedSince(0);
    };
    const std::string a = noise(7);
    // One byte every 10 ms makes 100 bytes in the 1 s of the run.
    EXPECT_EQ(a.size(), 100U);
    EXPECT_EQ(a, noise(7));
    EXPECT_NE(a, noise(8));
}

TEST(Faults, NoiseTowardsTheModemSpoilsTheGuardTime) {
    Host host;
    // The last argument turns the noise towards the modem. A byte every 300 ms never leaves the 1
    // s of silence that the guard time asks for.
    host.modem.setNoise(0, 300 * kMs, 3, true);
    EXPECT_EQ(firstLine(host.enterCommandMode()), std::nullopt);
    EXPECT_FALSE(host.modem.inCommandMode());
}

TEST(Faults, DroppedLineCarriesNothingEitherWay) {
    Host host = inCommandMode();
    host.modem.setLineDropped(host.now, true);
    EXPECT_EQ(host.ask("ATPL1\r"), "");
    // The command was lost on the way in, not just its answer on the way out.
    EXPECT_EQ(host.modem.value("PL"), "4");
    host.modem.setLineDropped(host.now, false);
    // The dropped line did not end command mode, so the same command works without a new "+++".
    EXPECT_EQ(host.ask("ATPL1\r"), "OK\r");
}

TEST(Host, ClosedPortLosesTheAnswer) {
    Host host = inCommandMode();
    const Micros start = host.now;
    host.sendAt(start, "ATHV\r");
    // At 1 ms the command is still on the line and its answer has not started.
    host.modem.hostClosed(start + 1 * kMs);
    host.runTo(start + 200 * kMs);
    EXPECT_EQ(host.receivedSince(start), "");
    host.modem.hostOpened(host.now, {});
    // The modem stayed in command mode while the port was closed, so no new "+++" is needed.
    EXPECT_EQ(host.ask("ATHV\r"), "1846\r");
}

TEST(Exchanges, AnswersComeInTheOrderOfTheCommands) {
    Host host = inCommandMode();
    // ATWR takes longer than ATPL; the second command comes while the first is saved.
    EXPECT_EQ(host.ask("ATWR\rATPL\r"), "OK\r4\r");
}

TEST(Exchanges, AreLoggedWithTheirAnswers) {
    Host host = inCommandMode();
    host.ask("ATPL3\r");
    host.ask("ATPL\r");
    const auto& log = host.modem.exchanges();
    // The "+++" sent by inCommandMode is the first of the three entries. The count must hold
    // before the entries are read by index.
    ASSERT_EQ(log.size(), 3U);
    EXPECT_EQ(log[0].command, "+++");
    EXPECT_EQ(log[0].answer, "OK");
    EXPECT_EQ(log[1].command, "ATPL3");
    // Commands and answers are kept without their CR.
    EXPECT_EQ(log[1].answer, "OK");
    EXPECT_EQ(log[2].command, "ATPL");
    EXPECT_EQ(log[2].answer, "3");
    EXPECT_LT(log[1].at, log[2].at);
}

}  // namespace
}  // namespace vextan::emulator::test
