#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "station/crypto.h"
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
    r.verify = outcome == "provisioned" ? "equal" : "differs";
    r.differences = outcome == "provisioned" ? "[]" : R"(["Network ID: panel 0x12, modem 0x13"])";
    r.outcome = outcome;
    r.step = outcome == "provisioned" ? "done" : "verify";
    r.message = outcome == "provisioned" ? "" : "1 settings differ";
    r.port = "/dev/ttyUSB0";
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
