#include "station/provisioning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "by_name.h"
#include "registers/settings_file.h"
#include "station/units_file.h"
#include "station_rig.h"

// The provisioning of one port after another against the modem model on virtual
// time: what each modem ends up holding, what each port reports, and the record row
// of every unit tried.

namespace vextan::station::test {
namespace {

using vextan::test::ByName;

using emulator::Family;
using Json = nlohmann::json;

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

SettingsFile templateFile() {
    const auto file = parseSettingsFile(std::string(R"({"family":868,"ATPL":2,"ATEE":1,"ATKY":")") +
                                        kKey + "\"}");
    EXPECT_TRUE(file) << file.error();
    return *file;
}

struct Station {
    TempDir dir;
    std::unique_ptr<RecordStore> store;
    StationJob job;
    std::unique_ptr<UnitPool> pool;
    /// Virtual time goes on from one port's run to the next.
    sim::Micros clock = 0;

    explicit Station(const std::string& units, SettingsFile templ = templateFile()) {
        auto opened = openStore(dir.path() + "/records.sqlite");
        EXPECT_TRUE(opened) << opened.error();
        store = std::move(const_cast<std::unique_ptr<RecordStore>&>(*opened));
        job.templ = std::move(templ);
        job.templateName = "line-a.json";
        job.templateSha256 = "ab12";
        job.station = "bench-1";
        job.version = "1.20";
        job.clock = [] { return std::string("2026-12-16T10:00:00Z"); };
        const auto parsed = parseUnitsFile(units, job.templ);
        EXPECT_TRUE(parsed) << parsed.error();
        pool = std::make_unique<UnitPool>(*parsed);
    }

    UnitOutcome provision(sim::Peer& peer, const std::string& port) {
        PortRig rig(peer, port, job, *store, *pool, clock);
        auto outcomes = rig.run.run(false);
        clock = rig.pump.now + 5'000 * sim::kMs;
        EXPECT_EQ(outcomes.size(), 1U);
        EXPECT_FALSE(rig.pump.port.isOpen()) << "the port stays open after the run";
        return outcomes.front();
    }

    std::vector<Record> records() {
        auto listed = store->list({});
        EXPECT_TRUE(listed) << listed.error();
        return *listed;
    }
};

constexpr const char* kUnits =
    "unit,ATDL,ATID\r\n"
    "north-1,11,101\r\n"
    "north-2,12,102\r\n"
    "north-3,13,103\r\n";

// Three modems, one after another on three ports: each holds the template and its
// own row, and has one record row that says so.
TEST(Provisioning, ThreeModemsGetTheTemplateAndTheirRows) {
    Station station(kUnits);
    std::vector<std::unique_ptr<sim::ModemPeer>> modems;
    for (const char* serial : {"40A1B201", "40A1B202", "40A1B203"}) {
        modems.push_back(std::make_unique<sim::ModemPeer>(modemOf(Family::Band868, serial)));
    }
    const std::vector<std::string> ports{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
    for (std::size_t i = 0; i < 3; ++i) {
        const UnitOutcome outcome = station.provision(*modems[i], ports[i]);
        EXPECT_TRUE(outcome.provisioned) << outcome.message;
    }
    EXPECT_EQ(station.pool->left(), 0U);

    const std::vector<Record> records = station.records();
    ASSERT_EQ(records.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        const emulator::Modem& modem = modems[i]->modem();
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(modem.savedValue("DL"), "1" + n);
        EXPECT_EQ(modem.savedValue("ID"), "10" + n);
        EXPECT_EQ(modem.savedValue("PL"), "2");
        EXPECT_EQ(modem.savedValue("EE"), "1");
        EXPECT_TRUE(modem.keyMatches(kKey));

        const Record& r = records[i];
        EXPECT_EQ(r.serial, modem.identity().serialHigh + modem.identity().serialLow);
        EXPECT_EQ(r.family, "868");
        EXPECT_EQ(r.hardware, modem.identity().hardwareVersion);
        EXPECT_EQ(r.firmware, modem.identity().firmwareVersion);
        EXPECT_EQ(r.unit, "north-" + n);
        EXPECT_EQ(r.templateName, "line-a.json");
        EXPECT_EQ(r.templateSha256, "ab12");
        EXPECT_EQ(r.verify, "equal");
        EXPECT_EQ(r.differences, "[]");
        EXPECT_EQ(r.outcome, "provisioned");
        EXPECT_EQ(r.step, "done");
        EXPECT_EQ(r.port, ports[i]);
        EXPECT_EQ(r.station, "bench-1");
        EXPECT_EQ(r.version, "1.20");
        EXPECT_EQ(r.started, "2026-12-16T10:00:00Z");
        EXPECT_EQ(r.ended, "2026-12-16T10:00:00Z");
        const Json fields = Json::parse(r.fields);
        EXPECT_EQ(fields["ATDL"], "1" + n);
        EXPECT_EQ(fields["ATPL"], 2);
        EXPECT_EQ(fields["ATKY"], station.store->fingerprint(kKey));
        EXPECT_EQ(r.fields.find(kKey), std::string::npos) << "the key in the clear";
    }
}

TEST(Provisioning, ProgressGoesFromIdentifyingThroughEachWriteToDone) {
    Station station(kUnits);
    sim::ModemPeer modem(modemOf(Family::Band868, "40A1B201"));
    PortRig rig(modem, "/dev/ttyUSB0", station.job, *station.store, *station.pool);
    ASSERT_TRUE(rig.run.run(false).front().provisioned);
    std::vector<std::string> texts;
    for (const PortEvent& e : rig.events) {
        EXPECT_EQ(e.port, "/dev/ttyUSB0");
        texts.push_back(e.text());
    }
    // ATID, ATDL, ATPL, ATEE, ATKY in the family's write order.
    const std::vector<std::string> expected{
        "identifying",    "writing 1 of 5", "writing 2 of 5", "writing 3 of 5",
        "writing 4 of 5", "writing 5 of 5", "verifying",      "done: 13A20040A1B201 north-1",
        "stopped"};
    EXPECT_EQ(texts, expected);
}

struct FailureCase {
    const char* name;
    Family family;
    std::vector<std::string> errorOn;
    std::string dropOn;
    Step step;
    std::string message;
    std::string recordFamily;
    bool anythingWritten;
    /// The line was lost: the modem could not be sent out of command mode.
    bool leftInCommandMode = false;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class ProvisioningFailure : public ::testing::TestWithParam<FailureCase> {};

// A failure names its step and why, leaves a record row that says so, gives the row
// back for the next modem, and never lets the modem count as provisioned.
TEST_P(ProvisioningFailure, IsRecordedWithItsStepAndTheRowIsGivenBack) {
    const FailureCase& c = GetParam();
    Station station(kUnits);
    UnpluggedPeer modem(modemOf(c.family, "40A1B209"));
    modem.modem().faults().errorOn = c.errorOn;
    modem.dropOn = c.dropOn;
    PortRig rig(modem, "/dev/ttyUSB1", station.job, *station.store, *station.pool);
    modem.pump = &rig.pump;
    const std::vector<UnitOutcome> outcomes = rig.run.run(false);
    ASSERT_EQ(outcomes.size(), 1U);
    const UnitOutcome& outcome = outcomes.front();
    EXPECT_FALSE(outcome.provisioned);
    EXPECT_EQ(outcome.step, c.step);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(station.pool->left(), 3U) << "the row is not given back";
    EXPECT_EQ(modem.modem().saveCount(), 0U);
    const bool wrote =
        !modem.modem().exchanges().empty() &&
        std::any_of(modem.modem().exchanges().begin(), modem.modem().exchanges().end(),
                    [](const emulator::Exchange& e) { return e.command.starts_with("ATID101"); });
    EXPECT_EQ(wrote, c.anythingWritten);
    EXPECT_EQ(modem.modem().inCommandMode(), c.leftInCommandMode);

    const std::vector<Record> records = station.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].outcome, "failed");
    EXPECT_EQ(records[0].step, stepName(c.step));
    EXPECT_EQ(records[0].message, c.message);
    EXPECT_EQ(records[0].family, c.recordFamily);
    EXPECT_EQ(records[0].serial, "13A20040A1B209");
    EXPECT_EQ(records[0].port, "/dev/ttyUSB1");
    ASSERT_FALSE(rig.events.empty());
    EXPECT_EQ(rig.events[rig.events.size() - 2].text(),
              "failed at " + std::string(stepName(c.step)) + ": " + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Station, ProvisioningFailure,
    ::testing::Values(FailureCase{"refuses_atwr",
                                  Family::Band868,
                                  {"ATWR"},
                                  "",
                                  Step::Write,
                                  "the modem answered \"ERROR\" to ATWR. Settings sent before "
                                  "this failure may be active but are not saved: send them "
                                  "again or power-cycle the modem.",
                                  "868",
                                  true},
                      // The key is the last setting of the family's order: the others
                      // are active, unsaved, and the modem is sent out of command mode.
                      FailureCase{"refuses_atky",
                                  Family::Band868,
                                  {"ATKY"},
                                  "",
                                  Step::Write,
                                  "the modem answered \"ERROR\" to ATKY" + std::string(32, '*') +
                                      ". Settings sent before this failure may be active but "
                                      "are not saved: send them again or power-cycle the "
                                      "modem.",
                                  "868",
                                  true},
                      FailureCase{
                          "wrong_family",
                          Family::Band920,
                          {},
                          "",
                          Step::Identify,
                          "the modem is of the 920 MHz family, the template of the 868 MHz family",
                          "920",
                          false},
                      FailureCase{"unplugged_mid_write",
                                  Family::Band868,
                                  {},
                                  "ATDL11",
                                  Step::Write,
                                  "the port failed: the device went away",
                                  "868",
                                  true,
                                  true}),
    ByName{});

struct IdentityCase {
    const char* name;
    std::string serialHigh;
    std::string serialLow;
    std::vector<std::string> errorOn;
    std::string message;
    friend void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }
};

class ProvisioningIdentity : public ::testing::TestWithParam<IdentityCase> {};

// The serial number identifies the unit in the record: a half that is no hex number of
// its register's 8 digits fails the identification, and nothing is written.
TEST_P(ProvisioningIdentity, ASerialNumberThatIsNoValueIsNoUnit) {
    const IdentityCase& c = GetParam();
    Station station(kUnits);
    emulator::ModemConfig config = modemOf(Family::Band868, c.serialLow);
    config.identity.serialHigh = c.serialHigh;
    sim::ModemPeer modem(config);
    modem.modem().faults().errorOn = c.errorOn;
    const UnitOutcome outcome = station.provision(modem, "/dev/ttyUSB0");
    EXPECT_FALSE(outcome.provisioned);
    EXPECT_EQ(outcome.step, Step::Identify);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(station.pool->left(), 3U);
    EXPECT_EQ(modem.modem().saveCount(), 0U);
    EXPECT_FALSE(modem.modem().inCommandMode()) << "left in command mode";
    for (const Record& r : station.records()) {
        EXPECT_NE(r.outcome, "provisioned");
        EXPECT_EQ(r.serial, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Station, ProvisioningIdentity,
    ::testing::Values(
        IdentityCase{"error_to_atsl",
                     "13A200",
                     "40A1B201",
                     {"ATSL"},
                     "the modem answered \"ERROR\" to ATSL"},
        IdentityCase{"error_to_atsh",
                     "13A200",
                     "40A1B201",
                     {"ATSH"},
                     "the modem answered \"ERROR\" to ATSH"},
        IdentityCase{
            "low_not_hex", "13A200", "40A1B201X", {}, "the modem answered \"40A1B201X\" to ATSL"},
        IdentityCase{
            "low_too_long", "13A200", "140A1B201", {}, "the modem answered \"140A1B201\" to ATSL"},
        IdentityCase{
            "high_with_blank", "13A2 00", "40A1B201", {}, "the modem answered \"13A2 00\" to ATSH"},
        // A long reply is cut in the message as the window cuts it, and marked so.
        IdentityCase{"low_longer_than_an_echo",
                     "13A200",
                     std::string(50, '7'),
                     {},
                     "the modem answered \"" + std::string(40, '7') + "...\" to ATSL"}),
    ByName{});

// A template that holds every field, as `vextan-cli read --json` saves it, writes the
// family's whole sequence with each unit's row laid over it.
TEST(Provisioning, ACompleteTemplateWritesEveryField) {
    const auto complete = parseSettingsFile(
        R"({"family":868,"ATID":"7FFF","ATDH":"0","ATDL":"3","ATPL":4,"ATBD":3,"ATNB":0,)"
        R"("ATD6D7":0,"ATEE":1})");
    ASSERT_TRUE(complete) << complete.error();
    ASSERT_TRUE(isComplete(*complete));
    Station station(kUnits, *complete);
    sim::ModemPeer modem(modemOf(Family::Band868, "40A1B201"));
    const UnitOutcome outcome = station.provision(modem, "/dev/ttyUSB0");
    EXPECT_TRUE(outcome.provisioned) << outcome.message;
    EXPECT_EQ(modem.modem().savedValue("DL"), "11");
    EXPECT_EQ(modem.modem().savedValue("ID"), "101");
    EXPECT_EQ(modem.modem().savedValue("PL"), "4");
    EXPECT_EQ(modem.modem().savedValue("EE"), "1");
    const std::vector<Record> records = station.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].verify, "equal");
    EXPECT_EQ(Json::parse(records[0].fields), Json::parse(records[0].planned));
}

// A port named by its USB slot is recorded as the device plugged in there and the
// slot; one named by its device gets its slot beside it; one without a slot has none.
TEST(Provisioning, TheRecordNamesAPortByItsDeviceAndItsSlot) {
    namespace fs = std::filesystem;
    Station station(kUnits);
    const fs::path byPath = fs::path(station.dir.path()) / "by-path";
    fs::create_directories(byPath);
    const fs::path device = fs::path(station.dir.path()) / "ttyUSB7";
    std::ofstream(device.string()).put('\n');
    const fs::path slot = byPath / "pci-0000:00:14.0-usb-0:2:1.0-port0";
    fs::create_symlink(device, slot);
    station.job.byPathDir = byPath;

    struct Case {
        std::string named;
        std::string port;
        std::string slot;
    };
    const std::vector<Case> cases{{slot.string(), device.string(), slot.string()},
                                  {device.string(), device.string(), slot.string()},
                                  {"/dev/ttyS0", "/dev/ttyS0", ""}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        sim::ModemPeer modem(modemOf(Family::Band868, "40A1B20" + std::to_string(i + 1)));
        EXPECT_TRUE(station.provision(modem, cases[i].named).provisioned) << cases[i].named;
    }
    const std::vector<Record> records = station.records();
    ASSERT_EQ(records.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(records[i].port, cases[i].port) << cases[i].named;
        EXPECT_EQ(records[i].slot, cases[i].slot) << cases[i].named;
    }
}

// The record, the command line and the window name an outcome with one word: a unit
// saved on the modem is provisioned even when what came after was interrupted.
TEST(Provisioning, AnOutcomeHasOneWordForEveryFrontEnd) {
    struct Case {
        bool provisioned;
        bool interrupted;
        std::string_view word;
    };
    for (const Case& c : {Case{true, false, "provisioned"}, Case{true, true, "provisioned"},
                          Case{false, true, "interrupted"}, Case{false, false, "failed"}}) {
        UnitOutcome outcome;
        outcome.provisioned = c.provisioned;
        outcome.interrupted = c.interrupted;
        EXPECT_EQ(outcomeName(outcome), c.word) << c.provisioned << c.interrupted;
    }
}

TEST(Provisioning, AModemThatDoesNotAnswerIsNoUnitAndLeavesNoRecord) {
    Station station(kUnits);
    sim::ScriptedPeer silent;
    const UnitOutcome outcome = station.provision(silent, "/dev/ttyUSB0");
    EXPECT_FALSE(outcome.provisioned);
    EXPECT_TRUE(outcome.noModem);
    EXPECT_EQ(outcome.step, Step::Identify);
    EXPECT_EQ(outcome.message, "no modem answered \"+++\"");
    EXPECT_TRUE(station.records().empty());
    EXPECT_EQ(station.pool->left(), 3U);
}

TEST(Provisioning, ASerialOnRecordIsRefusedUnlessAgain) {
    Station station(kUnits);
    sim::ModemPeer modem(modemOf(Family::Band868, "40A1B201"));
    ASSERT_TRUE(station.provision(modem, "/dev/ttyUSB0").provisioned);
    const unsigned saves = modem.modem().saveCount();

    const UnitOutcome again = station.provision(modem, "/dev/ttyUSB0");
    EXPECT_FALSE(again.provisioned);
    EXPECT_EQ(again.step, Step::Unit);
    EXPECT_EQ(again.message,
              "serial number 13A20040A1B201 is on record as provisioned (--again provisions it "
              "once more)");
    EXPECT_EQ(modem.modem().saveCount(), saves) << "a refused modem was written";
    EXPECT_EQ(station.pool->left(), 2U);

    station.job.again = true;
    const UnitOutcome forced = station.provision(modem, "/dev/ttyUSB0");
    EXPECT_TRUE(forced.provisioned) << forced.message;
    EXPECT_EQ(forced.record.unit, "north-2");
    EXPECT_EQ(station.records().size(), 3U);
}

TEST(Provisioning, ARowTiedToASerialGoesToThatModemWhicheverComesFirst) {
    Station station(
        "serial,unit,ATDL\n"
        "13a20040a1b202,second,2\n"
        "13A20040A1B201,first,1\n");
    sim::ModemPeer second(modemOf(Family::Band868, "40A1B202"));
    sim::ModemPeer stranger(modemOf(Family::Band868, "40A1B2FF"));
    const UnitOutcome a = station.provision(second, "/dev/ttyUSB0");
    EXPECT_TRUE(a.provisioned) << a.message;
    EXPECT_EQ(a.record.unit, "second");
    EXPECT_EQ(second.modem().savedValue("DL"), "2");
    const UnitOutcome b = station.provision(stranger, "/dev/ttyUSB1");
    EXPECT_FALSE(b.provisioned);
    EXPECT_EQ(b.step, Step::Unit);
    EXPECT_EQ(b.message, "no row of the units file has serial number 13A20040A1B2FF");
}

// --loop: a port provisions a modem, waits for it to go, takes the next, and ends
// when asked; the port is closed at the end and every record is whole.
TEST(Provisioning, LoopTakesModemAfterModemUntilStopped) {
    Station station(kUnits);
    sim::ModemPeer first(modemOf(Family::Band868, "40A1B201"));
    sim::ModemPeer second(modemOf(Family::Band868, "40A1B202"));
    PortRig rig(first, "/dev/ttyUSB0", station.job, *station.store, *station.pool);
    bool swapped = false;
    // Each tick looks at what the station has done so far, as an operator would.
    rig.pump.setTickHandler([&] {
        rig.run.tick();
        if (!swapped && first.modem().saveCount() == 1 &&
            std::any_of(rig.events.begin(), rig.events.end(),
                        [](const PortEvent& e) { return e.state == PortState::Done; })) {
            // The operator unplugs the first modem and plugs in the second.
            swapped = true;
            first.modem().setLineDropped(rig.pump.now, true);
            rig.pump.schedule(rig.pump.now + 5'000 * sim::kMs, [&] {
                rig.pump.setPeer(&second);
                second.hostOpened(rig.pump.now, rig.pump.port.opens().back());
            });
        }
        if (swapped && second.modem().saveCount() == 1 &&
            std::count_if(rig.events.begin(), rig.events.end(),
                          [](const PortEvent& e) { return e.state == PortState::Done; }) == 2) {
            rig.run.stop();
        }
    });
    const std::vector<UnitOutcome> outcomes = rig.run.run(true);
    ASSERT_EQ(outcomes.size(), 2U);
    EXPECT_TRUE(outcomes[0].provisioned) << outcomes[0].message;
    EXPECT_TRUE(outcomes[1].provisioned) << outcomes[1].message;
    EXPECT_EQ(second.modem().savedValue("DL"), "12");
    EXPECT_FALSE(rig.pump.port.isOpen());
    EXPECT_EQ(rig.events.back().state, PortState::Stopped);
    const std::vector<Record> records = station.records();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1].unit, "north-2");
    EXPECT_EQ(records[1].outcome, "provisioned");
}

TEST(Provisioning, AStopDuringAWriteEndsTheUnitAsInterruptedAndRecordsIt) {
    Station station(kUnits);
    sim::ModemPeer modem(modemOf(Family::Band868, "40A1B201"));
    PortRig rig(modem, "/dev/ttyUSB0", station.job, *station.store, *station.pool);
    rig.pump.setTickHandler([&] {
        if (rig.pump.port.sentText().find("ATDL") != std::string::npos) rig.run.stop();
        rig.run.tick();
    });
    const std::vector<UnitOutcome> outcomes = rig.run.run(true);
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_TRUE(outcomes[0].interrupted);
    EXPECT_EQ(outcomes[0].step, Step::Write);
    EXPECT_EQ(modem.modem().saveCount(), 0U);
    EXPECT_FALSE(rig.pump.port.isOpen());
    const std::vector<Record> records = station.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].outcome, "interrupted");
    EXPECT_EQ(records[0].step, "write");
    EXPECT_EQ(records[0].serial, "13A20040A1B201");
    // The record lists what the modem took, and apart from it what was asked.
    const Json fields = Json::parse(records[0].fields);
    const Json planned = Json::parse(records[0].planned);
    // Written in the family's order: the network ID and the address first.
    EXPECT_EQ(fields["ATID"], "101") << records[0].fields;
    EXPECT_FALSE(fields.contains("ATPL")) << records[0].fields;
    EXPECT_FALSE(fields.contains("ATKY")) << records[0].fields;
    EXPECT_EQ(planned["ATPL"], 2);
    EXPECT_EQ(planned["ATDL"], "11");
    EXPECT_EQ(planned["ATID"], "101");
    EXPECT_EQ(planned["ATKY"], station.store->fingerprint(kKey));
    for (const auto& [key, value] : fields.items()) EXPECT_EQ(planned[key], value) << key;
}

// A stop once the modem has saved: the unit is written, and on record as provisioned
// (not verified), with every field it took; its row is not given again.
TEST(Provisioning, AStopAfterTheSaveRecordsTheUnitAsProvisioned) {
    Station station(kUnits);
    sim::ModemPeer modem(modemOf(Family::Band868, "40A1B201"));
    PortRig rig(modem, "/dev/ttyUSB0", station.job, *station.store, *station.pool);
    rig.pump.setTickHandler([&] {
        if (modem.modem().saveCount() == 1) rig.run.stop();
        rig.run.tick();
    });
    const std::vector<UnitOutcome> outcomes = rig.run.run(false);
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_TRUE(outcomes[0].provisioned) << outcomes[0].message;
    EXPECT_EQ(outcomes[0].message.rfind("saved, not verified: ", 0), 0U) << outcomes[0].message;
    EXPECT_EQ(station.pool->left(), 2U) << "the saved unit's row was given back";
    const std::vector<Record> records = station.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].outcome, "provisioned");
    EXPECT_EQ(records[0].verify, "not run");
    EXPECT_EQ(records[0].fields, records[0].planned);
    EXPECT_EQ(Json::parse(records[0].fields)["ATDL"], "11");
    EXPECT_FALSE(modem.modem().inCommandMode());
}

// A stop while --loop probes for the next modem with "+++": the probe waits for the
// modem's "OK" and sends it out of command mode, rather than leave it there.
TEST(Provisioning, AStopDuringTheLoopsProbeSendsTheModemOutOfCommandMode) {
    Station station(kUnits);
    sim::ModemPeer modem(modemOf(Family::Band868, "40A1B2FF"));
    // The modem is on record already, so the loop goes on probing for the next one.
    ASSERT_TRUE(station.provision(modem, "/dev/ttyUSB0").provisioned);
    PortRig rig(modem, "/dev/ttyUSB0", station.job, *station.store, *station.pool, station.clock);
    std::size_t probes = 0;
    rig.pump.setTickHandler([&] {
        const std::string sent = rig.pump.port.sentText();
        std::size_t count = 0;
        for (std::size_t at = sent.find("+++"); at != std::string::npos;
             at = sent.find("+++", at + 3))
            ++count;
        // The stop comes right after the waiting loop's "+++" went out.
        if (count > probes) {
            probes = count;
            if (probes == 3) rig.run.stop();
        }
        rig.run.tick();
    });
    (void)rig.run.run(true);
    EXPECT_EQ(probes, 3U);
    EXPECT_FALSE(rig.pump.port.isOpen());
    EXPECT_FALSE(modem.modem().inCommandMode()) << rig.pump.port.sentText();
    const std::string sent = rig.pump.port.sentText();
    EXPECT_NE(sent.find("ATCN", sent.rfind("+++")), std::string::npos) << sent;
}

}  // namespace
}  // namespace vextan::station::test
