/*
 * Keeps the station's records and its claims on unit rows in a PostgreSQL database through libpq.
 * openPostgresStore connects, makes the tables ready in one transaction and hands the connection
 * to a PostgresStore, which owns it from then on. Statements go through exec, whose Reply frees
 * the result. claim and release put a transaction around claimIn and releaseIn, so that the row
 * lock those take lasts until the decision is committed. A claim names its holder by the
 * connection's server process, which lets another station see that the holder has gone.
 */
#include <libpq-fe.h>

#include <string>
#include <utility>
#include <vector>

#include "station/crypto.h"
#include "station/store_backends.h"
#include "station/store_location.h"
#include "station/store_schema.h"

namespace vextan::station {

namespace {

// Any number will do, as long as every station uses the same one: it keeps two
// stations that meet an empty database from creating the tables at once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7365420211)";

// The n-th parameter as PostgreSQL spells it: 2 gives "$2". insertSql and listQuery receive this
// function to build their text with.
std::string placeholder(std::size_t n) { return "$" + std::to_string(n); }

// Owns one PGresult and clears it at the end of its scope; a copy would clear the same result
// twice. What PQgetvalue returns points into the result, so it must be copied before the Reply
// goes.
class Reply {
public:
    explicit Reply(PGresult* result) : m_result(result) {}
    ~Reply() { PQclear(m_result); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    // A statement that can return rows ends in PGRES_TUPLES_OK even when it finds none, so "no
    // rows" is a success that callers test apart. A null result, as libpq gives when memory runs
    // out, has a fatal status and counts as failed.
    [[nodiscard]] bool ok() const {
        const ExecStatusType status = PQresultStatus(m_result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    [[nodiscard]] PGresult* get() const { return m_result; }

private:
    PGresult* m_result;
};

// Runs one statement and waits for its reply. Parameters travel beside the SQL, not inside it, so
// a quote in a serial number or a file name needs no escaping.
Reply exec(PGconn* db, const std::string& sql, const std::vector<std::string>& params = {}) {
    // Only a statement without parameters may hold several commands (the schema).
    if (params.empty()) return Reply(PQexec(db, sql.c_str()));
    // These pointers borrow from params, which must stay unchanged until the call below returns.
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params) values.push_back(p.c_str());
    // No types are given, so the server infers them from the columns, and a row number can go as
    // text. The last 0 asks for text replies, which the readers of PQgetvalue count on.
    return Reply(PQexecParams(db, sql.c_str(), static_cast<int>(params.size()), nullptr,
                              values.data(), nullptr, nullptr, 0));
}

// One connection serves one caller at a time, and nothing here locks it, so two threads must not
// use the same store at once. Destroying the store ends its server process; claims still under
// that number then have no living holder.
class PostgresStore : public KeyedStore {
public:
    PostgresStore(PGconn* db, std::string where, std::string secret)
        : KeyedStore(std::move(secret)), m_db(db), m_where(std::move(where)) {}
    ~PostgresStore() override { PQfinish(m_db); }
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    Result<std::int64_t> add(const Record& record) override {
        // RETURNING brings the id back in the insert's own reply, so a record that another station
        // adds at the same moment cannot be mistaken for this one.
        const Reply reply =
            exec(m_db, insertSql(placeholder) + " RETURNING id", recordTexts(record));
        if (!reply.ok()) return fail(error());
        const std::optional<std::int64_t> id = numbers::parseSigned(PQgetvalue(reply.get(), 0, 0));
        if (!id) return fail(m_where + ": the new record's id is not a number");
        return *id;
    }

    Result<Claim> claim(const std::string& units, std::size_t row, const std::string& serial,
                        bool again) override {
        if (!exec(m_db, "BEGIN").ok()) return fail(error());
        Result<Claim> claimed = claimIn(units, row, serial, again);
        if (!claimed || !exec(m_db, "COMMIT").ok()) {
            // The reason is read before ROLLBACK, because PQerrorMessage tells of the latest
            // command and would have lost it afterwards.
            std::string message = claimed ? error() : claimed.error();
            (void)exec(m_db, "ROLLBACK");
            return fail(message);
        }
        // Claim::Held is an answer, not an error: it is committed like the others, and the commit
        // frees the row lock.
        return claimed;
    }

    // Framed as claim is: releaseIn reads the state and changes it under one row lock, and a
    // failure on the way leaves the claim as it was.
    Result<void> release(const std::string& units, std::size_t row, bool provisioned) override {
        if (!exec(m_db, "BEGIN").ok()) return fail(error());
        Result<void> released = releaseIn(units, row, provisioned);
        if (!released || !exec(m_db, "COMMIT").ok()) {
            std::string message = released ? error() : released.error();
            (void)exec(m_db, "ROLLBACK");
            return fail(message);
        }
        return {};
    }

    // A serial number may have several records, failed ones among them; a single provisioned one
    // settles the question, hence LIMIT 1.
    Result<bool> provisioned(std::string_view serial) override {
        const Reply reply = exec(m_db,
                                 "SELECT 1 FROM vextan_records WHERE serial = $1 AND outcome = "
                                 "'provisioned' LIMIT 1",
                                 {std::string(serial)});
        if (!reply.ok()) return fail(error());
        return PQntuples(reply.get()) > 0;
    }

    Result<std::vector<Record>> list(const RecordFilter& filter) override {
        const Query query = listQuery(filter, placeholder);
        const Reply reply = exec(m_db, query.sql, query.params);
        if (!reply.ok()) return fail(error());
        std::vector<Record> records;
        // Walks the reply backwards, so rows that the query gives as 9, 8, 7 are returned as 7, 8,
        // 9. An empty reply starts at -1 and yields an empty list.
        for (int row = PQntuples(reply.get()) - 1; row >= 0; --row) {
            std::optional<Record> record = recordOfRow([&](std::size_t i) {
                return std::string(PQgetvalue(reply.get(), row, static_cast<int>(i)));
            });
            if (!record) return fail(m_where + ": a record without a numeric id");
            records.push_back(std::move(*record));
        }
        return records;
    }

    [[nodiscard]] std::string where() const override { return m_where; }

private:
    // Speaks of the latest command on the connection, so it must be called before another
    // statement runs.
    [[nodiscard]] std::string error() const {
        // What the library says may quote the connection's password.
        const char* password = PQpass(m_db);
        return withoutPasswords(m_where + ": " + PQerrorMessage(m_db), m_where,
                                password != nullptr ? password : "");
    }

    /// This connection, as a claim names its holder: its server process.
    [[nodiscard]] std::string holder() const { return "pg " + std::to_string(PQbackendPID(m_db)); }

    // Tries the insert before it looks, since two stations that looked first could both find the
    // row free. Must run inside claim's transaction, or the lock of FOR UPDATE would end with the
    // SELECT.
    Result<Claim> claimIn(const std::string& units, std::size_t row, const std::string& serial,
                          bool again) {
        const std::string number = std::to_string(row);
        // The insert takes a free row; a row with a claim is locked for the rest of
        // the transaction, so that no other station decides on it meanwhile.
        {
            const Reply inserted = exec(m_db,
                                        "INSERT INTO vextan_claims (units, unit_row, serial, "
                                        "state, holder) VALUES ($1, $2, $3, 'taken', $4) "
                                        "ON CONFLICT (units, unit_row) DO NOTHING",
                                        {units, number, serial, holder()});
            if (!inserted.ok()) return fail(error());
            // PQcmdTuples gives the count as text: "1" for a row inserted, "0" when a claim was
            // there already and the insert did nothing.
            if (std::string(PQcmdTuples(inserted.get())) == "1") return Claim::Taken;
        }
        // The holder is gone when no server process of that number serves anyone.
        const Reply found = exec(m_db,
                                 "SELECT state, NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE "
                                 "'pg ' || pid = holder) FROM vextan_claims WHERE units = $1 AND "
                                 "unit_row = $2 FOR UPDATE",
                                 {units, number});
        if (!found.ok()) return fail(error());
        if (PQntuples(found.get()) != 1) return Claim::Held;  // released meanwhile: next time
        const std::string state = PQgetvalue(found.get(), 0, 0);
        // PostgreSQL writes a boolean as "t" or "f" in a text reply.
        const bool gone = std::string(PQgetvalue(found.get(), 0, 1)) == "t";
        const ClaimStep step = claimStep(state, gone, again);
        // Insert does not apply here, as the claim's row exists; it is answered like a refusal and
        // the claim stays untouched.
        if (step == ClaimStep::Refuse || step == ClaimStep::Insert) return Claim::Held;
        const bool takenAgain = step == ClaimStep::TakeAgain;
        // The WHERE need not test the old state again: the row has been locked since it was read.
        const Reply updated =
            exec(m_db,
                 "UPDATE vextan_claims SET serial = $3, state = $4, holder = $5 "
                 "WHERE units = $1 AND unit_row = $2",
                 {units, number, serial, takenAgain ? "again" : "taken", holder()});
        if (!updated.ok()) return fail(error());
        return takenAgain ? Claim::TakenAgain : Claim::Taken;
    }

    Result<void> releaseIn(const std::string& units, std::size_t row, bool provisioned) {
        const std::string number = std::to_string(row);
        const Reply found = exec(m_db,
                                 "SELECT state FROM vextan_claims WHERE units = $1 AND unit_row = "
                                 "$2 AND holder = $3 FOR UPDATE",
                                 {units, number, holder()});
        if (!found.ok()) return fail(error());
        // No row means that this connection holds no such claim, for instance because another
        // station took it over. There is nothing to release, which is a success.
        if (PQntuples(found.get()) != 1) return {};
        const std::optional<std::string> next =
            releasedState(PQgetvalue(found.get(), 0, 0), provisioned);
        // A next state keeps the claim without a holder; none deletes it, so that the next claimIn
        // can insert the row afresh.
        const Reply done =
            next ? exec(m_db,
                        "UPDATE vextan_claims SET state = $3, holder = '' WHERE units = $1 AND "
                        "unit_row = $2",
                        {units, number, *next})
                 : exec(m_db, "DELETE FROM vextan_claims WHERE units = $1 AND unit_row = $2",
                        {units, number});
        if (!done.ok()) return fail(error());
        return {};
    }

    PGconn* m_db;
    std::string m_where;
};

}  // namespace

// Until the store takes the connection over, each way out must finish it. What follows BEGIN is
// one transaction: when a step fails, closing the connection makes the server roll back, so no
// half-made tables remain.
Result<std::unique_ptr<RecordStore>> openPostgresStore(const std::string& url) {
    const std::string where = shownLocation(url);
    PGconn* db = PQconnectdb(url.c_str());
    // Builds the message before PQfinish, which frees the text that PQerrorMessage points to. The
    // connection is gone afterwards, so callers must return at once.
    const auto failWith = [db, &where, &url](const std::string& what) -> Failure {
        std::string message = withoutPasswords(where + ": " + what + PQerrorMessage(db), url);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        PQfinish(db);
        return fail(message);
    };
    // Null means that not even the connection object could be made. Other connect failures give an
    // object, which holds the reason and must still be finished.
    if (db == nullptr) return fail(where + ": out of memory");
    if (PQstatus(db) != CONNECTION_OK) return failWith("");
    // "already exists, skipping" and the like are no news for the operator.
    PQsetNoticeProcessor(
        db, [](void*, const char*) {}, nullptr);
    const Result<std::string> fresh = randomHex(32);
    if (!fresh) {
        PQfinish(db);
        return fail(fresh.error());
    }
    // The lock belongs to the transaction: COMMIT or the end of the connection frees it, and a
    // second station waits here until then.
    if (!exec(db, "BEGIN").ok() || !exec(db, kSchemaLock).ok()) return failWith("");
    // Looks at the columns already there before anything is created or added. A table that does
    // not exist yet gives an empty list of names.
    const Result<void> tables =
        checkTables([db](std::string_view table) -> Result<std::vector<std::string>> {
            const Reply reply = exec(db,
                                     "SELECT column_name FROM information_schema.columns "
                                     "WHERE table_schema = current_schema() AND table_name = $1",
                                     {std::string(table)});
            if (!reply.ok()) return fail(PQerrorMessage(db));
            std::vector<std::string> names;
            names.reserve(static_cast<std::size_t>(PQntuples(reply.get())));
            for (int row = 0; row < PQntuples(reply.get()); ++row) {
                names.emplace_back(PQgetvalue(reply.get(), row, 0));
            }
            return names;
        });
    if (!tables) {
        std::string message = withoutPasswords(where + ": " + tables.error(), url);
        PQfinish(db);
        return fail(message);
    }
    if (!exec(db, createSql("id BIGSERIAL PRIMARY KEY")).ok()) return failWith("");
    // A record made before a column was kept gets it.
    for (const std::string_view column : schema::kAddedColumns) {
        if (!exec(db, "ALTER TABLE vextan_records ADD COLUMN IF NOT EXISTS " + std::string(column) +
                          " TEXT NOT NULL DEFAULT ''")
                 .ok()) {
            return failWith("");
        }
    }
    // The first station's secret stays: a later one offers its fresh value in vain, which is why
    // the secret is read back below instead of using fresh.
    if (!exec(db,
              "INSERT INTO vextan_store (name, value) VALUES ('secret', $1) "
              "ON CONFLICT (name) DO NOTHING",
              {*fresh})
             .ok()) {
        return failWith("");
    }
    std::string secret;
    {
        const Reply reply = exec(db, "SELECT value FROM vextan_store WHERE name = 'secret'");
        if (!reply.ok() || PQntuples(reply.get()) != 1) return failWith("no secret: ");
        secret = PQgetvalue(reply.get(), 0, 0);
    }
    if (!exec(db, "COMMIT").ok()) return failWith("");
    // Only now does the connection change owner; the store's destructor finishes it from here on.
    return std::unique_ptr<RecordStore>(
        std::make_unique<PostgresStore>(db, where, std::move(secret)));
}

}  // namespace vextan::station
