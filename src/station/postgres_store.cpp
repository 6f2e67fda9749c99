#include <libpq-fe.h>

#include <string>
#include <utility>
#include <vector>

#include "station/crypto.h"
#include "station/store_backends.h"
#include "station/store_schema.h"

namespace vextan::station {

namespace {

// Any number will do, as long as every station uses the same one: it keeps two
// stations that meet an empty database from creating the tables at once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7365420211)";

constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS vextan_records ("
    "id BIGSERIAL PRIMARY KEY, serial TEXT NOT NULL, family TEXT NOT NULL, "
    "hardware TEXT NOT NULL, firmware TEXT NOT NULL, unit TEXT NOT NULL, "
    "template_name TEXT NOT NULL, template_sha256 TEXT NOT NULL, fields TEXT NOT NULL, "
    "verify TEXT NOT NULL, differences TEXT NOT NULL, outcome TEXT NOT NULL, "
    "step TEXT NOT NULL, message TEXT NOT NULL, port TEXT NOT NULL, station TEXT NOT NULL, "
    "version TEXT NOT NULL, started_utc TEXT NOT NULL, ended_utc TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS vextan_records_serial ON vextan_records (serial);"
    "CREATE TABLE IF NOT EXISTS vextan_store (name TEXT PRIMARY KEY, value TEXT NOT NULL);";

/// The URL as messages may show it: without the password.
std::string withoutPassword(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const std::size_t at = url.find('@', scheme + 3);
    if (at == std::string::npos) return url;
    const std::size_t colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon) + ":***" + url.substr(at);
}

class Reply {
public:
    explicit Reply(PGresult* result) : m_result(result) {}
    ~Reply() { PQclear(m_result); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    [[nodiscard]] bool ok() const {
        const ExecStatusType status = PQresultStatus(m_result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    [[nodiscard]] PGresult* get() const { return m_result; }

private:
    PGresult* m_result;
};

Reply exec(PGconn* db, const std::string& sql, const std::vector<std::string>& params = {}) {
    // Only a statement without parameters may hold several commands (the schema).
    if (params.empty()) return Reply(PQexec(db, sql.c_str()));
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params) values.push_back(p.c_str());
    return Reply(PQexecParams(db, sql.c_str(), static_cast<int>(params.size()), nullptr,
                              values.data(), nullptr, nullptr, 0));
}

class PostgresStore : public RecordStore {
public:
    PostgresStore(PGconn* db, std::string where, std::string secret)
        : m_db(db), m_where(std::move(where)), m_secret(std::move(secret)) {}
    ~PostgresStore() override { PQfinish(m_db); }
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    Result<std::int64_t> add(const Record& record) override {
        std::string sql = "INSERT INTO vextan_records (";
        std::string values;
        for (std::size_t i = 0; i < schema::kTextColumns; ++i) {
            sql += (i ? ", " : "") + std::string(schema::kColumns[i]);
            values += (i ? ", $" : "$") + std::to_string(i + 1);
        }
        sql += ") VALUES (" + values + ") RETURNING id";
        const Reply reply = exec(m_db, sql, recordTexts(record));
        if (!reply.ok()) return fail(error());
        return std::stoll(PQgetvalue(reply.get(), 0, 0));
    }

    Result<bool> provisioned(std::string_view serial) override {
        const Reply reply = exec(m_db,
                                 "SELECT 1 FROM vextan_records WHERE serial = $1 AND outcome = "
                                 "'provisioned' LIMIT 1",
                                 {std::string(serial)});
        if (!reply.ok()) return fail(error());
        return PQntuples(reply.get()) > 0;
    }

    Result<std::vector<Record>> list(const RecordFilter& filter) override {
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < schema::kColumns.size(); ++i) {
            sql += (i ? ", " : "") + std::string(schema::kColumns[i]);
        }
        sql += " FROM vextan_records WHERE true";
        std::vector<std::string> params;
        if (filter.serial) {
            params.push_back(*filter.serial);
            sql += " AND serial = $" + std::to_string(params.size());
        }
        if (filter.since) {
            params.push_back(*filter.since);
            sql += " AND started_utc >= $" + std::to_string(params.size());
        }
        sql += " ORDER BY id DESC";
        if (filter.limit > 0) sql += " LIMIT " + std::to_string(filter.limit);
        const Reply reply = exec(m_db, sql, params);
        if (!reply.ok()) return fail(error());
        std::vector<Record> records;
        for (int row = PQntuples(reply.get()) - 1; row >= 0; --row) {
            std::vector<std::string> texts;
            texts.reserve(schema::kTextColumns);
            for (int i = 0; i < static_cast<int>(schema::kTextColumns); ++i) {
                texts.emplace_back(PQgetvalue(reply.get(), row, i));
            }
            records.push_back(recordOf(
                texts,
                std::stoll(PQgetvalue(reply.get(), row, static_cast<int>(schema::kTextColumns)))));
        }
        return records;
    }

    [[nodiscard]] std::string fingerprint(std::string_view key) const override {
        return "hmac-sha256:" + hmacSha256Hex(m_secret, key);
    }

    [[nodiscard]] std::string where() const override { return m_where; }

private:
    [[nodiscard]] std::string error() const { return m_where + ": " + PQerrorMessage(m_db); }

    PGconn* m_db;
    std::string m_where;
    std::string m_secret;
};

}  // namespace

Result<std::unique_ptr<RecordStore>> openPostgresStore(const std::string& url) {
    const std::string where = withoutPassword(url);
    PGconn* db = PQconnectdb(url.c_str());
    const auto failWith = [db, &where](const std::string& what) -> Failure {
        std::string message = where + ": " + what + PQerrorMessage(db);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        PQfinish(db);
        return fail(message);
    };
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
    if (!exec(db, "BEGIN").ok() || !exec(db, kSchemaLock).ok() || !exec(db, kCreate).ok()) {
        return failWith("");
    }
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
    return std::unique_ptr<RecordStore>(
        std::make_unique<PostgresStore>(db, where, std::move(secret)));
}

}  // namespace vextan::station
