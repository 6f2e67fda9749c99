/*
 * Checks provisioning by what a run leaves behind: its exit code, its output, the port's lock file
 * and the record. Both tests write a template and a units file into a scratch folder, start the
 * emulators, let one program run work on them and then read the record back with a second run. The
 * record is queried only after the provisioning run has ended, so its rows no longer change.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "link/port_lock.h"
#include "program_run.h"

// vextan-cli provision on pseudo-terminals, against emulator programs, in real time:
// several ports at once, a modem of another family among them, and a --loop run
// ended by SIGINT. Each run is bounded.

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using vextan::test::EmulatorRun;
using vextan::test::ProgramRun;
using TempDir = vextan::test::ScratchDir;

using vextan::test::lines;
using vextan::test::writeFile;

// Goes into the template as it stands and is then searched for in the output, so both uses must
// keep the same spelling.
constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

TEST(ProvisionProgram, ThreeModemsAtOnceWithAUnitsFile) {
    TempDir dir;
    writeFile(dir.path / "line.json",
              std::string(R"({"family":868,"ATPL":2,"ATKY":")") + kKey + "\"}");
    // The serial cell is the emulator's two halves joined without the colon: 13A200:40A1B201
    // becomes 13A20040A1B201. Tying rows to serials fixes which port gets which unit, however the
    // threads interleave, and the checks on north-1 and north-2 rely on that.
    writeFile(dir.path / "units.csv",
              "serial,unit,ATDL\n13A20040A1B201,north-1,11\n13A20040A1B202,north-2,12\n");
    EmulatorRun first(
        vextan::test::withHalfSecondGuard({"--family", "868", "--serial", "13A200:40A1B201"}));
    EmulatorRun second(
        vextan::test::withHalfSecondGuard({"--family", "868", "--serial", "13A200:40A1B202"}));
    // Has no row in the units file and is of another family than the template, so this port is the
    // one expected to fail.
    EmulatorRun other(vextan::test::withHalfSecondGuard({"--family", "920"}));
    const std::vector<std::string> ptys{first.path(), second.path(), other.path()};
    for (const std::string& pty : ptys) ASSERT_FALSE(pty.empty());
    const std::string record = (dir.path / "records.sqlite").string();

    ProgramRun cli("vextan-cli",
                   {"provision", "--template", (dir.path / "line.json").string(), "--units",
                    (dir.path / "units.csv").string(), "--record", record, "--json", "--port",
                    ptys[0], "--port", ptys[1], "--port", ptys[2]});
    // One failed port makes the whole run exit with 1, although the other two succeed.
    EXPECT_EQ(cli.finish(60s), 1) << cli.err();
    // Keyed by port because the ports may finish in any order. A second line for the same port
    // would replace the first, so the size below counts ports, not lines.
    std::map<std::string, nlohmann::json> results;
    for (const std::string& line : lines(cli.out())) {
        const auto json = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << line;
        results[json["port"].get<std::string>()] = json;
    }
    // Must stop the test here, as operator[] on the map would add an empty result for a port that
    // is not there.
    ASSERT_EQ(results.size(), 3U) << cli.out();
    EXPECT_EQ(results[ptys[0]]["outcome"], "provisioned");
    EXPECT_EQ(results[ptys[0]]["unit"], "north-1");
    EXPECT_EQ(results[ptys[1]]["outcome"], "provisioned");
    EXPECT_EQ(results[ptys[1]]["unit"], "north-2");
    EXPECT_EQ(results[ptys[2]]["outcome"], "failed");
    EXPECT_EQ(results[ptys[2]]["step"], "identify");
    EXPECT_EQ(results[ptys[2]]["message"],
              "the modem is of the 920 MHz family, the template of the 868 MHz family");
    // The failure is also told in plain text on standard error, even with --json.
    EXPECT_NE(cli.err().find(ptys[2] + ": failed at identify: "), std::string::npos) << cli.err();
    EXPECT_EQ(cli.out().find(kKey), std::string::npos);
    EXPECT_EQ(cli.err().find(kKey), std::string::npos);

    // --format json is one array of the records.
    ProgramRun records("vextan-cli", {"records", "--record", record, "--format", "json"});
    ASSERT_EQ(records.finish(30s), 0) << records.err();
    // With exceptions off, text that is not JSON gives a discarded value, which fails the
    // is_array() check instead of throwing.
    const auto rows = nlohmann::json::parse(records.out(), nullptr, false);
    ASSERT_TRUE(rows.is_array()) << records.out();
    // The failed modem has a record too, hence three rows for two provisioned units.
    ASSERT_EQ(rows.size(), 3U) << records.out();
    int provisioned = 0;
    for (const auto& json : rows) {
        // The family is a number, as in a settings file.
        EXPECT_EQ(json["family"], json["outcome"] == "provisioned" ? 868 : 920);
        if (json["outcome"] == "provisioned") {
            ++provisioned;
            EXPECT_EQ(json["verify"], "equal");
            // rfind() with position 0 can match only at the start, so this tests for the prefix:
            // the record holds a digest in place of the key.
            EXPECT_EQ(json["fields"]["ATKY"].get<std::string>().rfind("hmac-sha256:", 0), 0U);
        }
    }
    EXPECT_EQ(provisioned, 2);
    EXPECT_EQ(records.out().find(kKey), std::string::npos);
}

// An interrupted --loop run: every port stops at its next wait and closes (its lock
// is released, so the port opens again at once), and every record is whole.
TEST(ProvisionProgram, AnInterruptedLoopReleasesItsLockAndLeavesWholeRecords) {
    TempDir dir;
    writeFile(dir.path / "line.json", R"({"family":868,"ATPL":1})");
    // Without a serial column rows are taken in turn, so the only modem gets south-1, and the read
    // further down expects its ATDL, 21.
    writeFile(dir.path / "units.csv", "unit,ATDL\nsouth-1,21\nsouth-2,22\n");
    EmulatorRun emulator(vextan::test::withHalfSecondGuard({"--family", "868"}));
    const std::string pty = emulator.path();
    ASSERT_FALSE(pty.empty());
    const std::string record = (dir.path / "records.sqlite").string();
    const std::string lock = vextan::portlock::lockPath(pty, vextan::portlock::standardFolders());
    ASSERT_FALSE(lock.empty());
    ::unlink(lock.c_str());  // the pseudo-terminal is new: a lock for it is a crashed run's

    ProgramRun cli(
        "vextan-cli",
        {"provision", "--loop", "--template", (dir.path / "line.json").string(), "--units",
         (dir.path / "units.csv").string(), "--record", record, "--port", pty});
    // Waits for one finished unit before the signal, so that the record is sure to hold a
    // provisioned row.
    ASSERT_TRUE(cli.awaitErr(pty + ": done: ", 60s));
    // Without this check, the later one for a missing lock would also pass if no lock had ever
    // been made.
    EXPECT_TRUE(fs::exists(lock)) << "no lock file while the port is open";
    cli.signal(SIGINT);
    // 130 is 128 plus 2, the number of SIGINT.
    EXPECT_EQ(cli.finish(30s), 130) << cli.err();
    EXPECT_NE(cli.err().find(pty + ": stopped"), std::string::npos) << cli.err();
    EXPECT_FALSE(fs::exists(lock)) << "the lock file outlived the run";

    // Opens the same port straight after the interrupted run, which shows that it was released and
    // that the modem kept the unit's value.
    ProgramRun read("vextan-cli", {"--port", pty, "read", "--json"});
    ASSERT_EQ(read.finish(40s), 0) << read.err();
    EXPECT_EQ(nlohmann::json::parse(read.out())["ATDL"], "21");

    // --format jsonl is one record a line.
    ProgramRun records("vextan-cli", {"records", "--record", record, "--format", "jsonl"});
    ASSERT_EQ(records.finish(30s), 0) << records.err();
    const std::vector<std::string> rows = lines(records.out());
    // Only a lower bound, since the loop may have begun another turn before the signal arrived.
    ASSERT_GE(rows.size(), 1U);
    for (const std::string& row : rows) {
        const auto json = nlohmann::json::parse(row, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << row;
        EXPECT_EQ(json["family"], 868) << row;
        // A row counts as whole when each of these is a non-empty string, whatever its outcome.
        for (const char* column :
             {"serial", "hardware", "firmware", "template", "template_sha256", "outcome", "step",
              "port", "station", "version", "started", "ended"}) {
            EXPECT_FALSE(json[column].get<std::string>().empty()) << column << " in " << row;
        }
    }
    // Relies on the records being listed oldest first: the first row is the unit whose end was
    // awaited above.
    EXPECT_EQ(nlohmann::json::parse(rows.front())["outcome"], "provisioned");
}

}  // namespace
