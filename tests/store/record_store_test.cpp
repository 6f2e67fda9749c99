#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "station/crypto.h"
#include "station/provisioning.h"
#include "station/record.h"

// The record in both stores: an SQLite file, and a PostgreSQL server that the tests'
// own set-up starts (a private cluster on a Unix socket, see CMakeLists.txt). Every
// test runs against each store.

namespace vextan::station {
namespace {

std::string tempPath(const std::string& stem) {
    static int counter = 0;
    return (std::filesystem::temp_directory_path() / ("vextan-store-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(counter++) + "-" + stem))
        .string();
}

/// A fresh, empty store of the kind the test is run for.
class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "sqlite") {
            m_location = tempPath("records/store.sqlite");
            m_cleanup = std::filesystem::path(m_location).parent_path().string();
        } else {
            const char* dir = std::getenv("VEXTAN_TEST_PG_DIR");
            ASSERT_NE(dir, nullptr) << "VEXTAN_TEST_PG_DIR is not set: the PostgreSQL fixture "
                                       "did not run";
            m_location = std::string("postgresql:///vextan?host=") + dir + "&user=vextan";
            // Each test gets an empty database of its own.
            const std::string name =
                "t" + std::to_string(::getpid()) + "_" + std::to_string(s_databases++);
            const std::string psql = "psql -q -h " + std::string(dir) +
                                     " -U vextan -d vextan -c 'CREATE DATABASE " + name + "'";
            ASSERT_EQ(std::system(psql.c_str()), 0);
            m_location = std::string("postgresql:///") + name + "?host=" + dir + "&user=vextan";
        }
    }
    void TearDown() override {
        if (!m_cleanup.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_cleanup, ec);
        }
    }

    std::unique_ptr<RecordStore> open() {
        auto opened = openStore(m_location);
        EXPECT_TRUE(opened) << opened.error();
        if (!opened) return nullptr;
        return std::move(const_cast<std::unique_ptr<RecordStore>&>(*opened));
    }

    std::string m_location;
    std::string m_cleanup;
    static inline int s_databases = 0;
};

Record sample(const std::string& serial, const std::string& started, const std::string& outcome) {
    Record r;
    r.serial = serial;
    r.family = "868";
    r.hardware = "1D44";
    r.firmware = "8075";
    r.unit = "Kühlhaus 7, \"Nord\"";
    r.templateName = "line-a.json";
    r.templateSha256 = sha256Hex("{}");
    r.fields = R"({"ATID":"12","ATKY":"hmac-sha256:00"})";
    r.planned = R"({"ATID":"12","ATDL":"7","ATKY":"hmac-sha256:00"})";
    r.verify = outcome == "provisioned" ? "equal" : "differs";
    r.differences = outcome == "provisioned" ? "[]" : R"(["Network ID: panel 0x12, modem 0x13"])";
    r.outcome = outcome;
    r.step = outcome == "provisioned" ? "done" : "verify";
    r.message = outcome == "provisioned" ? "" : "1 settings differ";
    r.port = "/dev/ttyUSB0";
    r.slot = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
    r.station = "bench-1";
    r.version = "1.20";
    r.started = started;
    r.ended = started;
    return r;
}

TEST_P(StoreTest, KeepsEveryColumnOfEveryRow) {
    auto store = open();
    ASSERT_TRUE(store);
    std::vector<Record> added{sample("13A2004001", "2026-12-15T08:00:00Z", "provisioned"),
                              sample("13A2004002", "2026-12-16T09:30:00Z", "failed"),
                              sample("13A2004003", "2026-12-16T10:00:00Z", "provisioned")};
    for (Record& r : added) {
        const auto id = store->add(r);
        ASSERT_TRUE(id) << id.error();
        r.id = *id;
    }
    // Read back through a second connection, as another station would.
    auto other = open();
    ASSERT_TRUE(other);
    const auto all = other->list({});
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*all)[i], added[i]) << "row " << i;

    RecordFilter bySerial;
    bySerial.serial = "13A2004002";
    const auto one = other->list(bySerial);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1U);
    EXPECT_EQ(one->front(), added[1]);

    RecordFilter since;
    since.since = "2026-12-16";
    const auto recent = other->list(since);
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->size(), 2U);
    EXPECT_EQ(recent->front().serial, "13A2004002");

    RecordFilter last;
    last.limit = 1;
    const auto latest = other->list(last);
    ASSERT_TRUE(latest);
    ASSERT_EQ(latest->size(), 1U);
    EXPECT_EQ(latest->front().serial, "13A2004003");
}

TEST_P(StoreTest, OnlyAProvisionedRowCountsAsProvisioned) {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->add(sample("AA01", "2026-12-16T10:00:00Z", "failed")));
    EXPECT_FALSE(*store->provisioned("AA01"));
    ASSERT_TRUE(store->add(sample("AA01", "2026-12-16T10:05:00Z", "provisioned")));
    EXPECT_TRUE(*store->provisioned("AA01"));
    EXPECT_FALSE(*store->provisioned("AA02"));
    EXPECT_FALSE(*store->provisioned("AA01' OR '1'='1")) << "a serial is data, never SQL";
}

// The fingerprint is keyed with the store's own secret: stable across connections,
// different in another store, and never the bare hash of the key.
TEST_P(StoreTest, FingerprintIsKeyedByTheStoresSecret) {
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    auto store = open();
    ASSERT_TRUE(store);
    const std::string print = store->fingerprint(key);
    EXPECT_EQ(print.rfind("hmac-sha256:", 0), 0U);
    EXPECT_EQ(print.size(), 12U + 64U);
    EXPECT_EQ(print.find(key), std::string::npos);
    EXPECT_NE(print, "hmac-sha256:" + sha256Hex(key));
    EXPECT_NE(store->fingerprint("00112233445566778899AABBCCDDEEFE"), print);
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->fingerprint(key), print);

    auto elsewhere = openStore(tempPath("other/store.sqlite"));
    ASSERT_TRUE(elsewhere) << elsewhere.error();
    EXPECT_NE((*elsewhere)->fingerprint(key), print);
    std::filesystem::remove_all(std::filesystem::path((*elsewhere)->where()).parent_path());
}

// Many writers at once, each with its own connection as each port has: every row
// arrives, whole.
TEST_P(StoreTest, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 8;
    constexpr int kRows = 25;
    ASSERT_TRUE(open());  // creates the store first, as the front ends do
    std::vector<std::thread> writers;
    std::vector<int> failures(kWriters, 0);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([this, w, &failures] {
            auto opened = openStore(m_location);
            if (!opened) {
                failures[static_cast<std::size_t>(w)] = kRows;
                return;
            }
            for (int i = 0; i < kRows; ++i) {
                const std::string serial = "W" + std::to_string(w) + "R" + std::to_string(i);
                if (!(*opened)->add(sample(serial, "2026-12-16T10:00:00Z", "provisioned"))) {
                    ++failures[static_cast<std::size_t>(w)];
                }
            }
        });
    }
    for (std::thread& t : writers) t.join();
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failures[static_cast<std::size_t>(w)], 0);
    auto store = open();
    const auto all = store->list({});
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), static_cast<std::size_t>(kWriters * kRows));
    for (const Record& r : *all) {
        Record expected = sample(r.serial, "2026-12-16T10:00:00Z", "provisioned");
        expected.id = r.id;
        EXPECT_EQ(r, expected);
    }
}

TEST_P(StoreTest, AStoreThatCannotBeOpenedSaysWhere) {
    if (GetParam() == "sqlite") {
        const std::string file = tempPath("plain-file");
        std::ofstream(file) << "x";
        const auto opened = openStore(file + "/records.sqlite");
        EXPECT_FALSE(opened);
        EXPECT_NE(opened.error().find(file + "/records.sqlite"), std::string::npos)
            << opened.error();
        std::filesystem::remove(file);
    } else {
        const auto opened =
            openStore("postgresql://vextan:s3cret@/nodatabase?host=/nonexistent-socket-dir");
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().find("s3cret"), std::string::npos) << opened.error();
        EXPECT_NE(opened.error().find("postgresql://vextan:***@/nodatabase"), std::string::npos)
            << opened.error();
    }
}

// A database that already holds a table of the record's name with other columns (a
// program of its own, or an older layout) is refused with the table and what it lacks,
// and left as it was.
TEST_P(StoreTest, AForeignTableOfTheRecordsNameIsNamedWithWhatItLacks) {
    const std::string sql =
        "CREATE TABLE vextan_records (id INTEGER PRIMARY KEY, serial TEXT, unit TEXT, note TEXT)";
    std::string command;
    if (GetParam() == "sqlite") {
        std::filesystem::create_directories(std::filesystem::path(m_location).parent_path());
        command = "sqlite3 '" + m_location + "' '" + sql + "'";
    } else {
        const std::size_t name = m_location.find(":///") + 4;
        command = "psql -q -h " + std::string(std::getenv("VEXTAN_TEST_PG_DIR")) +
                  " -U vextan -d " + m_location.substr(name, m_location.find('?') - name) +
                  " -c '" + sql + "'";
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const auto opened = openStore(m_location);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find(
                  ": the table vextan_records is not this program's record: it has no column "
                  "family, hardware, firmware, template_name, template_sha256, fields, verify, "
                  "differences, outcome, step, message, port, station, version, started_utc, "
                  "ended_utc; choose another record file or database, or rename that table"),
              std::string::npos)
        << opened.error();
    EXPECT_EQ(opened.error().find("not an error"), std::string::npos) << opened.error();
    // Nothing was made beside it.
    const auto again = openStore(m_location);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), opened.error());
}

// A row of a units file is claimed by one unit at a time, stays claimed once
// provisioned, and is given again only when asked.
TEST_P(StoreTest, ClaimsGiveARowToOneUnitAndAProvisionedRowOnlyAgain) {
    auto a = open();
    auto b = open();
    ASSERT_TRUE(a && b);
    struct Step {
        RecordStore* store;
        const char* action;  // "claim", "again", "free", "done"
        std::size_t row;
        std::optional<Claim> expected;
    };
    const std::vector<Step> steps{
        {a.get(), "claim", 2, Claim::Taken},
        {b.get(), "claim", 2, Claim::Held},
        {b.get(), "claim", 3, Claim::Taken},
        {a.get(), "free", 2, {}},
        {b.get(), "claim", 2, Claim::Taken},
        {b.get(), "done", 2, {}},
        {a.get(), "claim", 2, Claim::Held},
        {a.get(), "free", 3, {}},  // not a's claim
        {a.get(), "claim", 3, Claim::Held},
        {a.get(), "again", 2, Claim::TakenAgain},
        {b.get(), "again", 2, Claim::Held},
        {a.get(), "free", 2, {}},
        {b.get(), "claim", 2, Claim::Held},  // provisioned as before the second try
        {b.get(), "free", 3, {}},
        {a.get(), "claim", 3, Claim::Taken},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const std::string what = std::string(step.action) + " row " + std::to_string(step.row);
        if (step.expected) {
            const auto claimed = step.store->claim("units.csv", step.row, "S" + std::to_string(i),
                                                   std::string(step.action) == "again");
            ASSERT_TRUE(claimed) << claimed.error();
            EXPECT_EQ(*claimed, *step.expected) << "step " << i << ": " << what;
        } else {
            const auto released =
                step.store->release("units.csv", step.row, std::string(step.action) == "done");
            ASSERT_TRUE(released) << released.error();
        }
    }
    // Another units file has rows of its own.
    const auto other = b->claim("other.csv", 2, "S", false);
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(*other, Claim::Taken);
}

// A claim whose holder ended without releasing it (a killed station) frees the row;
// a row it held once more stays provisioned.
TEST_P(StoreTest, AClaimWhoseHolderIsGoneIsTakenOver) {
    ASSERT_TRUE(open());
    for (const bool again : {false, true}) {
        if (again) {
            auto first = open();
            ASSERT_TRUE(first);
            ASSERT_EQ(*first->claim("units.csv", 5, "S0", false), Claim::Taken);
            ASSERT_TRUE(first->release("units.csv", 5, true));
        }
        const std::size_t row = again ? 5 : 4;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto opened = openStore(m_location);
            bool taken = false;
            if (opened) {
                const auto claimed = (*opened)->claim("units.csv", row, "S1", again);
                taken = claimed && *claimed != Claim::Held;
            }
            // Ends without releasing its claim, as a killed station does.
            ::_exit(taken ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        auto store = open();
        ASSERT_TRUE(store);
        // The server may take a moment to see the connection gone.
        Result<Claim> claimed = fail("not tried");
        for (int i = 0; i < 50; ++i) {
            claimed = store->claim("units.csv", row, "S2", false);
            ASSERT_TRUE(claimed) << claimed.error();
            if (*claimed == Claim::Taken || again) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(*claimed, again ? Claim::Held : Claim::Taken) << "again: " << again;
    }
}

// Two stations at once, each a process of its own with two modems, on one record and
// one units file of four rows: each row goes to exactly one modem, and a station that
// comes after them finds none left.
TEST_P(StoreTest, TwoProcessesAtOnceGiveEachRowToOneModem) {
    ASSERT_TRUE(open());
    UnitsFile units;
    for (std::size_t i = 0; i < 4; ++i) {
        UnitRow row;
        row.row = i + 2;
        row.unit = "P" + std::to_string(i + 1);
        units.rows.push_back(row);
    }
    const auto station = [&](const std::string& name, int out) -> bool {
        auto opened = openStore(m_location);
        if (!opened) return false;
        RecordStore& store = **opened;
        UnitPool pool(units, false, "units.csv", false);
        std::vector<std::size_t> taken;
        // Both modems take their rows before either is provisioned, as two ports do.
        for (int modem = 0; modem < 2; ++modem) {
            const Result<UnitRow> row = pool.take(name + std::to_string(modem), store);
            if (!row) continue;
            taken.push_back(row->row);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (const std::size_t row : taken) {
            if (!pool.finish(row, store)) return false;
            const std::string line = std::to_string(row) + "\n";
            if (::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                return false;
        }
        return true;
    };
    std::multiset<std::size_t> given;
    for (int round = 0; round < 5; ++round) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::vector<pid_t> children;
        for (const char* name : {"A", "B"}) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ends[0]);
                ::_exit(station(name, ends[1]) ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(ends[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n = 0; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(ends[0]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::istringstream lines(text);
        for (std::size_t row = 0; lines >> row;) given.insert(row);
        if (round == 0) {
            EXPECT_EQ(given, (std::multiset<std::size_t>{2, 3, 4, 5})) << text;
        } else {
            EXPECT_EQ(given.size(), 4U) << "round " << round << " gave a row again: " << text;
        }
    }
    // A re-run alone finds every row provisioned.
    auto store = open();
    UnitPool late(units, false, "units.csv", false);
    const Result<UnitRow> none = late.take("C0", *store);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(),
              "no unit is left in the units file: the record has the other rows as provisioned "
              "or in use at another station (--again provisions a row once more)");
    UnitPool again(units, false, "units.csv", true);
    const Result<UnitRow> forced = again.take("C1", *store);
    ASSERT_TRUE(forced) << forced.error();
    EXPECT_EQ(forced->row, 2U);
}

// Makes the record's table as an earlier release made it: `columns` after the id, each
// TEXT NOT NULL, with one record "OLD1" that has `values`.
void makeOlderTable(const std::string& kind, const std::string& location,
                    const std::string& cleanup, const std::string& columns,
                    const std::string& values) {
    const std::string id =
        kind == "sqlite" ? "id INTEGER PRIMARY KEY AUTOINCREMENT" : "id BIGSERIAL PRIMARY KEY";
    std::string definitions;
    std::string names;
    for (std::size_t from = 0; from < columns.size();) {
        std::size_t to = columns.find(',', from);
        if (to == std::string::npos) to = columns.size();
        const std::string name = columns.substr(from, to - from);
        definitions += ", " + name + " TEXT NOT NULL";
        names += (names.empty() ? "" : ", ") + name;
        from = to + 1;
    }
    const std::string create = "CREATE TABLE vextan_records (" + id + definitions +
                               "); INSERT INTO vextan_records (" + names + ") VALUES (" + values +
                               ")";
    if (kind == "sqlite") {
        std::filesystem::create_directories(cleanup);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(location.c_str(), &db), SQLITE_OK);
        const int made = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(made, SQLITE_OK);
    } else {
        const std::string dir = std::getenv("VEXTAN_TEST_PG_DIR");
        const std::size_t from = std::string("postgresql:///").size();
        const std::string db = location.substr(from, location.find('?') - from);
        const std::string command =
            "psql -q -h " + dir + " -U vextan -d " + db + " -c \"" + create + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// Adds `r` (its id set to the one given) to a store that holds one record; the two
// records, none when the add or the listing failed or found another count.
std::optional<std::vector<Record>> addedAfterOne(RecordStore& store, Record& r) {
    const Result<std::int64_t> added = store.add(r);
    EXPECT_TRUE(added) << added.error();
    if (!added) return std::nullopt;
    r.id = *added;
    Result<std::vector<Record>> all = store.list({});
    EXPECT_TRUE(all) << all.error();
    if (!all || all->size() != 2U) return std::nullopt;
    return *all;
}

// A record made before the planned fields and the slot were kept opens, and keeps
// them from then on.
TEST_P(StoreTest, ARecordOfTheOlderTableGetsThePlannedColumn) {
    makeOlderTable(GetParam(), m_location, m_cleanup,
                   "serial,family,hardware,firmware,unit,template_name,template_sha256,fields,"
                   "verify,differences,outcome,step,message,port,station,version,started_utc,"
                   "ended_utc",
                   "'OLD1', '868', '', '', '', '', '', '{}', 'equal', '[]', 'provisioned', "
                   "'done', '', '', '', '', '', ''");
    auto store = open();
    ASSERT_TRUE(store);
    Record r = sample("NEW1", "2026-12-16T10:00:00Z", "provisioned");
    const std::optional<std::vector<Record>> all = addedAfterOne(*store, r);
    ASSERT_TRUE(all);
    EXPECT_EQ((*all)[0].serial, "OLD1");
    EXPECT_EQ((*all)[0].planned, "");
    EXPECT_EQ((*all)[1].planned, r.planned);
    EXPECT_EQ((*all)[0].slot, "");
    EXPECT_EQ((*all)[1].slot, r.slot);
    EXPECT_TRUE(*store->provisioned("OLD1"));
}

// A record made with the planned fields but before the slot was kept gets the slot
// column when it opens; its records keep what they had.
TEST_P(StoreTest, ARecordWithoutTheSlotColumnGetsIt) {
    makeOlderTable(GetParam(), m_location, m_cleanup,
                   "serial,family,hardware,firmware,unit,template_name,template_sha256,fields,"
                   "planned,verify,differences,outcome,step,message,port,station,version,"
                   "started_utc,ended_utc",
                   "'OLD2', '868', '', '', '', '', '', '{}', '{}', 'equal', '[]', "
                   "'provisioned', 'done', '', '/dev/ttyUSB3', '', '', '', ''");
    auto store = open();
    ASSERT_TRUE(store);
    Record r = sample("NEW2", "2026-12-16T10:00:00Z", "provisioned");
    const std::optional<std::vector<Record>> all = addedAfterOne(*store, r);
    ASSERT_TRUE(all);
    EXPECT_EQ((*all)[0].serial, "OLD2");
    EXPECT_EQ((*all)[0].port, "/dev/ttyUSB3");
    EXPECT_EQ((*all)[0].planned, "{}");
    EXPECT_EQ((*all)[0].slot, "");
    EXPECT_EQ((*all)[1], r) << "a record added after the column came keeps every field";
    // A second opening finds the column there and leaves it.
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ((*again->list({}))[1].slot, r.slot);
}

INSTANTIATE_TEST_SUITE_P(Record, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// The SQLite file holds no key in the clear, whatever the record says.
TEST(SqliteFile, HoldsTheFingerprintAndNotTheKey) {
    const std::string key = "8899AABBCCDDEEFF0011223344556677";
    const std::string path = tempPath("keyfile/store.sqlite");
    {
        auto opened = openStore(path);
        ASSERT_TRUE(opened) << opened.error();
        Record r = sample("BB01", "2026-12-16T10:00:00Z", "provisioned");
        r.fields = R"({"ATKY":")" + (*opened)->fingerprint(key) + "\"}";
        ASSERT_TRUE((*opened)->add(r));
    }
    std::string bytes;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        bytes += content.str();
    }
    EXPECT_NE(bytes.find("hmac-sha256:"), std::string::npos);
    EXPECT_EQ(bytes.find(key), std::string::npos);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(Digests, MatchTheirPublishedValues) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231, test case 2.
    EXPECT_EQ(hmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const auto a = randomHex(32);
    const auto b = randomHex(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 64U);
    EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace vextan::station
