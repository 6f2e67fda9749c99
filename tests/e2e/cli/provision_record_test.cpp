#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "link/port_lock.h"
#include "program_run.h"

// vextan-cli provision and the record, on pseudo-terminals against emulator programs
// in real time: two stations at once on one record (an SQLite file, and a PostgreSQL
// database of the tests' own server), and a hang-up in the middle of a run. Each run
// is bounded.

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vextan::test::EmulatorRun;
using vextan::test::ProgramRun;
using TempDir = vextan::test::ScratchDir;

using vextan::test::lines;
using vextan::test::writeFile;

std::vector<nlohmann::json> jsonLines(const std::string& text) {
    std::vector<nlohmann::json> out;
    for (const std::string& line : lines(text)) {
        auto json = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << line;
        if (!json.is_discarded()) out.push_back(std::move(json));
    }
    return out;
}

/// Whether the modem on `pty` answers "ATID" at once, as it does in command mode (in
/// data mode it takes the bytes as data and says nothing).
bool inCommandMode(const std::string& pty) {
    const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << pty;
    if (fd < 0) return false;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    // What the modem still sends (the reply to the program's last "ATCN") is no answer.
    const auto drain = [fd](std::chrono::milliseconds quiet) {
        std::string read;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return read;
            char buffer[64];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return read;
            read.append(buffer, static_cast<std::size_t>(n));
        }
    };
    (void)drain(500ms);
    const std::string command = "ATID\r";
    EXPECT_EQ(::write(fd, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    const std::string reply = drain(1500ms);
    ::close(fd);
    return reply.find('\r') != std::string::npos;
}

std::string lockOf(const std::string& pty) {
    return vextan::portlock::lockPath(pty, vextan::portlock::standardFolders());
}

/// A record of each kind: an SQLite file in `dir`, or a new PostgreSQL database.
std::string recordOf(const std::string& kind, const TempDir& dir) {
    if (kind == "sqlite") return (dir.path / "records.sqlite").string();
    const char* pg = std::getenv("VEXTAN_TEST_PG_DIR");
    EXPECT_NE(pg, nullptr) << "VEXTAN_TEST_PG_DIR is not set: the PostgreSQL fixture did not run";
    if (pg == nullptr) return {};
    static int databases = 0;
    const std::string name = "e" + std::to_string(::getpid()) + "_" + std::to_string(databases++);
    const std::string psql =
        "psql -q -h " + std::string(pg) + " -U vextan -d vextan -c 'CREATE DATABASE " + name + "'";
    EXPECT_EQ(std::system(psql.c_str()), 0);
    return "postgresql:///" + name + "?host=" + pg + "&user=vextan";
}

class TwoStations : public ::testing::TestWithParam<std::string> {};

// Two stations at once on one record and one units file of four rows, two modems
// each: every row goes to one modem. Run again, they find no row left.
TEST_P(TwoStations, GiveEachRowToOneModemAndARerunGivesNone) {
    TempDir dir;
    writeFile(dir.path / "line.json", R"({"family":868,"ATPL":1})");
    writeFile(dir.path / "units.csv", "unit,ATDL\nP1,31\nP2,32\nP3,33\nP4,34\n");
    std::vector<std::unique_ptr<EmulatorRun>> modems;
    for (int i = 1; i <= 4; ++i) {
        modems.push_back(std::make_unique<EmulatorRun>(vextan::test::withHalfSecondGuard(
            {"--family", "868", "--serial", "13A200:40A1C20" + std::to_string(i)})));
        ASSERT_FALSE(modems.back()->path().empty());
        ::unlink(lockOf(modems.back()->path()).c_str());
    }
    const std::string record = recordOf(GetParam(), dir);
    ASSERT_FALSE(record.empty());
    const auto station = [&](std::size_t a, std::size_t b) {
        return std::make_unique<ProgramRun>(
            "vextan-cli", std::vector<std::string>{
                              "provision", "--template", (dir.path / "line.json").string(),
                              "--units", (dir.path / "units.csv").string(), "--record", record,
                              "--json", "--port", modems[a]->path(), "--port", modems[b]->path()});
    };
    auto first = station(0, 1);
    auto second = station(2, 3);
    EXPECT_EQ(first->finish(90s), 0) << first->err();
    EXPECT_EQ(second->finish(90s), 0) << second->err();
    std::multiset<std::string> units;
    for (const auto& run : {first.get(), second.get()}) {
        for (const nlohmann::json& line : jsonLines(run->out())) {
            EXPECT_EQ(line["outcome"], "provisioned") << line.dump();
            units.insert(line["unit"].get<std::string>());
        }
    }
    EXPECT_EQ(units, (std::multiset<std::string>{"P1", "P2", "P3", "P4"}));
    for (const auto& modem : modems) EXPECT_FALSE(inCommandMode(modem->path()));

    // Again, with the same modems: nothing is given, nothing written.
    auto third = station(0, 1);
    auto fourth = station(2, 3);
    EXPECT_EQ(third->finish(90s), 1) << third->err();
    EXPECT_EQ(fourth->finish(90s), 1) << fourth->err();
    for (const auto& run : {third.get(), fourth.get()}) {
        for (const nlohmann::json& line : jsonLines(run->out())) {
            EXPECT_EQ(line["outcome"], "failed") << line.dump();
            EXPECT_EQ(line["step"], "unit") << line.dump();
        }
        EXPECT_EQ(jsonLines(run->out()).size(), 2U) << run->out();
    }
    ProgramRun records("vextan-cli", {"records", "--record", record, "--format", "jsonl"});
    ASSERT_EQ(records.finish(30s), 0) << records.err();
    int provisioned = 0;
    for (const nlohmann::json& row : jsonLines(records.out())) {
        if (row["outcome"] == "provisioned") ++provisioned;
    }
    EXPECT_EQ(provisioned, 4);
}

INSTANTIATE_TEST_SUITE_P(Record, TwoStations, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// A hang-up (a closed terminal or SSH session) once both modems have saved: the run
// ends as for SIGTERM. Each unit is on record as provisioned, not verified; the
// locks are gone, and no modem is left in command mode.
TEST(ProvisionHangUp, LeavesARecordForEverySavedUnitNoLockAndNoModemInCommandMode) {
    TempDir dir;
    writeFile(dir.path / "line.json", R"({"family":868,"ATPL":2})");
    writeFile(dir.path / "units.csv", "unit,ATDL\nH1,41\nH2,42\n");
    EmulatorRun a(vextan::test::withHalfSecondGuard({"--family", "868", "--serial", "13A200:1"}));
    EmulatorRun b(vextan::test::withHalfSecondGuard({"--family", "868", "--serial", "13A200:2"}));
    const std::vector<std::string> ptys{a.path(), b.path()};
    for (const std::string& pty : ptys) {
        ASSERT_FALSE(pty.empty());
        ::unlink(lockOf(pty).c_str());
    }
    const std::string record = (dir.path / "records.sqlite").string();
    ProgramRun cli("vextan-cli", {"provision", "--template", (dir.path / "line.json").string(),
                                  "--units", (dir.path / "units.csv").string(), "--record", record,
                                  "--json", "--port", ptys[0], "--port", ptys[1]});
    for (const std::string& pty : ptys) ASSERT_TRUE(cli.awaitErr(pty + ": verifying", 60s));
    cli.signal(SIGHUP);
    EXPECT_EQ(cli.finish(30s), 128 + SIGHUP) << cli.err();
    EXPECT_NE(cli.err().find("interrupted: every port stopped and closed"), std::string::npos)
        << cli.err();
    const std::vector<nlohmann::json> results = jsonLines(cli.out());
    EXPECT_EQ(results.size(), 2U) << cli.out();
    for (const std::string& pty : ptys) {
        EXPECT_FALSE(fs::exists(lockOf(pty))) << "the lock file of " << pty << " outlived the run";
        EXPECT_FALSE(inCommandMode(pty)) << pty;
    }
    ProgramRun records("vextan-cli", {"records", "--record", record, "--format", "jsonl"});
    ASSERT_EQ(records.finish(30s), 0) << records.err();
    const std::vector<nlohmann::json> rows = jsonLines(records.out());
    ASSERT_EQ(rows.size(), 2U) << records.out();
    std::set<std::string> units;
    for (const nlohmann::json& row : rows) {
        units.insert(row["unit"].get<std::string>());
        EXPECT_EQ(row["outcome"], "provisioned") << row.dump();
        EXPECT_NE(row["verify"], "equal") << row.dump();
        EXPECT_EQ(row["fields"], row["planned"]) << row.dump();
    }
    EXPECT_EQ(units, (std::set<std::string>{"H1", "H2"}));
}

// A hang-up in the middle of the writes: the unit is on record as interrupted, and its
// fields are only those the modem took.
TEST(ProvisionHangUp, MidWriteRecordsWhatWasSentApartFromWhatWasPlanned) {
    TempDir dir;
    writeFile(dir.path / "line.json", R"({"family":868,"ATPL":2,"ATID":"7FFF","ATEE":1})");
    writeFile(dir.path / "units.csv", "unit,ATDL\nM1,51\n");
    // At 1200 baud the writes take long enough for the signal to come among them.
    EmulatorRun modem(vextan::test::withHalfSecondGuard({"--family", "868", "--baud", "1200"}));
    ASSERT_FALSE(modem.path().empty());
    ::unlink(lockOf(modem.path()).c_str());
    const std::string record = (dir.path / "records.sqlite").string();
    ProgramRun cli("vextan-cli", {"provision", "--template", (dir.path / "line.json").string(),
                                  "--units", (dir.path / "units.csv").string(), "--record", record,
                                  "--baud", "1200", "--port", modem.path()});
    ASSERT_TRUE(cli.awaitErr(modem.path() + ": writing 2 of", 60s));
    cli.signal(SIGHUP);
    EXPECT_EQ(cli.finish(30s), 128 + SIGHUP) << cli.err();
    EXPECT_FALSE(fs::exists(lockOf(modem.path())));
    EXPECT_FALSE(inCommandMode(modem.path()));
    ProgramRun records("vextan-cli", {"records", "--record", record, "--format", "jsonl"});
    ASSERT_EQ(records.finish(30s), 0) << records.err();
    const std::vector<nlohmann::json> rows = jsonLines(records.out());
    ASSERT_EQ(rows.size(), 1U) << records.out();
    const nlohmann::json& row = rows.front();
    EXPECT_EQ(row["outcome"], "interrupted") << row.dump();
    EXPECT_EQ(row["planned"].size(), 4U) << row.dump();
    EXPECT_LT(row["fields"].size(), row["planned"].size()) << row.dump();
    for (const auto& [key, value] : row["fields"].items()) EXPECT_EQ(row["planned"][key], value);
}

}  // namespace
