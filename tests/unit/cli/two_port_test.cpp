/*
 * Runs the two-port commands end to end and checks exit codes, both output streams and what the
 * modems hold afterwards. The fixture joins both modems to the air and hooks them to a pump that
 * carries the bytes and the time. Tests preset values in the modems, call run(), which hands the
 * pump's two ports to runTwoPortCommandLine, and then look at saved values, sent text and port
 * opens. The argument tests call the parser directly, with no modem involved.
 */
#include "cli/two_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/help.h"
#include "emulator/air.h"
#include "modem_peer.h"
#include "sim.h"
#include "temp_file.h"

// compare, pair and link-test against two modem models on one air, on virtual time:
// what they print, what they write into which modem, and how they exit.

namespace vextan::cli {
namespace {

using emulator::Family;
using vextan::test::TempFile;

// Only the identity is set and the rest keeps its defaults, so two modems of one family agree
// until a test presets something.
emulator::ModemConfig modemOf(Family family) {
    emulator::ModemConfig config;
    config.identity = emulator::defaultIdentity(family, 1);
    return config;
}

// Has the 32 hex digits that --key asks for. Tests search the output for a piece of it, so that a
// partly printed key is caught too.
const std::string kKey = "000102030405060708090A0B0C0D0E0F";

// GoogleTest builds a new fixture for each test, so presets, save counts and sent text never carry
// over from one test to the next.
struct TwoModems : ::testing::Test {
    explicit TwoModems(Family a = Family::Band24, Family b = Family::Band24)
        : peerA(modemOf(a)), peerB(modemOf(b)) {
        air.join(peerA.modem());
        air.join(peerB.modem());
        // The pump gets plain pointers to the peers, so they must outlive its use of them. Members
        // are destroyed in reverse order, the pump last, so nothing may pump once the fixture is
        // being torn down.
        pump.setPeers(&peerA, &peerB);
    }

    // Returns the exit code and replaces out and err, so after two runs only the last one's text
    // is left. signalAt counts ticks: with 30 the interrupt comes at the thirtieth tick, and with
    // 0 there is none.
    int run(const std::vector<std::string>& args, int signalAt = 0) {
        std::ostringstream o;
        std::ostringstream e;
        std::function<void(int)> interrupt;
        TwoPortConsole console;
        console.clock = [this] { return pump.now; };
        console.hookInterrupt = [&interrupt](std::function<void(int)> h) {
            interrupt = std::move(h);
        };
        // Counted outside the hook, so the count goes on if the command hooks its tick more than
        // once in a run.
        int ticks = 0;
        const auto hookTick = [&](std::function<void()> onTick) {
            // An empty function asks for the handler to be taken off. The handler refers to
            // interrupt and ticks, which are locals of run(), so it must not be called after run()
            // returns.
            if (!onTick) {
                pump.setTickHandler({});
                return;
            }
            pump.setTickHandler([&, onTick] {
                onTick();
                // The command's own tick work is done first, then the signal comes. The count
                // passes signalAt once, so the handler is called at most once; 2 is SIGINT. If no
                // handler has been hooked by then, the signal is dropped.
                if (signalAt != 0 && ++ticks == signalAt && interrupt) interrupt(2);
            });
        };
        const int code = runTwoPortCommandLine(args, pump.a, pump.b, pump,
                                               PortNames("/nonexistent"), hookTick, o, e, console);
        out = o.str();
        err = e.str();
        return code;
    }

    sim::TwinPump pump;
    sim::ModemPeer peerA;
    sim::ModemPeer peerB;
    emulator::Air air;
    std::string out;
    std::string err;
};

TEST_F(TwoModems, CompareOfTwoFactoryModemsSaysTheyCanTalk) {
    EXPECT_EQ(run({"compare", "port:COM1", "port:COM2"}), 0) << err;
    EXPECT_NE(out.find(" ! Network ID                0x3332              0x3332\n"),
              std::string::npos)
        << out;
    // The key cannot be compared on either side, yet the verdict is good and the exit code 0: an
    // unknown key does not count as a difference.
    EXPECT_NE(out.find("These modems can talk"), std::string::npos);
    EXPECT_NE(out.find("AES Encryption Key        cannot be compared  cannot be compared"),
              std::string::npos);
    // Reads only: no setting was written to either modem.
    EXPECT_EQ(peerA.modem().saveCount(), 0U);
    EXPECT_EQ(peerB.modem().saveCount(), 0U);
    EXPECT_EQ(pump.a.sentText().find("ATWR"), std::string::npos);
}

TEST_F(TwoModems, CompareNamesEachFieldThatKeepsThemApartAndExits1) {
    ASSERT_TRUE(peerB.modem().preset("ID", "1234"));
    ASSERT_TRUE(peerB.modem().preset("EE", "1"));
    EXPECT_EQ(run({"compare", "port:COM1", "port:COM2"}), 1) << err;
    // Both reasons stand in one string, so compare must go on after the first mismatch and print
    // nothing between the two.
    EXPECT_NE(out.find("must match: Network ID differs\nmust match: AES Encryption differs\n"
                       "These modems cannot talk.\n"),
              std::string::npos)
        << out;
}

TEST_F(TwoModems, CompareAFileWithAModemOpensOnlyThatPort) {
    // The settings agree with a factory modem, so the result is 0. The file also holds a key, and
    // the last check makes sure that compare does not print it.
    const TempFile file(
        R"({"format":1,"family":24,"series":1,"model":"Corvane - Series 1","ATVR":"10CD",)"
        R"("ATHV":"1846","ATSHSL":"13A20040A1B2C3","ATCH":"C","ATID":"3332","ATDH":"0",)"
        R"("ATDL":"0","ATMY":"0","ATPL":4,"ATBD":3,"ATNB":0,"ATD6D7":0,"ATEE":0,)"
        R"("ATKY":"000102030405060708090A0B0C0D0E0F"})",
        "");
    EXPECT_EQ(run({"compare", file.path(), "port:COM3"}), 0) << err;
    // Ports go by place, not by name: the second operand is served by pump.b even when it is
    // called COM3, and the file in first place leaves pump.a unopened.
    EXPECT_TRUE(pump.a.opens().empty());
    ASSERT_EQ(pump.b.opens().size(), 1U);
    EXPECT_EQ(out.find("000102030405"), std::string::npos);
}

TEST_F(TwoModems, CompareRefusesABadFileBeforeAnyPortOpens) {
    const TempFile file(R"({"format":1,"family":24,"ATID":"ATWR"})", "");
    // Exit code 2 stands for input that cannot be used, here command text in place of a network
    // ID, while 1 stands for a comparison that found a mismatch.
    EXPECT_EQ(run({"compare", file.path(), "port:COM2"}), 2);
    EXPECT_TRUE(pump.b.opens().empty());
    EXPECT_NE(err.find(file.path()), std::string::npos);
}

TEST_F(TwoModems, PairMakesTheSecondMatchWritesTheKeyToBothAndTestsTheLink) {
    // ID, CH and EE are changed on the first modem and must be copied. MY and PL are changed on
    // the second and must survive, so both directions of a wrong copy would show.
    ASSERT_TRUE(peerA.modem().preset("ID", "1234"));
    ASSERT_TRUE(peerA.modem().preset("CH", "F"));
    ASSERT_TRUE(peerA.modem().preset("EE", "1"));
    ASSERT_TRUE(peerB.modem().preset("MY", "42"));
    ASSERT_TRUE(peerB.modem().preset("PL", "1"));
    EXPECT_EQ(run({"pair", "--port", "COM1", "--to", "COM2", "--key", kKey}), 0) << err;
    const emulator::Modem& b = peerB.modem();
    EXPECT_EQ(b.savedValue("ID"), "1234");
    EXPECT_EQ(b.savedValue("CH"), "F");
    EXPECT_EQ(b.savedValue("EE"), "1");
    EXPECT_EQ(b.savedValue("MY"), "42");  // its own address stays
    EXPECT_EQ(b.savedValue("PL"), "1");
    EXPECT_TRUE(b.keyMatches(kKey));
    EXPECT_TRUE(peerA.modem().keyMatches(kKey));
    // Shows that the value went over the port as a command, beyond the model ending up with it.
    EXPECT_NE(pump.b.sentText().find("ATID1234\r"), std::string::npos);
    EXPECT_NE(out.find("COM2 now matches COM1"), std::string::npos);
    // No count is given, so 20 is the number of frames pair sends by itself in this direction.
    EXPECT_NE(out.find("A to B (COM1 to COM2): sent 20, received 20, lost 0"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("0102030405"), std::string::npos);
    EXPECT_EQ(err.find("0102030405"), std::string::npos);
}

TEST_F(TwoModems, PairWithAesOnNeedsAKeyAndWritesNothing) {
    ASSERT_TRUE(peerA.modem().preset("EE", "1"));
    // With AES on in the first modem the second needs the same key, and none is given, so the
    // command must stop before it saves anything.
    EXPECT_EQ(run({"pair", "--port", "COM1", "--to", "COM2"}), 2);
    EXPECT_NE(err.find("give its key with --key or --key-file"), std::string::npos) << err;
    EXPECT_EQ(peerB.modem().saveCount(), 0U);
}

TEST_F(TwoModems, PairTakesTheKeyFromAFileAndNeverQuotesABadOne) {
    // The line end makes the file 33 bytes long, so it has to be dropped before the 32 digits are
    // checked.
    const TempFile good(kKey + "\n", "");
    EXPECT_EQ(run({"pair", "--port", "COM1", "--to", "COM2", "--key-file", good.path()}), 0) << err;
    EXPECT_TRUE(peerB.modem().keyMatches(kKey));
    // Exactly 32 characters long, so the length check alone would let it through; S, R and T are
    // what make it no hex number.
    const TempFile bad("00010203040506070809SECRETSECRET", "");
    EXPECT_EQ(run({"pair", "--port", "COM1", "--to", "COM2", "--key-file", bad.path()}), 2);
    EXPECT_EQ(err.find("SECRET"), std::string::npos);
    EXPECT_EQ(run({"pair", "--port", "COM1", "--to", "COM2", "--key", "0011SECRET"}), 2);
    EXPECT_EQ(err, "vextan-cli: --key must be 32 hex digits\n");
}

// A key file is read with the settings files' guards: anything but a small regular
// file is refused at once, before either port is touched, and nothing is read of a
// kernel file.
TEST_F(TwoModems, PairRefusesAKeyFileThatIsNoSmallRegularFile) {
    // The process id keeps test programs that run side by side apart, since mkfifo fails when the
    // name exists.
    const std::string fifo =
        (std::filesystem::temp_directory_path() / ("vextan-key-" + std::to_string(::getpid())))
            .string();
    // Nobody ever writes to this fifo, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A file far larger than a key, with the key first: read whole, it would cost its
    // size in memory.
    TempFile large(kKey + "\n", "");
    // Growing the file adds zero bytes after the key. The first line stays a valid key, so a
    // reader that looked no further would accept it; only the size, 67108864 bytes against a limit
    // of 1024, gives it away.
    std::filesystem::resize_file(large.path(), 64 * 1024 * 1024);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/proc/kmsg", "/proc/kmsg is a file of the kernel, not a key file"},
        {"/proc/self/status", "/proc/self/status is a file of the kernel, not a key file"},
        {fifo, fifo + " is not a regular file"},
        {"/dev/zero", "/dev/zero is not a regular file"},
        {large.path(),
         large.path() + " is larger than 1024 bytes, more than a key file ever holds"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run({"pair", "--port", "COM1", "--to", "COM2", "--key-file", c.path}), 2);
        EXPECT_EQ(err, "vextan-cli: --key-file: " + c.message + "\n");
        EXPECT_TRUE(pump.a.sentText().empty());
    }
    // Reached even when a case fails, because the loop uses EXPECT, which does not leave the test
    // as ASSERT would.
    std::filesystem::remove(fifo);
    EXPECT_EQ(peerB.modem().saveCount(), 0U);
}

struct OtherFamilies : TwoModems {
    OtherFamilies() : TwoModems(Family::Band24, Family::Band868) {}
};

// The same difference has two outcomes: pair refuses to start, with 2, while compare reports it as
// one more mismatch, with 1. No key command may reach either port, so the family check has to come
// before the first write to the first modem as well.
TEST_F(OtherFamilies, PairRefusesBeforeWritingAndCompareSaysWhy) {
    EXPECT_EQ(run({"pair", "--port", "COM1", "--to", "COM2", "--key", kKey}), 2);
    EXPECT_NE(err.find("COM2 holds a 868 MHz modem and COM1 a 2.4 GHz modem"), std::string::npos)
        << err;
    EXPECT_EQ(pump.a.sentText().find("ATKY"), std::string::npos);
    EXPECT_EQ(pump.b.sentText().find("ATKY"), std::string::npos);
    EXPECT_EQ(peerA.modem().saveCount() + peerB.modem().saveCount(), 0U);
    EXPECT_EQ(run({"compare", "port:COM1", "port:COM2"}), 1);
    EXPECT_NE(out.find("must match: Family differs"), std::string::npos);
}

TEST_F(TwoModems, LinkTestReportsAndSendsNoCommand) {
    EXPECT_EQ(run({"link-test", "--port", "COM1", "--to", "COM2", "--count", "30", "--json"}), 0)
        << err;
    const auto report = nlohmann::json::parse(out);
    EXPECT_EQ(report["aToB"]["sent"], 30);
    EXPECT_EQ(report["aToB"]["received"], 30);
    EXPECT_EQ(report["bToA"]["from"], "COM2");
    EXPECT_EQ(report["passed"], true);
    // The +++ sequence is what takes such a modem into command mode. Without it in the sent text,
    // the frames travelled as plain data.
    EXPECT_EQ(pump.a.sentText().find("+++"), std::string::npos);
    EXPECT_EQ(peerA.modem().exchanges().size(), 0U);
}

TEST_F(TwoModems, LinkTestFailsClearlyWhenTheModemsCannotTalk) {
    // Only the second modem changes its channel, so all 10 frames are lost: 10 of 10 is 100.0%.
    // The report still goes to out, and the reason for exit code 1 goes to err.
    ASSERT_TRUE(peerB.modem().preset("CH", "D"));
    EXPECT_EQ(run({"link-test", "--port", "COM1", "--to", "COM2", "--count", "10"}), 1);
    EXPECT_NE(out.find("lost 10"), std::string::npos) << out;
    EXPECT_NE(err.find("error: the link lost frames: 100.0% from COM1 to COM2"), std::string::npos)
        << err;
}

TEST_F(TwoModems, LinkTestAllowsTheLossGivenAndAnInterruptEndsWithTheReport) {
    air.conditions().lossPercent = 50;
    // A limit of 100 accepts any loss, so the result does not depend on which frames the air
    // drops.
    EXPECT_EQ(run({"link-test", "--port", "COM1", "--to", "COM2", "--max-loss", "100"}), 0);
    // The loss is still 50 percent and no limit is given now, yet the code is 130, the shell's 128
    // plus signal 2: the interrupt outranks the lost frames.
    EXPECT_EQ(run({"link-test", "--port", "COM1", "--to", "COM2", "--duration", "600"}, 30), 130);
    // The text is open at its end, so 3 fits as well as 30 or 35; the exact number of frames sent
    // by the thirtieth tick is left free.
    EXPECT_NE(out.find("A to B (COM1 to COM2): sent 3"), std::string::npos) << out;
    EXPECT_NE(err.find("interrupted: the link test was stopped"), std::string::npos);
}

TEST_F(TwoModems, AnInterruptedLinkTestNeverReportsPassed) {
    // No frame is lost up to the interrupt, so only the interrupt can fail the test.
    EXPECT_EQ(
        run({"link-test", "--port", "COM1", "--to", "COM2", "--duration", "600", "--json"}, 30),
        130);
    const auto report = nlohmann::json::parse(out);
    // Something must have been sent before the interrupt, or a false result would prove little.
    EXPECT_GT(report["aToB"]["sent"], 0);
    EXPECT_EQ(report["passed"], false);
}

struct BadArgs {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<std::string> args;
    const char* error;
};

class TwoPortArguments : public ::testing::TestWithParam<BadArgs> {};

TEST_P(TwoPortArguments, AreRefusedWithTheReason) {
    const BadArgs& b = GetParam();
    const TwoPortParsed parsed = parseTwoPortArguments(b.args);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, b.error);
}

// SamePort names only --to, so it also fixes COM1 as the default of --port. The key "0" in
// BothKeys and KeyOutsidePair is far too short, yet the misplaced option is what gets reported, so
// that check must win over the check of the digits. The number cases lie outside their ranges: 8
// is below 16, 0 below 0.1 and 101 above 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoPortArguments,
    ::testing::Values(
        BadArgs{"CompareOneOperand",
                {"compare", "a.json"},
                "compare needs two settings, each a settings file or port:NAME"},
        BadArgs{"CompareSamePort",
                {"compare", "port:COM1", "port:COM1"},
                "compare needs two different ports"},
        BadArgs{"PairWithoutTo", {"pair", "--port", "COM1"}, "pair needs --to PORT"},
        BadArgs{"SamePort", {"link-test", "--to", "COM1"}, "--port and --to name the same port"},
        BadArgs{"BothKeys",
                {"pair", "--to", "COM2", "--key", "0", "--key-file", "k"},
                "give the key with --key or with --key-file, not both"},
        BadArgs{"KeyOutsidePair",
                {"link-test", "--to", "COM2", "--key", "0"},
                "--key and --key-file belong to pair"},
        BadArgs{"CountAndDuration",
                {"link-test", "--to", "COM2", "--count", "5", "--duration", "5"},
                "give --count or --duration, not both"},
        BadArgs{"SizeTooSmall",
                {"link-test", "--to", "COM2", "--size", "8"},
                "--size must be 16 to 256 bytes, not 8"},
        BadArgs{"RateZero",
                {"link-test", "--to", "COM2", "--rate", "0"},
                "--rate must be 0.1 to 1000 frames a second, not 0"},
        BadArgs{"LossOver100",
                {"link-test", "--to", "COM2", "--max-loss", "101"},
                "--max-loss must be 0 to 100 percent, not 101"},
        BadArgs{"CountInCompare",
                {"compare", "a", "b", "--count", "3"},
                "--count, --duration, --size and --rate belong to link-test"}),
    [](const ::testing::TestParamInfo<BadArgs>& p) { return std::string(p.param.name); });

TEST_F(TwoModems, HelpAfterTheCommandPrintsItsUsageAndTouchesNoModem) {
    // Help must win over whatever else is wrong: compare lacks its operands, and --bogus is no
    // known option. It also counts when it stands before the command.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"compare", "--help"}, "compare"},
        {{"pair", "--to", "COM2", "--help"}, "pair"},
        {{"--port", "COM1", "link-test", "-h"}, "link-test"},
        {{"--help", "link-test", "--bogus"}, "link-test"},
    };
    for (const auto& [args, command] : cases) {
        out.clear();
        err.clear();
        EXPECT_EQ(run(args), 0) << args.front();
        // Must be an ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(commandUsage(command));
        EXPECT_EQ(out, *commandUsage(command));
        EXPECT_NE(out.find("usage: vextan-cli"), std::string::npos) << out;
        EXPECT_EQ(err, "");
    }
    EXPECT_TRUE(pump.a.opens().empty());
    EXPECT_TRUE(pump.b.opens().empty());
}

TEST(TwoPortCommand, IsRecognisedAfterOptions) {
    // An option's value is skipped in the search for the command, whatever it says. In the third
    // list compare is the port's name and the command is read; --baud=19200 carries its value
    // itself, so the next word is the command.
    EXPECT_TRUE(isTwoPortCommand({"--port", "COM3", "link-test", "--to", "COM4"}));
    EXPECT_TRUE(isTwoPortCommand({"--baud=19200", "compare", "a", "b"}));
    EXPECT_FALSE(isTwoPortCommand({"--port", "compare", "read"}));
    EXPECT_FALSE(isTwoPortCommand({"read"}));
    const TwoPortParsed p = parseTwoPortArguments({"--port", "COM3", "--baud", "19200", "link-test",
                                                   "--to", "/dev/ttyUSB1", "--to-parity", "even"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->second.port, "/dev/ttyUSB1");
    // Only --baud was given, so the second port takes over the first one's rate. --to-parity
    // changes the second port alone, and the value is stored in capitals.
    EXPECT_EQ(p.options->second.baud, "19200");
    EXPECT_EQ(p.options->second.parity, "EVEN");
    EXPECT_EQ(p.options->first.parity, "NONE");
}

}  // namespace
}  // namespace vextan::cli
