#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/numbers.h"
#include "station/record.h"
#include "station/store_schema.h"

// The two stores behind openStore(), and what they share.

namespace vextan::station {

/// What both stores share: the record's own random secret, under which they
/// fingerprint an AES key (RecordStore::fingerprint).
class KeyedStore : public RecordStore {
public:
    explicit KeyedStore(std::string secret) : m_secret(std::move(secret)) {}
    [[nodiscard]] std::string fingerprint(std::string_view key) const final;

private:
    std::string m_secret;
};

Result<std::unique_ptr<RecordStore>> openSqliteStore(const std::string& path);
Result<std::unique_ptr<RecordStore>> openPostgresStore(const std::string& url);

/// The column names of a table of the store, in any order; empty when the store has
/// no such table.
using ColumnsOf = std::function<Result<std::vector<std::string>>(std::string_view table)>;
/// Checks, before the tables are made where missing, that each table of the record
/// that is already there has every column this program uses; a message naming the
/// table, the columns it lacks and what to do otherwise.
Result<void> checkTables(const ColumnsOf& columnsOf);

/// A record from its text columns and id.
Record recordOf(const std::vector<std::string>& texts, std::int64_t id);

/// How a store's SQL names its n-th parameter, n from 1: "?1", "$1".
using Placeholder = std::string (*)(std::size_t n);

/// The statements that create the tables where missing; `idColumn` is the store's
/// definition of the id ("id BIGSERIAL PRIMARY KEY").
std::string createSql(std::string_view idColumn);
/// The statement that adds a record, its text columns the parameters in order.
std::string insertSql(Placeholder placeholder);

/// What a claim finds on a row, and what it does: a row without a claim is taken; a
/// "provisioned" row is given again only with `again`; a row under way ("taken",
/// "again") only when its holder is gone, and an "again" row then counts as
/// provisioned.
enum class ClaimStep { Insert, Take, TakeAgain, Refuse };
ClaimStep claimStep(const std::optional<std::string>& state, bool holderGone, bool again);
/// The state a released claim leaves: "provisioned" or none (the claim is deleted).
std::optional<std::string> releasedState(const std::string& state, bool provisioned);

/// A statement with its parameters in order.
struct Query {
    std::string sql;
    std::vector<std::string> params;
};
/// The records `filter` selects, every column of schema::kColumns, newest first.
Query listQuery(const RecordFilter& filter, Placeholder placeholder);

/// A record from a row of listQuery, `text(i)` the text of its column i; none when its
/// id is not a number.
template <class Text>
std::optional<Record> recordOfRow(Text text) {
    std::vector<std::string> texts;
    texts.reserve(schema::kTextColumns);
    for (std::size_t i = 0; i < schema::kTextColumns; ++i) texts.push_back(text(i));
    const std::optional<std::int64_t> id = numbers::parseSigned(text(schema::kTextColumns));
    if (!id) return std::nullopt;
    return recordOf(texts, *id);
}

}  // namespace vextan::station
