#include "cli/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "link/port_names.h"
#include "modem_peer.h"
#include "sim.h"

// The command line against the modem model on virtual time: what it prints, what it
// sends and how it exits.

namespace vextan::cli {
namespace {

/// Names a parameterised test after the `name` member of its parameter.
struct ByName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return p.param.name;
    }
};

using Json = nlohmann::json;
using emulator::Family;

emulator::ModemConfig modemOf(Family family, int series = 1) {
    emulator::ModemConfig config;
    config.identity = emulator::defaultIdentity(family, series);
    return config;
}

/// A temporary settings file, removed again at the end of the test.
class TempFile {
public:
    explicit TempFile(const std::string& text) {
        static int counter = 0;
        m_path = (std::filesystem::temp_directory_path() /
                  ("vextan-cli-test-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++) + ".json"))
                     .string();
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

/// The command line over the simulated port; one clock for every run of a test.
struct Cli {
    sim::Pump pump;
    std::string out;
    std::string err;

    /// Standard error passes for a terminal.
    bool errIsTerminal = false;
    /// A signal sent at the first tick at which what the host sent satisfies `when`.
    int signal = 0;
    std::function<bool(const std::string& sent)> when;

    int run(sim::Peer& peer, const std::vector<std::string>& args) {
        pump.setPeer(&peer);
        std::ostringstream o;
        std::ostringstream e;
        std::function<void(int)> interrupt;
        Console console;
        console.errIsTerminal = errIsTerminal;
        console.hookInterrupt = [&interrupt](std::function<void(int)> h) {
            interrupt = std::move(h);
        };
        bool sent = false;
        const auto hookTick = [&](std::function<void()> onTick) {
            if (!onTick) {
                pump.setTickHandler({});
                return;
            }
            pump.setTickHandler([&, onTick] {
                onTick();
                if (signal == 0 || sent || !when(pump.port.sentText())) return;
                sent = true;
                ASSERT_TRUE(interrupt) << "no interrupt handler while the command runs";
                interrupt(signal);
            });
        };
        const int code = runCommandLine(args, pump.port, pump, PortNames("/nonexistent"), hookTick,
                                        o, e, console);
        out = o.str();
        err = e.str();
        return code;
    }

    /// Everything the host sent, from `from` on.
    [[nodiscard]] std::string sentSince(std::size_t from) const {
        return pump.port.sentText().substr(from);
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// --- read -------------------------------------------------------------------------

TEST(CliRead, PrintsTheSettingsInPanelOrder) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    auto& modem = peer.modem();
    modem.setTemperature(25);
    modem.setDutyCycle(100);
    ASSERT_TRUE(modem.preset("ID", "1234"));
    ASSERT_TRUE(modem.preset("PL", "2"));
    ASSERT_TRUE(modem.preset("D7", "7"));
    ASSERT_TRUE(modem.preset("EE", "1"));
    Cli cli;

    ASSERT_EQ(cli.run(peer, {"read"}), 0) << cli.err;

    const auto& id = modem.identity();
    const std::string expected =
        "Model: Bellith\n"
        "Firmware Version: " +
        id.firmwareVersion +
        "\n"
        "Hardware Version: " +
        id.hardwareVersion +
        "\n"
        "Serial Number: " +
        id.serialHigh + id.serialLow +
        "\n"
        "Duty Cycle: 10%\n"
        "Temperature: 25°C\n"
        "Network ID: 0x1234\n"
        "Destination Address High: 0x0\n"
        "Destination Address Low: 0xFFFF\n"
        "RF Transmit Power Level: MEDIUM (100mW:20dBm)\n"
        "Interface Data Rate: 9600\n"
        "Parity: NONE\n"
        "Flow Control: RS485 Mode (RS485 Modem Only)\n"
        "AES Encryption: ON\n";
    EXPECT_EQ(cli.out, expected);
    EXPECT_EQ(cli.err, "Reading modem settings complete!\n");
}

struct ReadCase {
    const char* name;
    Family family;
    int series;
    const char* model;
    std::vector<const char*> keys;  // the writable keys, in panel order
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class CliReadJson : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CliReadJson, GivesTheFamilyAndTheModemsValues) {
    const ReadCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family, c.series));
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"read", "--json"}), 0) << cli.err;

    const auto file = nlohmann::ordered_json::parse(cli.out);
    EXPECT_EQ(file["model"], c.model);
    EXPECT_EQ(file["series"], c.family == Family::Band24 ? c.series : 0);
    EXPECT_EQ(file["ATHV"], peer.modem().identity().hardwareVersion);
    EXPECT_FALSE(file.contains("ATKY"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : file.items()) keys.push_back(key);
    auto at = keys.begin();
    for (const char* key : c.keys) {
        at = std::find(at, keys.end(), key);
        EXPECT_NE(at, keys.end()) << key << " missing or out of order";
    }
    EXPECT_EQ(file["ATID"], *peer.modem().value("ID"));
    EXPECT_EQ(file["ATPL"], 4);
    EXPECT_EQ(file["ATBD"], 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliReadJson,
    ::testing::Values(ReadCase{"Corvane1",
                               Family::Band24,
                               1,
                               "Corvane - Series 1",
                               {"ATCH", "ATID", "ATDH", "ATDL", "ATMY", "ATPL", "ATBD", "ATNB",
                                "ATD6D7", "ATEE"}},
                      ReadCase{"Corvane3",
                               Family::Band24,
                               3,
                               "Corvane - Series 3",
                               {"ATCH", "ATID", "ATDH", "ATDL", "ATMY", "ATPL", "ATBD", "ATNB",
                                "ATD6D7", "ATEE"}},
                      ReadCase{"Bellith",
                               Family::Band868,
                               0,
                               "Bellith",
                               {"ATID", "ATDH", "ATDL", "ATPL", "ATBD", "ATNB", "ATD6D7", "ATEE"}},
                      ReadCase{"Quenta",
                               Family::Band920,
                               0,
                               "Quenta",
                               {"ATHP", "ATID", "ATDT", "ATPL", "ATBD", "ATNB", "ATCSRT"}}),
    ByName{});

TEST(CliRead, SilentModemExitsOneWithNothingOnStandardOutput) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"read", "--json"}), 1);
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "Error reading settings!\n");
}

TEST(CliRead, ModemAnsweringErrorExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    peer.modem().faults().errorOn = {"AT"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"read"}), 1);
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "Invalid radio modem type!\n");
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATHV\r");
}

TEST(CliRead, ModemThatStopsHalfwayExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    peer.modem().faults().silentAfter = 6;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"read"}), 1);
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "");
}

TEST(CliRead, VerboseWritesTheCommunicationWindowAsItHappens) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"--verbose", "read"}), 0);
    EXPECT_EQ(cli.err.rfind("Reading modem settings...\nEntering Command Mode...\nOK\n"
                            "Reading hardware version...\n",
                            0),
              0u)
        << cli.err;
    EXPECT_TRUE(contains(cli.err,
                         "Exiting command mode...\nOK\n"
                         "Reading modem settings complete!\n"
                         "Reading modem settings complete!\n"));

    ASSERT_EQ(cli.run(peer, {"read"}), 0);
    EXPECT_EQ(cli.err, "Reading modem settings complete!\n");
}

TEST(CliRead, PortThatCannotBeOpenedExitsThree) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    cli.pump.port.failNextOpen(
        "Unable to open com port (/dev/ttyS0: No such file or directory, errno 2)");
    EXPECT_EQ(cli.run(peer, {"read"}), 3);
    EXPECT_EQ(cli.err,
              "error: Unable to open com port (/dev/ttyS0: No such file or directory, errno 2)\n");
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.pump.port.sentText(), "");
}

TEST(CliRead, PortLostDuringTheReadExitsThree) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    // While the modem's guard time after "+++" runs, before it answers.
    cli.pump.schedule(1500 * sim::kMs, [&cli] { cli.pump.port.lose("device removed"); });
    EXPECT_EQ(cli.run(peer, {"read"}), 3);
    EXPECT_EQ(cli.out, "");
    EXPECT_TRUE(contains(cli.err, "COM port lost: device removed\n")) << cli.err;
}

TEST(CliRead, PcSettingsGoToThePort) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    ASSERT_TRUE(peer.modem().preset("BD", "5"));
    Cli cli;
    ASSERT_EQ(
        cli.run(peer, {"--port", "/dev/ttyUSB3", "--baud", "38400", "--flow", "hardware", "read"}),
        0)
        << cli.err;
    ASSERT_EQ(cli.pump.port.opens().size(), 1u);
    const LineSettings& line = cli.pump.port.opens().front();
    EXPECT_EQ(line.device, "/dev/ttyUSB3");
    EXPECT_EQ(line.baudRate, 38400);
    EXPECT_EQ(line.parity, Parity::None);
    EXPECT_EQ(line.flow, FlowControl::Hardware);
    EXPECT_FALSE(cli.pump.port.isOpen());
}

// --- usage ------------------------------------------------------------------------

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitsTwoWithoutOpeningThePort) {
    const UsageCase& c = GetParam();
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, c.args), 2);
    EXPECT_EQ(cli.err.rfind(std::string("vextan-cli: ") + c.message + "\n", 0), 0u) << cli.err;
    EXPECT_EQ(cli.out, "");
    EXPECT_TRUE(cli.pump.port.opens().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliUsage,
    ::testing::Values(
        UsageCase{"no_command", {}, "no command given"},
        UsageCase{"bad_option", {"--port", "COM2", "--stop", "read"}, "unknown option: --stop"},
        UsageCase{"baud_not_in_the_list", {"--baud", "14400", "read"}, "Invalid baud rate: 14400"},
        UsageCase{"port_that_names_nothing", {"--port", "LPT1", "read"}, "Invalid COM port: LPT1"},
        UsageCase{"missing_file",
                  {"write", "/nonexistent/modem.json"},
                  "cannot read /nonexistent/modem.json"}),
    ByName{});

TEST(CliUsage, HelpGoesToStandardOutputAndExitsZero) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"read", "--help"}), 0);
    EXPECT_EQ(cli.out, usageText());
    EXPECT_EQ(cli.err, "");
}

TEST(CliUsage, TheUsageFollowsAnArgumentError) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"frobnicate"}), 2);
    EXPECT_EQ(cli.err, "vextan-cli: unknown command: frobnicate\n" + usageText());
}

// --- write ------------------------------------------------------------------------

/// Custom settings of a family, as a command would carry them.
void presetCustom(emulator::Modem& modem, Family family) {
    const std::vector<std::pair<const char*, const char*>> common{
        {"PL", "1"}, {"BD", "4"}, {"NB", "2"}};
    for (const auto& [name, value] : common) ASSERT_TRUE(modem.preset(name, value)) << name;
    switch (family) {
        case Family::Band24:
            for (const auto& [n, v] :
                 std::vector<std::pair<const char*, const char*>>{{"CH", "11"},
                                                                  {"ID", "ABCD"},
                                                                  {"DH", "13A200"},
                                                                  {"DL", "40A1B2C3"},
                                                                  {"MY", "7"},
                                                                  {"D6", "1"},
                                                                  {"D7", "1"},
                                                                  {"EE", "1"}}) {
                ASSERT_TRUE(modem.preset(n, v)) << n;
            }
            break;
        case Family::Band868:
            for (const auto& [n, v] : std::vector<std::pair<const char*, const char*>>{
                     {"ID", "12"}, {"DH", "1"}, {"DL", "2"}, {"D7", "4"}}) {
                ASSERT_TRUE(modem.preset(n, v)) << n;
            }
            break;
        default:
            for (const auto& [n, v] : std::vector<std::pair<const char*, const char*>>{
                     {"HP", "5"}, {"ID", "7FF0"}, {"DT", "FFFF"}, {"CS", "3"}}) {
                ASSERT_TRUE(modem.preset(n, v)) << n;
            }
            break;
    }
}

struct FamilyCase {
    const char* name;
    Family family;
    std::vector<std::string> saved;  // registers that a write must save in the modem
    friend void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }
};

class CliRoundTrip : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(CliRoundTrip, ReadWriteReadGivesTheSameFile) {
    const FamilyCase& c = GetParam();
    sim::ModemPeer source(modemOf(c.family));
    presetCustom(source.modem(), c.family);
    sim::ModemPeer target(modemOf(c.family));
    Cli cli;

    // The custom baud rate and parity belong to the modem's interface: the PC follows.
    const std::vector<std::string> line{"--baud", "19200", "--parity", "odd"};
    auto args = [&line](std::vector<std::string> command) {
        std::vector<std::string> all = line;
        all.insert(all.end(), command.begin(), command.end());
        return all;
    };
    ASSERT_EQ(cli.run(source, args({"read", "--json"})), 0) << cli.err;
    const std::string first = cli.out;
    TempFile file(first);

    ASSERT_EQ(cli.run(target, {"write", file.path()}), 0) << cli.err;
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "Writing modem settings complete!\n");
    for (const auto& name : c.saved) {
        EXPECT_EQ(target.modem().savedValue(name), source.modem().savedValue(name)) << name;
    }

    ASSERT_EQ(cli.run(target, args({"read", "--json"})), 0) << cli.err;
    EXPECT_EQ(Json::parse(cli.out), Json::parse(first));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRoundTrip,
    ::testing::Values(
        FamilyCase{"Corvane",
                   Family::Band24,
                   {"CH", "ID", "DH", "DL", "MY", "PL", "BD", "NB", "D6", "D7", "EE"}},
        FamilyCase{
            "Bellith", Family::Band868, {"ID", "DH", "DL", "PL", "BD", "NB", "D6", "D7", "EE"}},
        FamilyCase{"Quenta", Family::Band920, {"HP", "ID", "DT", "PL", "BD", "NB", "CS", "RT"}}),
    ByName{});

/// A read of a factory-fresh modem of the family, as a file.
std::string factoryFile(Family family) {
    sim::ModemPeer peer(modemOf(family));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"read", "--json"}), 0) << cli.err;
    return cli.out;
}

TEST(CliWrite, TheKeyInTheFileReachesTheModemAndNothingElse) {
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    Json file = Json::parse(factoryFile(Family::Band24));
    file["ATKY"] = key;
    TempFile path(file.dump());
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;

    ASSERT_EQ(cli.run(peer, {"--verbose", "write", path.path()}), 0) << cli.err;
    EXPECT_TRUE(peer.modem().keyMatches(key));
    EXPECT_TRUE(contains(cli.err, "ATKY" + std::string(32, '*') + "\\r\n")) << cli.err;
    EXPECT_FALSE(contains(cli.err, key));
    EXPECT_FALSE(contains(cli.out, key));
}

TEST(CliWrite, WithoutAKeyInTheFileTheModemKeepsItsKey) {
    const std::string key = "FFEEDDCCBBAA99887766554433221100";
    TempFile path(factoryFile(Family::Band868));
    sim::ModemPeer peer(modemOf(Family::Band868));
    ASSERT_TRUE(peer.modem().preset("KY", key));
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"write", path.path()}), 0) << cli.err;
    EXPECT_TRUE(peer.modem().keyMatches(key));
}

TEST(CliWrite, FileOfAnotherFamilyIsRefusedAfterTheIdentification) {
    TempFile path(factoryFile(Family::Band868));
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"write", path.path()}), 2);
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATHV\rATCN\r");
    EXPECT_EQ(cli.err, "vextan-cli: " + path.path() +
                           " holds settings of the 868 MHz family, but the modem is of the "
                           "2.4 GHz family: nothing written\n");
    EXPECT_EQ(peer.modem().savedValue("ID"), "3332");
}

struct WriteFailure {
    const char* name;
    int silentAfter;      // -1: answers
    const char* errorOn;  // "" for none
    int code;
    const char* err;
    friend void PrintTo(const WriteFailure& w, std::ostream* os) { *os << w.name; }
};

class CliWriteFailure : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(CliWriteFailure, ExitsOneAndSavesNothing) {
    const WriteFailure& w = GetParam();
    TempFile path(factoryFile(Family::Band868));
    sim::ModemPeer peer(modemOf(Family::Band868));
    ASSERT_TRUE(peer.modem().preset("PL", "0"));
    if (w.silentAfter >= 0)
        peer.modem().faults().silentAfter = static_cast<unsigned>(w.silentAfter);
    if (*w.errorOn != '\0') peer.modem().faults().errorOn = {w.errorOn};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"write", path.path()}), w.code);
    EXPECT_EQ(cli.err, w.err);
    EXPECT_EQ(peer.modem().savedValue("PL"), "0");
    EXPECT_FALSE(contains(cli.pump.port.sentText(), "ATWR\r"));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliWriteFailure,
    ::testing::Values(WriteFailure{"silent", 0, "", 1,
                                   "vextan-cli: the modem did not answer the identification\n"},
                      WriteFailure{"silent_after_identification", 3, "", 1,
                                   "Error writing network ID!\nError writing settings!\n"},
                      WriteFailure{"first_write_refused", -1, "ATID", 1,
                                   "Error writing settings!\n"},
                      WriteFailure{"later_write_refused", -1, "ATNB", 1, ""}),
    ByName{});

struct BadFileCase {
    const char* name;
    const char* text;
    const char* message;  // after "vextan-cli: FILE"
    friend void PrintTo(const BadFileCase& b, std::ostream* os) { *os << b.name; }
};

class CliBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(CliBadFile, ExitsTwoBeforeThePortOpens) {
    const BadFileCase& b = GetParam();
    TempFile path(b.text);
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"write", path.path()}), 2);
    EXPECT_EQ(cli.err, "vextan-cli: " + path.path() + b.message + "\n");
    EXPECT_TRUE(cli.pump.port.opens().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliBadFile,
    ::testing::Values(
        BadFileCase{"not_json", "{\"family\": 24,", " holds no valid JSON"},
        BadFileCase{"no_family", "{}", ": the settings file names no family"},
        BadFileCase{
            "field_missing",
            R"({"family":920,"ATHP":"0","ATID":"3332","ATDT":"0","ATPL":4,"ATBD":3,"ATNB":0})",
            ": ATCSRT is missing"}),
    ByName{});

TEST(CliWrite, UnsafeTextInTheFileIsRefusedBeforeAnyWrite) {
    Json file = Json::parse(factoryFile(Family::Band24));
    file["ATCH"] = "C\rATWR";
    TempFile path(file.dump());
    sim::ModemPeer peer(modemOf(Family::Band24));
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"write", path.path()}), 2);
    EXPECT_EQ(cli.pump.port.sentText(), "+++ATHV\rATCN\r");
    EXPECT_EQ(cli.err.rfind("vextan-cli: " + path.path() + ": ", 0), 0u) << cli.err;
}

// --- restore ----------------------------------------------------------------------

TEST(CliRestore, WritesTheFactorySettingsAndKeepsTheInterfaceMode) {
    sim::ModemPeer peer(modemOf(Family::Band920));
    presetCustom(peer.modem(), Family::Band920);
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"--baud", "19200", "--parity", "odd", "restore"}), 0) << cli.err;
    EXPECT_EQ(cli.err, "Reading modem settings complete!\nRestore factory settings complete!\n");
    const auto& modem = peer.modem();
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, const char*>>{{"HP", "0"},
                                                          {"ID", "3332"},
                                                          {"DT", "0"},
                                                          {"PL", "4"},
                                                          {"BD", "3"},
                                                          {"NB", "0"},
                                                          {"CS", "3"},
                                                          {"RT", "0"}}) {
        EXPECT_EQ(modem.savedValue(name), value) << name;
    }
    ASSERT_EQ(cli.pump.port.opens().size(), 2u);
    EXPECT_EQ(cli.pump.port.opens().back().baudRate, 9600);
    EXPECT_EQ(cli.pump.port.opens().back().parity, Parity::None);
}

TEST(CliRestore, SilentModemExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"restore"}), 1);
    EXPECT_EQ(cli.err, "Error reading settings!\n");
}

TEST(CliRestore, RefusedWriteExitsOne) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().errorOn = {"ATCH"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"restore"}), 1);
    EXPECT_EQ(cli.err, "Reading modem settings complete!\nError restoring factory settings!\n");
}

// --- force modes ------------------------------------------------------------------

struct ForceCase {
    const char* name;
    std::vector<std::string> args;
    Family family;
    std::string commands;  // after "+++"
    const char* complete;
    friend void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<ForceCase> forceCases() {
    return {{"rs485_24",
             {"force-rs485", "--family", "24"},
             Family::Band24,
             "ATD77\r",
             "Forcing RS485 Mode complete!"},
            {"rs422_868",
             {"force-rs422", "--family", "868"},
             Family::Band868,
             "ATD74\r",
             "Forcing RS422 Mode complete!"},
            {"rs485_920",
             {"force-rs485", "--family", "920"},
             Family::Band920,
             "ATCS3\rATRT0\r",
             "Forcing RS485 Mode complete!"},
            {"rs422_920",
             {"force-rs422", "--family", "920"},
             Family::Band920,
             "ATCS4\rATRT0\r",
             "Forcing RS422 Mode complete!"}};
}

class CliForce : public ::testing::TestWithParam<ForceCase> {};

TEST_P(CliForce, AnsweringModemExitsZero) {
    const ForceCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    Cli cli;
    EXPECT_EQ(cli.run(peer, c.args), 0) << cli.err;
    EXPECT_EQ(cli.pump.port.sentText(), "+++" + c.commands + "ATWR\rATCN\r");
    EXPECT_EQ(cli.err, std::string(c.complete) + "\n");
    EXPECT_EQ(cli.out, "");
}

TEST_P(CliForce, SilentModemExitsOneThoughTheSequenceRanThrough) {
    const ForceCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, c.args), 1);
    EXPECT_EQ(cli.pump.port.sentText(), "+++" + c.commands + "ATWR\rATCN\r");
}

TEST_P(CliForce, RefusingModemExitsOne) {
    const ForceCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    peer.modem().faults().errorOn = {c.commands.substr(0, 4)};
    Cli cli;
    EXPECT_EQ(cli.run(peer, c.args), 1);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliForce, ::testing::ValuesIn(forceCases()), ByName{});

// --- discover ---------------------------------------------------------------------

TEST(CliDiscover, PrintsTheCombinationFoundAndTheSettings) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    ASSERT_TRUE(peer.modem().preset("BD", "4"));
    ASSERT_TRUE(peer.modem().preset("NB", "2"));  // odd
    Cli cli;
    ASSERT_EQ(cli.run(peer, {"discover"}), 0) << cli.err;
    EXPECT_EQ(cli.out.rfind("PC Baud Rate: 19200\nPC Parity: ODD\nModel: Bellith\n", 0), 0u)
        << cli.out;
    EXPECT_TRUE(contains(cli.out, "Interface Data Rate: 19200\nParity: ODD\n")) << cli.out;
    EXPECT_EQ(cli.err, "Reading modem settings complete!\n");
}

TEST(CliDiscover, SilentModemExitsOneAfterEveryCombination) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"discover"}), 1);
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "Cannot find setttings!\n");
}

TEST(CliDiscover, ModemAnsweringErrorIsFoundButNotRead) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().errorOn = {"AT"};
    Cli cli;
    EXPECT_EQ(cli.run(peer, {"discover"}), 1);
    EXPECT_EQ(cli.out, "PC Baud Rate: 9600\nPC Parity: NONE\n");
    EXPECT_EQ(cli.err, "Invalid radio modem type!\n");
}

TEST(CliDiscover, PortThatCannotBeReopenedExitsThree) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    cli.pump.schedule(10 * 1000 * sim::kMs, [&cli] {
        cli.pump.port.failNextOpen("Unable to open com port (/dev/ttyS0: busy)");
    });
    EXPECT_EQ(cli.run(peer, {"discover"}), 3);
    EXPECT_EQ(cli.err, "error: Unable to open com port (/dev/ttyS0: busy)\n");
}

// --- interrupts -------------------------------------------------------------------

const std::string kNotInCommandMode =
    "vextan-cli: interrupted: the modem was not in command mode; nothing was changed\n";
const std::string kInCommandMode =
    "vextan-cli: interrupted: the modem is still in command mode and leaves it by itself after "
    "its time-out\n";

std::function<bool(const std::string&)> sentAnything() {
    return [](const std::string&) { return true; };
}
std::function<bool(const std::string&)> sent(std::string text) {
    return [text](const std::string& all) { return all.find(text) != std::string::npos; };
}
std::function<bool(const std::string&)> endsWith(std::string text) {
    return [text](const std::string& all) { return all.ends_with(text); };
}

struct InterruptCase {
    const char* name;
    std::vector<std::string> args;  // a "FILE" operand is replaced by a settings file
    int signal;
    std::function<bool(const std::string&)> when;
    sim::Micros replyDelay;
    int code;
    std::string lastLine;  // the line that ends standard error
    unsigned saves = 0;    // "ATWR" the modem carried out before the interrupt
    friend void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }
};

class CliInterrupt : public ::testing::TestWithParam<InterruptCase> {};

// An interrupt ends the command at its next wait, closes the port, and exits 128 and
// the signal's number with one line that says what was left unfinished. Nothing the
// command had not saved yet is saved.
TEST_P(CliInterrupt, EndsTheCommandClosesThePortAndSaysWhatIsUnfinished) {
    const InterruptCase& c = GetParam();
    TempFile file(factoryFile(Family::Band868));
    sim::ModemPeer peer(modemOf(Family::Band868));
    ASSERT_TRUE(peer.modem().preset("ID", "1234"));
    peer.modem().faults().replyDelay = c.replyDelay;
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("FILE"), file.path());
    Cli cli;
    cli.signal = c.signal;
    cli.when = c.when;

    EXPECT_EQ(cli.run(peer, args), c.code) << cli.err;

    EXPECT_TRUE(cli.err.ends_with(c.lastLine)) << cli.err;
    EXPECT_EQ(cli.err.find("interrupted"), cli.err.rfind("interrupted")) << "one line";
    EXPECT_EQ(cli.out, "");
    EXPECT_FALSE(cli.pump.port.isOpen());
    EXPECT_EQ(peer.modem().saveCount(), c.saves);
    EXPECT_EQ(peer.modem().savedValue("ID"), "1234");
}

std::vector<InterruptCase> interruptCases() {
    const sim::Micros none = 0;
    return {
        {"ReadDuringTheFirstGuardWait", {"read"}, SIGINT, sentAnything(), none, 130,
         kNotInCommandMode},
        {"ReadWhileIdentifying", {"read", "--json"}, SIGTERM, sent("ATHV\r"), none, 143,
         kInCommandMode},
        {"WriteAfterTheFirstSetting",
         {"write", "FILE"},
         SIGINT,
         [](const std::string& all) {
             const auto at = all.find("ATID");
             return at != std::string::npos && at + 4 < all.size() && all[at + 4] != '\r';
         },
         none,
         130,
         "vextan-cli: interrupted while writing: the settings sent so far are not saved, and "
         "the modem is still in command mode and leaves it by itself after its time-out\n"},
        {"ForceWhileLeavingCommandMode", {"force-rs485", "--family", "868"}, SIGTERM,
         endsWith("ATCN\r"), 500 * sim::kMs, 143,
         "vextan-cli: interrupted while the modem was leaving command mode\n", 1},
        {"DiscoverDuringTheSecondAttempt", {"discover"}, SIGINT, sent("++++++"), none, 130,
         kNotInCommandMode},
    };
}

INSTANTIATE_TEST_SUITE_P(Cli, CliInterrupt, ::testing::ValuesIn(interruptCases()), ByName{});

TEST(CliInterrupt, DiscoverOnATerminalShowsEachAttemptUntilTheInterrupt) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    cli.errIsTerminal = true;
    cli.signal = SIGINT;
    cli.when = sent("+++++++++");  // the third attempt's "+++"
    EXPECT_EQ(cli.run(peer, {"discover"}), 130);
    EXPECT_EQ(cli.err,
              "1200 baud, no parity: 1 of 24\n"
              "2400 baud, no parity: 2 of 24\n"
              "4800 baud, no parity: 3 of 24\n" +
                  kNotInCommandMode);
    EXPECT_EQ(cli.pump.port.sentText(), "+++++++++");
    EXPECT_FALSE(cli.pump.port.isOpen());
}

struct ProgressCase {
    const char* name;
    bool terminal;
    std::vector<std::string> args;
    std::size_t lines;  // progress lines
    friend void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
};

class CliDiscoverProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(CliDiscoverProgress, OneLinePerAttemptOnATerminalOrWhenVerbose) {
    const ProgressCase& c = GetParam();
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentAfter = 0;
    Cli cli;
    cli.errIsTerminal = c.terminal;
    EXPECT_EQ(cli.run(peer, c.args), 1);
    std::size_t progress = 0;
    for (std::size_t at = cli.err.find(" of 24\n"); at != std::string::npos;
         at = cli.err.find(" of 24\n", at + 1)) {
        ++progress;
    }
    EXPECT_EQ(progress, c.lines) << cli.err;
    if (c.lines > 0) {
        EXPECT_TRUE(contains(cli.err, "115200 baud, even parity: 24 of 24\n")) << cli.err;
    }
    EXPECT_TRUE(cli.err.ends_with("Cannot find setttings!\n")) << cli.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliDiscoverProgress,
    ::testing::Values(ProgressCase{"PipeQuiet", false, {"discover"}, 0},
                      ProgressCase{"Terminal", true, {"discover"}, 24},
                      ProgressCase{"PipeVerbose", false, {"--verbose", "discover"}, 24}),
    ByName{});

}  // namespace
}  // namespace vextan::cli
