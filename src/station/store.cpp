/*
 * Chooses where records are kept and builds the SQL text and column mapping shared by the stores
 * behind openStore(). The prefix of a location decides which of the two backends opens it. A
 * record leaves through recordTexts() in the parameter order of insertSql(), and its text columns
 * come back through recordOf(). Both directions rest on one column order, so kMembers and
 * schema::kColumns must change together. The claim functions only decide a step or a state and run
 * no SQL.
 */
#include <array>
#include <cstdlib>
#include <string>

#include "station/crypto.h"
#include "station/record.h"
#include "station/store_backends.h"
#include "station/store_location.h"

namespace vextan::station {

std::string KeyedStore::fingerprint(std::string_view key) const {
    return "hmac-sha256:" + hmacSha256Hex(m_secret, key);
}

std::string defaultStoreLocation() {
    std::string base;
    // XDG_DATA_HOME counts only as an absolute path; an empty or relative value falls through to
    // HOME. With HOME=/home/op the result is /home/op/.local/share/vextan/records.sqlite; with
    // neither variable usable it is relative to the working directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::string(home) + "/.local/share";
    } else {
        base = ".";
    }
    return base + "/vextan/records.sqlite";
}

Result<std::unique_ptr<RecordStore>> openStore(const std::string& location) {
    Result<std::unique_ptr<RecordStore>> opened =
        location.starts_with("postgresql://") || location.starts_with("postgres://")
            ? openPostgresStore(location)
            : openSqliteStore(location);
    // A connection string given where a path was expected still keeps its password.
    if (!opened) return fail(withoutPasswords(opened.error(), location));
    return opened;
}

namespace {

/// The members behind the text columns of schema::kColumns, in their order.
constexpr std::array<std::string Record::*, schema::kTextColumns> kMembers{
    &Record::serial,  &Record::family,       &Record::hardware,       &Record::firmware,
    &Record::unit,    &Record::templateName, &Record::templateSha256, &Record::fields,
    &Record::planned, &Record::verify,       &Record::differences,    &Record::outcome,
    &Record::step,    &Record::message,      &Record::port,           &Record::slot,
    &Record::station, &Record::version,      &Record::started,        &Record::ended};

std::string columnList(std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        list += (i ? ", " : "") + std::string(schema::kColumns[i]);
    }
    return list;
}

}  // namespace

std::vector<std::string> recordTexts(const Record& r) {
    std::vector<std::string> texts;
    texts.reserve(kMembers.size());
    for (const auto member : kMembers) texts.push_back(r.*member);
    return texts;
}

Record recordOf(const std::vector<std::string>& texts, std::int64_t id) {
    Record r;
    r.id = id;
    // The index is not checked, so `texts` must hold at least kMembers.size() entries, in the
    // order of schema::kColumns.
    for (std::size_t i = 0; i < kMembers.size(); ++i) r.*kMembers[i] = texts[i];
    return r;
}

std::string createSql(std::string_view idColumn) {
    std::string sql = "CREATE TABLE IF NOT EXISTS vextan_records (" + std::string(idColumn);
    for (std::size_t i = 0; i < schema::kTextColumns; ++i) {
        sql += ", " + std::string(schema::kColumns[i]) + " TEXT NOT NULL";
    }
    // Several statements in one string: the caller must run it in a way that accepts more than
    // one. Tables that exist are left as they are, since IF NOT EXISTS never adds a column.
    return sql +
           ");"
           "CREATE INDEX IF NOT EXISTS vextan_records_serial ON vextan_records (serial);"
           "CREATE TABLE IF NOT EXISTS vextan_store (name TEXT PRIMARY KEY, value TEXT NOT NULL);" +
           std::string(schema::kClaimsTable);
}

std::string insertSql(Placeholder placeholder) {
    std::string values;
    for (std::size_t i = 0; i < schema::kTextColumns; ++i) {
        // Parameters count from 1 while the columns count from 0, so column 0 is bound to "?1" or
        // "$1".
        values += (i ? ", " : "") + placeholder(i + 1);
    }
    return "INSERT INTO vextan_records (" + columnList(schema::kTextColumns) + ") VALUES (" +
           values + ")";
}

ClaimStep claimStep(const std::optional<std::string>& state, bool holderGone, bool again) {
    if (!state) return ClaimStep::Insert;
    // A finished row has no holder to wait for, so `holderGone` plays no part here; the states
    // below are claims still under way.
    if (*state == "provisioned") return again ? ClaimStep::TakeAgain : ClaimStep::Refuse;
    if (!holderGone) return ClaimStep::Refuse;
    if (*state == "taken") return ClaimStep::Take;
    // A row taken once more whose holder is gone is provisioned as before.
    return again ? ClaimStep::TakeAgain : ClaimStep::Refuse;
}

std::optional<std::string> releasedState(const std::string& state, bool provisioned) {
    // An "again" row was provisioned before this claim, so a failed second run falls back to
    // "provisioned" instead of deleting the claim. Only a first claim ("taken") that did not
    // succeed leaves none.
    if (provisioned || state == "again" || state == "provisioned") return "provisioned";
    return std::nullopt;
}

Query listQuery(const RecordFilter& filter, Placeholder placeholder) {
    Query query{"SELECT " + columnList(schema::kColumns.size()) + " FROM vextan_records", {}};
    std::string where;
    const auto condition = [&](std::string_view column, std::string_view op,
                               const std::string& value) {
        // The value is pushed first, so the size of `params` is already its number. With both
        // filters set the text reads "WHERE serial = ?1 AND started_utc >= ?2"; with only `since`,
        // that condition gets ?1.
        query.params.push_back(value);
        where += (where.empty() ? " WHERE " : " AND ") + std::string(column) + " " +
                 std::string(op) + " " + placeholder(query.params.size());
    };
    if (filter.serial) condition("serial", "=", *filter.serial);
    if (filter.since) condition("started_utc", ">=", *filter.since);
    query.sql += where + " ORDER BY id DESC";
    if (filter.limit > 0) query.sql += " LIMIT " + std::to_string(filter.limit);
    return query;
}

}  // namespace vextan::station
