/*
 * Runs whole command lines through Cli against a modem model and checks the exit codes, the
 * printed text and the commands the modem heard. A test takes a modem from modemOf, may set
 * registers or faults on it, writes a settings file with TempFile and then runs export, plan or
 * apply. The modem keeps its registers and its record of exchanges from run to run, so the order
 * of runs in a test matters. The text sent through the port adds up in the same way, while cli.out
 * and cli.err hold the last run alone.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "by_name.h"
#include "cli/session.h"
#include "cli_run.h"
#include "emulated_modem.h"
#include "modem_peer.h"
#include "sim.h"
#include "temp_file.h"

// export, plan and apply against the modem model on virtual time: the bytes the
// modem hears, what is printed, the exit codes, and where the key never shows.

namespace vextan::cli {
namespace {

using vextan::test::ByName;
using vextan::test::Cli;
using vextan::test::contains;
using vextan::test::modemOf;
using vextan::test::settingWrites;
using vextan::test::TempFile;

using Json = nlohmann::json;
using emulator::Family;

// The key as its 32 hex digits. kKeyPart is digits 9 to 16 of it and has to change along with it:
// if it were no longer a part of the key, the checks that it is not printed would pass whatever
// was printed.
constexpr const char* kKey = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
/// A run of the key's digits long enough that it appears nowhere by chance.
constexpr const char* kKeyPart = "4B5A6978";

// Counts commands equal to the whole text, not those that begin with it: "ATID" counts the reads
// of that register and leaves out a write such as ATID2A51.
std::size_t heard(const emulator::Modem& modem, const std::string& command) {
    const auto& all = modem.exchanges();
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const emulator::Exchange& e) { return e.command == command; }));
}

/// The exported file with one value changed.
std::string edited(const std::string& file, const std::string& key, const Json& value) {
    // The ordered variant keeps the keys in the file's order, where plain Json would sort them by
    // name. A key the file does not have yet is added at the end.
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(file);
    json[key] = value;
    return json.dump(2) + "\n";
}

// EXPECT and not ASSERT, since an ASSERT can only stand in a function that returns void. After a
// failed export the caller therefore goes on with whatever was printed, and the test is already
// marked as failed.
std::string exported(Cli& cli, sim::ModemPeer& peer) {
    EXPECT_EQ(cli.run(peer, {"export"}), 0) << cli.err;
    return cli.out;
}

// --- export -----------------------------------------------------------------------

TEST(CliExport, TwoExportsOfOneModemAreTheSameBytesAndHoldItsIdentityAsInformation) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    const std::string first = exported(cli, peer);
    // What the modem measures changes between reads; the file does not.
    peer.modem().setTemperature(41);
    peer.modem().setDutyCycle(333);
    const std::string second = exported(cli, peer);
    EXPECT_EQ(first, second);
    // The whole text is compared, so the order of the keys, the indentation and the value types
    // count too: the ID and address registers are hex strings, while power, data rate, parity and
    // the other choices are plain numbers.
    EXPECT_EQ(first,
              "{\n"
              "  \"format\": 2,\n"
              "  \"family\": 868,\n"
              "  \"series\": 0,\n"
              "  \"model\": \"Bellith\",\n"
              "  \"hardware\": \"" +
                  peer.modem().identity().hardwareVersion +
                  "\",\n"
                  "  \"firmware\": \"" +
                  peer.modem().identity().firmwareVersion +
                  "\",\n"
                  "  \"serial\": \"" +
                  peer.modem().identity().serialHigh + peer.modem().identity().serialLow +
                  "\",\n"
                  "  \"ATID\": \"7FFF\",\n"
                  "  \"ATDH\": \"0\",\n"
                  "  \"ATDL\": \"FFFF\",\n"
                  "  \"ATPL\": 4,\n"
                  "  \"ATBD\": 3,\n"
                  "  \"ATNB\": 0,\n"
                  "  \"ATD6D7\": 0,\n"
                  "  \"ATEE\": 0,\n"
                  "  \"keyNote\": \"The AES key is not exported: a modem never tells it. To set "
                  "one, add \\\"ATKY\\\": \\\"env:NAME\\\" (an environment variable) or "
                  "\\\"ATKY\\\": \\\"file:PATH\\\" (a file holding its 32 hex digits), or give "
                  "apply --key-file FILE.\"\n"
                  "}\n");
}

TEST(CliExport, HexIsUpperCaseWithoutLeadingZerosWhateverTheModemAnswers) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    // The model gives these answers in place of its register values. Lower case and leading zeros
    // go, so 00ab becomes AB, but the last digit stays even when it is zero, so 0000 becomes 0 and
    // not an empty string.
    peer.modem().faults().replyOn = {{"ATID", "00ab"}, {"ATDL", "0000"}};
    Cli cli;
    const Json file = Json::parse(exported(cli, peer));
    EXPECT_EQ(file["ATID"], "AB");
    EXPECT_EQ(file["ATDL"], "0");
}

TEST(CliExport, OutputOptionWritesTheFileAndAnExportLoadsForWriteAndVerify) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    Cli cli;
    // Made empty just to have a path of its own: the export fills the file and the destructor
    // removes it.
    const TempFile target("");
    ASSERT_EQ(cli.run(peer, {"export", "-o", target.path()}), 0) << cli.err;
    EXPECT_EQ(cli.out, "");
    const Result<std::string> written = readSettingsFile(target.path());
    ASSERT_TRUE(written) << written.error();
    // The second export goes to standard output, so this shows that -o changes where the text goes
    // and nothing in the text itself.
    EXPECT_EQ(*written, exported(cli, peer));
    EXPECT_FALSE(contains(*written, "keyNote")) << "the 920 MHz family has no key";
    // The file comes from this very modem, so verify finds no difference, and write must accept a
    // file that also carries the information keys an export adds.
    EXPECT_EQ(cli.run(peer, {"verify", target.path()}), 0) << cli.err;
    EXPECT_EQ(cli.run(peer, {"write", target.path()}), 0) << cli.err;
}

// --- plan and apply ---------------------------------------------------------------

TEST(CliApply, OneChangedFieldSendsOneSettingAtwrAndAtcnAndTheSecondApplyIsARead) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    // The file is the modem's own export but for ATID, so the difference from 7FFF to 2A51 is the
    // one change that plan and apply can find.
    const TempFile file(edited(exported(cli, peer), "ATID", "2A51"));

    EXPECT_EQ(cli.run(peer, {"plan", file.path()}), kExitPending) << cli.err;
    EXPECT_EQ(cli.out, "COM1: 1 change\n  Network ID (ATID): 0x7FFF -> 0x2A51\n");
    EXPECT_EQ(settingWrites(peer.modem()), std::vector<std::string>{});

    // The export and the plan have already sent their commands through this port. The length at
    // this point marks where the text of the apply begins.
    const std::size_t before = cli.pump.port.sentText().size();
    ASSERT_EQ(cli.run(peer, {"apply", file.path()}), 0) << cli.err;
    EXPECT_EQ(cli.out, "Network ID (ATID): 0x7FFF -> 0x2A51\n");
    EXPECT_EQ(cli.err, "Settings applied and verified: 1 setting changed.\n");
    const std::string sent = cli.sentSince(before);
    // The read, then the one write, the save, the read back and the exit.
    EXPECT_TRUE(sent.starts_with("+++ATHV\rATVR\r")) << sent;
    // ATEE is the last register read. The write follows it directly, then ATWR saves, the plain
    // ATID reads the new value back and ATCN leaves command mode, so no register besides the
    // changed one is written or read again.
    EXPECT_TRUE(sent.ends_with("ATEE\rATID2A51\rATWR\rATID\rATCN\r")) << sent;
    EXPECT_EQ(settingWrites(peer.modem()), std::vector<std::string>{"ATID2A51"});
    EXPECT_EQ(heard(peer.modem(), "ATWR"), 1U);
    EXPECT_EQ(peer.modem().savedValue("ID"), "2A51");
    EXPECT_FALSE(peer.modem().inCommandMode());

    // The model's records run on over all runs, so the second apply is judged by what does not
    // grow: the save count stays the same and the list of writes still holds the single ATID2A51.
    const unsigned saves = peer.modem().saveCount();
    ASSERT_EQ(cli.run(peer, {"apply", file.path()}), 0) << cli.err;
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "Nothing to change: the modem holds the file's settings.\n");
    EXPECT_EQ(settingWrites(peer.modem()), std::vector<std::string>{"ATID2A51"});
    EXPECT_EQ(peer.modem().saveCount(), saves);
    // With no difference the run goes from the last read, ATEE, straight to ATCN, with no write
    // and no save between them.
    EXPECT_TRUE(cli.pump.port.sentText().ends_with("ATEE\rATCN\r"));

    EXPECT_EQ(cli.run(peer, {"plan", file.path()}), 0) << cli.err;
    EXPECT_EQ(cli.out, "COM1: no changes\n");
}

TEST(CliApply, APartialFileAppliesOnlyItsFieldsInTheFamilysWriteOrder) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    // Listed against the write order: the file's order does not count.
    const TempFile file(R"({"family": 24, "ATPL": 2, "ATCH": "10", "ATDL": "FFFF"})");
    ASSERT_EQ(cli.run(peer, {"apply", file.path()}), 0) << cli.err;
    // The modem hears ATCH, ATDL, ATPL although the file lists ATPL first. The ATDL value is
    // filled up with spaces to eight characters, so FFFF goes out with four spaces behind it, and
    // the comparison includes them.
    EXPECT_EQ(settingWrites(peer.modem()),
              (std::vector<std::string>{"ATCH10", "ATDLFFFF    ", "ATPL2"}));
    EXPECT_EQ(cli.out,
              "Channel Number (ATCH): C -> 10\n"
              "Destination Address Low (ATDL): 0x0 -> 0xFFFF\n"
              "RF Transmit Power Level (ATPL): HIGHEST -> MEDIUM\n");
    // ATID is not in the file, so the modem must still hold the value it had before the apply.
    EXPECT_EQ(peer.modem().savedValue("ID"), "3332");
}

TEST(CliApply, ARefusedWriteFailsNamingTheFieldAfterAtcn) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // The write ATDL1234 begins with this text and the plain read ATDL does not, so the read of
    // the settings gets through and the fault strikes at the write.
    peer.modem().faults().errorOn = {"ATDL1"};
    Cli cli;
    const TempFile file(R"({"family": 868, "ATID": "2A51", "ATDL": "1234"})");
    EXPECT_EQ(cli.run(peer, {"apply", file.path()}), 1);
    EXPECT_EQ(
        cli.err,
        "error: Destination Address Low (ATDL): the modem answered \"ERROR\" to ATDL1234    \n"
        "Settings sent before this failure may be active but are not saved: send them "
        "again or power-cycle the modem.\n")
        << cli.err;
    // ATID2A51 was taken before the refusal. The run stops at the refused ATDL, sends no further
    // setting, and still sends ATCN so that the modem is not left in command mode.
    EXPECT_TRUE(cli.pump.port.sentText().ends_with("ATID2A51\rATDL1234    \rATCN\r"));
    // No ATWR means that the ATID already sent is active but not saved, which is what the second
    // line of the message tells the user.
    EXPECT_EQ(heard(peer.modem(), "ATWR"), 0U);
    EXPECT_FALSE(peer.modem().inCommandMode());
}

TEST(CliApply, ARegisterThatReadsBackAnotherValueFailsNamingTheFieldAfterAtcn) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // A modem that takes the write and keeps telling its old value.
    peer.modem().faults().replyOn = {{"ATID", "7FFF"}};
    Cli cli;
    const TempFile file(R"({"family": 868, "ATID": "2A51"})");
    EXPECT_EQ(cli.run(peer, {"apply", file.path()}), 1);
    EXPECT_TRUE(contains(cli.err,
                         "error: Network ID (ATID): it reads back 0x7FFF after the "
                         "write, not 0x2A51\n"))
        << cli.err;
    // The save comes before the read back, so ATWR has already been sent when the mismatch is
    // found. ATCN still ends the run.
    EXPECT_TRUE(cli.pump.port.sentText().ends_with("ATID2A51\rATWR\rATID\rATCN\r"));
    EXPECT_FALSE(peer.modem().inCommandMode());
}

TEST(CliPlan, AFileOfAnotherFamilyIsAWarningAndApplyRefusesItWritingNothing) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    Cli cli;
    const TempFile file(R"({"family": 868, "ATID": "2A51"})");
    // A file of another family is no pending change: plan returns the usage code, not
    // kExitPending, and gives its reason in the report on standard output. apply returns the same
    // code but reports on standard error.
    EXPECT_EQ(cli.run(peer, {"plan", file.path()}), kExitUsage);
    EXPECT_EQ(cli.out,
              "COM1: does not fit\n"
              "  warning: the file holds settings of the 868 MHz family, but the modem is of the "
              "920 MHz family: nothing can be applied\n");
    EXPECT_EQ(cli.run(peer, {"apply", file.path()}), kExitUsage);
    EXPECT_TRUE(contains(cli.err,
                         "holds settings of the 868 MHz family, but the modem is of "
                         "the 920 MHz family: nothing written"))
        << cli.err;
    // The modem was asked for its family, so the port was in use. What must be missing is any
    // write or save, from the plan as well as from the apply.
    EXPECT_EQ(settingWrites(peer.modem()), std::vector<std::string>{});
    EXPECT_EQ(heard(peer.modem(), "ATWR"), 0U);
    EXPECT_FALSE(peer.modem().inCommandMode());
}

TEST(CliPlan, WarnsOfAnotherSeriesAndOfAnotherFirmware) {
    emulator::ModemConfig config = modemOf(Family::Band24, 2);
    // Set apart from the 10A5 the file records, and the modem is of series 2 where the file says
    // 1, so both warnings are due in one run.
    config.identity.firmwareVersion = "10E6";
    sim::ModemPeer peer(config);
    Cli cli;
    const TempFile file(
        R"({"format": 2, "family": 24, "series": 1, "firmware": "10A5", "ATCH": "C"})");
    // The warnings leave the exit code alone: ATCH already holds C, so there is no change and the
    // code is 0.
    EXPECT_EQ(cli.run(peer, {"plan", file.path()}), 0) << cli.err;
    EXPECT_EQ(cli.out,
              "COM1: no changes\n"
              "  warning: the file was made for a series 1 modem; this modem is of series 2\n"
              "  warning: the file records firmware \"10A5\"; this modem has \"10E6\"\n");
}

TEST(CliPlan, JsonGivesOneObjectPerPort) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    const TempFile file(R"({"family": 868, "ATBD": 4})");
    EXPECT_EQ(cli.run(peer, {"plan", "--json", file.path()}), kExitPending) << cli.err;
    const Json plan = Json::parse(cli.out);
    EXPECT_EQ(plan["port"], "COM1");
    EXPECT_EQ(plan["ok"], true);
    EXPECT_EQ(plan["pending"], true);
    EXPECT_EQ(plan["family"], 868);
    EXPECT_EQ(plan["serial"],
              peer.modem().identity().serialHigh + peer.modem().identity().serialLow);
    ASSERT_EQ(plan["changes"].size(), 1U);
    EXPECT_EQ(plan["changes"][0]["field"], "ATBD");
    // The file gives the code 4 and the modem holds 3, but the report carries the readable values
    // of both, 9600 and 19200, as strings.
    EXPECT_EQ(plan["changes"][0]["present"], "9600");
    EXPECT_EQ(plan["changes"][0]["new"], "19200");
    EXPECT_EQ(plan["error"], nullptr);
}

/// Modems on several ports of one simulated line: the peer is the one whose device
/// the host opened last.
class PortsPeer : public sim::Peer {
public:
    // The peers belong to the test and must outlive the runs. None may be null, since advanceTo
    // calls each of them without a check.
    std::map<std::string, sim::Peer*> byDevice;

    void hostOpened(sim::Micros now, const LineSettings& settings) override {
        const auto it = byDevice.find(settings.device);
        // A device that is not in the map leaves no current peer. What the host writes then goes
        // nowhere and no event comes, as on a line with nothing attached.
        m_current = it == byDevice.end() ? nullptr : it->second;
        if (m_current != nullptr) m_current->hostOpened(now, settings);
    }
    void hostClosed(sim::Micros now) override {
        if (m_current != nullptr) m_current->hostClosed(now);
    }
    void hostWrote(sim::Micros now, const std::uint8_t* data, std::size_t count) override {
        if (m_current != nullptr) m_current->hostWrote(now, data, count);
    }
    [[nodiscard]] std::optional<sim::Micros> nextEvent() const override {
        // Only the open port's modem may set the time of the next event; the others have no host
        // waiting for them.
        return m_current != nullptr ? m_current->nextEvent() : std::nullopt;
    }
    void advanceTo(sim::Micros now, std::vector<std::uint8_t>& out) override {
        // Every modem moves on with the clock, also those whose port is not open, so that none
        // lags behind when its turn comes. Their bytes are dropped, because just the open port can
        // receive.
        for (auto& [device, peer] : byDevice) {
            std::vector<std::uint8_t> bytes;
            peer->advanceTo(now, bytes);
            if (peer == m_current) out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }

private:
    sim::Peer* m_current = nullptr;
};

TEST(CliPlan, SeveralPortsMakeADriftReportOfAFleet) {
    sim::ModemPeer same(modemOf(Family::Band868));
    sim::ModemPeer drifted(modemOf(Family::Band868));
    // The one register that differs from the file's ATPL of 4. The assertion stops the test if the
    // model does not take the value, as there would then be no drift to report.
    ASSERT_TRUE(drifted.modem().preset("PL", "1"));
    sim::ModemPeer silent(modemOf(Family::Band868));
    // Silent from the start, so the very first command, ATHV, already runs into the time limit.
    silent.modem().faults().silentAfter = 0;
    PortsPeer ports;
    ports.byDevice = {{"/dev/fake-a", &same}, {"/dev/fake-b", &drifted}, {"/dev/fake-c", &silent}};
    Cli cli;
    const TempFile file(R"({"family": 868, "ATPL": 4})");

    EXPECT_EQ(
        cli.run(ports, {"plan", file.path(), "--port", "/dev/fake-a", "--port", "/dev/fake-b"}),
        kExitPending)
        << cli.err;
    EXPECT_EQ(cli.out,
              "/dev/fake-a: no changes\n"
              "/dev/fake-b: 1 change\n"
              "  RF Transmit Power Level (ATPL): LOW (23mW:14dBm) -> HIGHEST (316mW:25dBm)\n");

    // A port that fails is reported and its code wins over the pending change.
    EXPECT_EQ(cli.run(ports, {"plan", file.path(), "--port", "/dev/fake-b", "--port", "/dev/fake-c",
                              "--json"}),
              1);
    // With --json each port gives one object on a line of its own, in the order of the --port
    // options. The output as a whole is not one JSON document, so it is parsed line by line.
    std::istringstream lines(cli.out);
    std::string line;
    std::vector<Json> objects;
    while (std::getline(lines, line)) objects.push_back(Json::parse(line));
    ASSERT_EQ(objects.size(), 2U);
    // The failure of the second port does not cost the report of the first: its pending change is
    // still there, although the exit code is 1.
    EXPECT_EQ(objects[0]["pending"], true);
    EXPECT_EQ(objects[1]["port"], "/dev/fake-c");
    EXPECT_EQ(objects[1]["ok"], false);
    EXPECT_EQ(objects[1]["error"], "no reply to ATHV within 2 s");
}

// --- the key ----------------------------------------------------------------------

class EnvironmentKey : public ::testing::Test {
protected:
    // The last argument makes setenv replace a value that the variable may already have. TearDown
    // runs after a failed test too, so the key does not stay in the environment for the tests that
    // follow.
    void SetUp() override { ::setenv("VEXTAN_TEST_KEY", kKey, 1); }
    void TearDown() override { ::unsetenv("VEXTAN_TEST_KEY"); }
};

TEST_F(EnvironmentKey, FromTheEnvironmentIsPlannedWrittenAndNeverShown) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    // The file names the variable and not the key, so a message that quotes the file gives nothing
    // away.
    const TempFile file(R"({"family": 24, "ATEE": 1, "ATKY": "env:VEXTAN_TEST_KEY"})");

    EXPECT_EQ(cli.run(peer, {"--verbose", "plan", file.path()}), kExitPending);
    EXPECT_EQ(cli.out,
              "COM1: 2 changes\n"
              "  AES Encryption (ATEE): OFF -> ON\n"
              "  AES Encryption Key (ATKY): will be set (cannot be compared)\n");
    // Each run replaces cli.out and cli.err, so the text is gathered here and searched for the key
    // once, at the end. --verbose is on because the log of the commands is where a key would most
    // easily show.
    std::string everything = cli.out + cli.err;

    ASSERT_EQ(cli.run(peer, {"--verbose", "apply", file.path()}), 0) << cli.err;
    // The model is asked whether it holds this key, for a modem offers no command that reads the
    // key back.
    EXPECT_TRUE(peer.modem().keyMatches(kKey));
    EXPECT_TRUE(contains(cli.out, "AES Encryption Key (ATKY): set\n")) << cli.out;
    // The log shows one star for each of the 32 digits, so the write of the key is still seen
    // there without its value.
    EXPECT_TRUE(contains(cli.err, "ATKY" + std::string(32, '*'))) << cli.err;
    everything += cli.out + cli.err;

    // A key cannot be compared: it is written on every apply of a file that names one.
    EXPECT_EQ(cli.run(peer, {"--verbose", "plan", file.path()}), kExitPending);
    everything += cli.out + cli.err + exported(cli, peer);
    EXPECT_FALSE(contains(everything, kKeyPart)) << everything;
    // The model's own record is held to the same rule, because tests print its commands when a
    // comparison fails.
    for (const emulator::Exchange& e : peer.modem().exchanges()) {
        EXPECT_FALSE(contains(e.command, kKeyPart));
    }
}

TEST_F(EnvironmentKey, KeyFileTakesThePlaceOfTheFilesKey) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    // The spaces in front and the line end behind are not part of the key: the modem must end up
    // with the 32 digits alone.
    const TempFile key(std::string("  ") + kKey + "\n", ".key");
    // The variable named here is not set, and this would stop an apply by itself. The run succeeds
    // because --key-file takes over before that source is looked up. The test needs the variable
    // to be unset in the real environment as well.
    const TempFile file(R"({"family": 868, "ATKY": "env:VEXTAN_UNSET_VARIABLE"})");
    ASSERT_EQ(cli.run(peer, {"apply", file.path(), "--key-file", key.path()}), 0) << cli.err;
    EXPECT_TRUE(peer.modem().keyMatches(kKey));
    EXPECT_EQ(settingWrites(peer.modem()).size(), 1U);
    EXPECT_FALSE(contains(cli.out + cli.err, kKeyPart)) << cli.out << cli.err;
}

TEST(CliApplyKey, AnUnsetSourceStopsApplyBeforeThePortAndIsAPlanWarning) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    const TempFile file(R"({"family": 868, "ATKY": "env:VEXTAN_UNSET_VARIABLE"})");
    // The source is looked up before the port is opened: the error comes with the usage code, and
    // the port has sent not a single byte.
    EXPECT_EQ(cli.run(peer, {"apply", file.path()}), kExitUsage);
    EXPECT_EQ(cli.err, "vextan-cli: the key's source env:VEXTAN_UNSET_VARIABLE is not set\n");
    EXPECT_EQ(cli.pump.port.sentText(), "");
    // plan does not need the key itself. It still counts the key as a change to be made, and it
    // turns the missing source into a warning where apply gives an error.
    EXPECT_EQ(cli.run(peer, {"plan", file.path()}), kExitPending);
    EXPECT_TRUE(contains(cli.out,
                         "  warning: the key's source env:VEXTAN_UNSET_VARIABLE is not "
                         "set: apply will refuse the file\n"))
        << cli.out;
}

TEST(CliApplyKey, AKeyInTheClearWorksAndPlanWarnsOfIt) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    const TempFile file(std::string(R"({"family": 868, "ATKY": ")") + kKey + "\"}");
    EXPECT_EQ(cli.run(peer, {"plan", file.path()}), kExitPending);
    EXPECT_TRUE(contains(cli.out, "  warning: the file holds the AES key in the clear")) << cli.out;
    // The warning belongs to plan and does not forbid anything: apply takes the same file and
    // writes the key, still without showing it.
    ASSERT_EQ(cli.run(peer, {"--verbose", "apply", file.path()}), 0) << cli.err;
    EXPECT_TRUE(peer.modem().keyMatches(kKey));
    EXPECT_FALSE(contains(cli.out + cli.err, kKeyPart)) << cli.err;
}

struct BadRequest {
    const char* name;
    std::string file;
    std::string message;  // after "vextan-cli: <path>: "
    // GoogleTest prints a parameter through this function, so a failure names the case and does
    // not dump the bytes of the struct.
    friend void PrintTo(const BadRequest& c, std::ostream* os) { *os << c.name; }
};

class CliApplyBadFile : public ::testing::TestWithParam<BadRequest> {};

TEST_P(CliApplyBadFile, IsRefusedBeforeThePortOpens) {
    const BadRequest& c = GetParam();
    sim::ModemPeer peer(modemOf(Family::Band868));
    Cli cli;
    const TempFile file(c.file);
    // Both commands must refuse the file in the same words. The check after the loop then shows
    // that neither of them sent anything.
    for (const char* command : {"plan", "apply"}) {
        EXPECT_EQ(cli.run(peer, {command, file.path()}), kExitUsage) << command;
        EXPECT_EQ(cli.err, "vextan-cli: " + file.path() + ": " + c.message + "\n") << command;
    }
    EXPECT_EQ(cli.pump.port.sentText(), "");
}

// A file without "format" is read by the rules of format 1, where hardware is an unknown field,
// although a format 2 export carries it as information. The other rows cover a key for a family
// that has none, two malformed key sources and a value that is not hex.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliApplyBadFile,
    ::testing::Values(
        BadRequest{"key_source_of_a_family_without_key", R"({"family": 920, "ATKY": "env:K"})",
                   "ATKY is no field of the 920 MHz family"},
        BadRequest{"bad_variable_name", R"({"family": 868, "ATKY": "env:A B"})",
                   "ATKY must name an environment variable of letters, digits and _ after "
                   "\"env:\", not \"env:A B\""},
        BadRequest{"empty_file_source", R"({"family": 868, "ATKY": "file:"})",
                   "ATKY needs a path after \"file:\""},
        BadRequest{"information_in_a_format_1_file", R"({"family": 868, "hardware": "1D05"})",
                   "hardware is no field of the 868 MHz family"},
        BadRequest{"bad_value", R"({"format": 2, "family": 868, "ATID": "XYZ"})",
                   "ATID must be 1 to 4 hex digits, without \"0x\", not \"XYZ\""}),
    ByName{});

// --- a round trip for every family and series ---------------------------------------

struct RoundTrip {
    const char* name;
    Family family;
    int series;
    // Register names without the AT prefix, each with the value it has before the first export.
    std::vector<std::pair<const char*, const char*>> presets;
    friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }
};

class CliExportRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Export, restore the factory settings, apply the export, export again: the modem is
// where it was, and the two files are the same bytes.
TEST_P(CliExportRoundTrip, ExportRestoreApplyExportGivesTheSameFile) {
    const RoundTrip& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family, c.series));
    for (const auto& [name, value] : c.presets) ASSERT_TRUE(peer.modem().preset(name, value));
    Cli cli;
    // The interface data rate and parity are the modem's own: the PC follows them.
    const std::vector<std::string> line{"--baud", "19200", "--parity", "odd"};
    // Puts the line options in front of the command. The command is taken by value, so the
    // caller's list is not changed.
    const auto on = [&line](std::vector<std::string> command) {
        command.insert(command.begin(), line.begin(), line.end());
        return command;
    };
    ASSERT_EQ(cli.run(peer, on({"export"})), 0) << cli.err;
    const std::string first = cli.out;
    const TempFile file(first);

    // The restore itself still needs the preset line settings. After it the modem is at its
    // factory rate and parity, so the next plan and apply run without the options. The apply
    // brings BD and NB back, and from then on the options are needed again.
    ASSERT_EQ(cli.run(peer, on({"restore"})), 0) << cli.err;
    // Pending is required here: it shows that the restore really changed something. A row whose
    // values were all factory settings would fail at this point.
    ASSERT_EQ(cli.run(peer, {"plan", file.path()}), kExitPending) << cli.err;
    ASSERT_EQ(cli.run(peer, {"apply", file.path()}), 0) << cli.err;
    ASSERT_EQ(cli.run(peer, on({"plan", file.path()})), 0) << cli.out;
    ASSERT_EQ(cli.run(peer, on({"export"})), 0) << cli.err;
    EXPECT_EQ(cli.out, first);
}

// One row for each family and series that the test covers. The registers differ from row to row
// because the families do not share one set of fields.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliExportRoundTrip,
    ::testing::Values(
        RoundTrip{"Corvane1",
                  Family::Band24,
                  1,
                  {{"CH", "11"},
                   {"ID", "ABCD"},
                   {"DH", "13A200"},
                   {"DL", "40A1B2C3"},
                   {"MY", "7"},
                   {"PL", "1"},
                   {"BD", "4"},
                   {"NB", "2"},
                   {"D6", "1"},
                   {"D7", "1"},
                   {"EE", "1"}}},
        RoundTrip{"Corvane2",
                  Family::Band24,
                  2,
                  {{"CH", "17"}, {"ID", "1"}, {"PL", "0"}, {"BD", "4"}, {"NB", "2"}, {"D7", "1"}}},
        RoundTrip{"Corvane3",
                  Family::Band24,
                  3,
                  {{"CH", "B"}, {"ID", "FFFF"}, {"MY", "FFFF"}, {"BD", "4"}, {"NB", "2"}}},
        RoundTrip{"Bellith",
                  Family::Band868,
                  0,
                  {{"ID", "12"},
                   {"DH", "1"},
                   {"DL", "2"},
                   {"PL", "1"},
                   {"BD", "4"},
                   {"NB", "2"},
                   {"D7", "4"},
                   {"EE", "1"}}},
        RoundTrip{"Quenta",
                  Family::Band920,
                  0,
                  {{"HP", "5"},
                   {"ID", "1234"},
                   {"DT", "42"},
                   {"PL", "1"},
                   {"BD", "4"},
                   {"NB", "2"},
                   {"CS", "3"}}}),
    ByName{});

}  // namespace
}  // namespace vextan::cli
