/*
 * Keeps unit records and units-file claims in one SQLite file that several processes may write.
 * openSqliteStore() sets up the connection, then brings tables, late columns and the fingerprint
 * secret into place in one transaction, and hands the handle to a SqliteStore, which closes it.
 * claim() and release() read the standing claim and change it inside one write transaction, so
 * what they read still holds when they write. claimStep() and releasedState() decide what a claim
 * becomes; the code here feeds them the stored state and, for a claim, whether its holder is gone.
 */
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "station/crypto.h"
#include "station/store_backends.h"
#include "station/store_schema.h"

namespace vextan::station {

namespace {

/// How long a writer waits for another's transaction before it gives up.
constexpr int kBusyMillis = 30'000;

// SQLite numbers its parameters from 1: placeholder(3) gives "?3", the one that bind(3, ...)
// fills. insertSql() and listQuery() take this function to write their parameters in that form.
std::string placeholder(std::size_t n) { return "?" + std::to_string(n); }

std::string hostName() {
    // One byte is kept back from gethostname() and stays zero, so a name cut short still ends
    // properly.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

/// A connection of this process, as a claim names its holder: "<host> <pid> <token>",
/// the token telling apart the connections of one process.
std::string holderName(const std::string& token) {
    return hostName() + " " + std::to_string(::getpid()) + " " + token;
}

/// Whether the holder of a claim is surely gone: a process of this host that no
/// longer runs. A holder on another host is taken to be alive.
bool holderGone(const std::string& holder) {
    // Read from the right, since the token and the process id hold no blank: in "bench1 4711 ab12"
    // the blanks are at 11 and 6, the host is the first 6 characters and the id the 4 between.
    // Text of another form, such as the empty holder of a released row, counts as not gone. The
    // test for 0 keeps `last - 1` from wrapping round.
    const std::size_t last = holder.rfind(' ');
    if (last == std::string::npos || last == 0) return false;
    const std::size_t blank = holder.rfind(' ', last - 1);
    if (blank == std::string::npos || holder.substr(0, blank) != hostName()) return false;
    const std::optional<std::int64_t> pid =
        numbers::parseSigned(holder.substr(blank + 1, last - blank - 1));
    // kill() gives ids of 0 and below another meaning (process groups), so they never reach it.
    if (!pid || *pid <= 0) return false;
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone means gone:
    // EPERM comes from a live process of another user. An id that the system has since given to
    // another process also reads as alive, which leaves the claim held.
    return ::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH;
}

// Owns one prepared statement and finalizes it at the end of its scope. A failed prepare leaves it
// empty, so callers test it before use and read the connection's error text at once, before
// another call replaces it. Parameters count from 1, result columns from 0.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }
    void bind(int i, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary may be
        // passed. An empty string is bound as empty text, not as NULL.
        sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    [[nodiscard]] std::string text(int column) const {
        // The text is fetched before its length, because fetching may convert the value and so
        // change the byte count. The result is a copy, since SQLite's buffer lasts only until the
        // next step; NULL reads as empty.
        const auto* data = sqlite3_column_text(m_stmt, column);
        return data == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(data),
                                 static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

class SqliteStore : public KeyedStore {
public:
    // Takes over `db`, which the destructor closes. `holder` must differ between connections, as
    // releaseIn() knows its own claims by that text alone.
    SqliteStore(sqlite3* db, std::string path, std::string secret, std::string holder)
        : KeyedStore(std::move(secret)),
          m_db(db),
          m_path(std::move(path)),
          m_holder(std::move(holder)) {}
    ~SqliteStore() override { sqlite3_close(m_db); }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    Result<std::int64_t> add(const Record& record) override {
        Statement insert(m_db, insertSql(placeholder));
        if (!insert) return fail(error());
        // The texts are bound by position, so the order of recordTexts() has to match the columns
        // that insertSql() names.
        const std::vector<std::string> texts = recordTexts(record);
        for (std::size_t i = 0; i < texts.size(); ++i)
            insert.bind(static_cast<int>(i + 1), texts[i]);
        // One statement is one transaction: the row is there whole or not at all.
        if (sqlite3_step(insert.get()) != SQLITE_DONE) return fail(error());
        // The row id is kept per connection, so a record added by another process in between
        // cannot change it.
        return static_cast<std::int64_t>(sqlite3_last_insert_rowid(m_db));
    }

    Result<Claim> claim(const std::string& units, std::size_t row, const std::string& serial,
                        bool again) override {
        // A write transaction from the start: no other connection can claim between
        // the look and the take.
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(error());
        // Held is a success here, not an error: it commits a transaction that changed nothing.
        // Only a failed statement or a failed COMMIT leads to the rollback.
        Result<Claim> claimed = claimIn(units, row, serial, again);
        if (!claimed || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Taken before the ROLLBACK, which sets the connection's error text anew. If claimIn()
            // failed, its own message was already made at the failing statement.
            std::string message = claimed ? error() : claimed.error();
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(message);
        }
        return claimed;
    }

    Result<void> release(const std::string& units, std::size_t row, bool provisioned) override {
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(error());
        // The holder check and the write share the transaction, so no other station can take the
        // row over between them.
        Result<void> released = releaseIn(units, row, provisioned);
        if (!released || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::string message = released ? error() : released.error();
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(message);
        }
        return {};
    }

    // Asks the records, not the claims: one provisioned record is enough, whatever later attempts
    // on that serial number came to.
    Result<bool> provisioned(std::string_view serial) override {
        Statement query(m_db,
                        "SELECT 1 FROM vextan_records WHERE serial = ? AND outcome = 'provisioned' "
                        "LIMIT 1");
        if (!query) return fail(error());
        query.bind(1, std::string(serial));
        const int step = sqlite3_step(query.get());
        if (step == SQLITE_ROW) return true;
        if (step == SQLITE_DONE) return false;
        return fail(error());
    }

    Result<std::vector<Record>> list(const RecordFilter& filter) override {
        const Query sql = listQuery(filter, placeholder);
        Statement query(m_db, sql.sql);
        if (!query) return fail(error());
        for (std::size_t i = 0; i < sql.params.size(); ++i)
            query.bind(static_cast<int>(i + 1), sql.params[i]);
        std::vector<Record> records;
        int step = 0;
        // The loop ends on the last row and on an error alike; the check after it tells them
        // apart, so a listing cut short is not returned as whole.
        while ((step = sqlite3_step(query.get())) == SQLITE_ROW) {
            std::optional<Record> record =
                recordOfRow([&](std::size_t i) { return query.text(static_cast<int>(i)); });
            if (!record) return fail(m_path + ": a record without a numeric id");
            records.push_back(std::move(*record));
        }
        if (step != SQLITE_DONE) return fail(error());
        // Turned round to give the oldest first, which relies on listQuery() selecting the newest
        // first: ids 9, 8, 7 come out as 7, 8, 9.
        return std::vector<Record>(records.rbegin(), records.rend());
    }

    [[nodiscard]] std::string where() const override { return m_path; }

private:
    [[nodiscard]] std::string error() const { return m_path + ": " + sqlite3_errmsg(m_db); }

    /// The claim's state and holder; none when the row has no claim.
    Result<std::optional<std::pair<std::string, std::string>>> standing(const std::string& units,
                                                                        std::size_t row) {
        // Three results are kept apart: a failure, an empty optional for a row without a claim,
        // and the pair. The row number is bound as text, as it is in the statements that write
        // claims.
        Statement query(
            m_db, "SELECT state, holder FROM vextan_claims WHERE units = ?1 AND unit_row = ?2");
        if (!query) return fail(error());
        query.bind(1, units);
        query.bind(2, std::to_string(row));
        const int step = sqlite3_step(query.get());
        if (step == SQLITE_DONE) return std::optional<std::pair<std::string, std::string>>();
        if (step != SQLITE_ROW) return fail(error());
        return std::optional(std::pair(query.text(0), query.text(1)));
    }

    // For statements that return no rows; params[0] fills ?1 and so on. An UPDATE or DELETE that
    // matches nothing also succeeds.
    Result<void> run(const std::string& sql, const std::vector<std::string>& params) {
        Statement statement(m_db, sql);
        if (!statement) return fail(error());
        for (std::size_t i = 0; i < params.size(); ++i)
            statement.bind(static_cast<int>(i + 1), params[i]);
        if (sqlite3_step(statement.get()) != SQLITE_DONE) return fail(error());
        return {};
    }

    // Must run inside the transaction that claim() opens, since it acts on what standing() read.
    Result<Claim> claimIn(const std::string& units, std::size_t row, const std::string& serial,
                          bool again) {
        const auto found = standing(units, row);
        if (!found) return fail(found.error());
        // Stays empty when the row has no claim, which claimStep() can thus tell from every stored
        // state.
        std::optional<std::string> state;
        bool gone = false;
        if (*found) {
            state = (*found)->first;
            gone = holderGone((*found)->second);
        }
        const std::string& holder = m_holder;
        const std::vector<std::string> params{units, std::to_string(row), serial};
        switch (claimStep(state, gone, again)) {
            case ClaimStep::Refuse:
                return Claim::Held;
            case ClaimStep::Insert:
                if (auto done = run("INSERT INTO vextan_claims (units, unit_row, serial, state, "
                                    "holder) VALUES (?1, ?2, ?3, 'taken', ?4)",
                                    {units, std::to_string(row), serial, holder});
                    !done)
                    return fail(done.error());
                return Claim::Taken;
            case ClaimStep::Take:
            case ClaimStep::TakeAgain: {
                const bool takenAgain = claimStep(state, gone, again) == ClaimStep::TakeAgain;
                // The row exists, so it is overwritten with the new serial number and holder.
                // Storing "again" rather than "taken" lets a later release see that the row had
                // been provisioned before, and return it to that if the unit fails.
                if (auto done = run("UPDATE vextan_claims SET serial = ?3, state = ?4, holder = ?5 "
                                    "WHERE units = ?1 AND unit_row = ?2",
                                    {units, std::to_string(row), serial,
                                     takenAgain ? "again" : "taken", holder});
                    !done)
                    return fail(done.error());
                return takenAgain ? Claim::TakenAgain : Claim::Taken;
            }
        }
        // Reached only for a value that no case handles; the row is then not given out.
        return Claim::Held;
    }

    Result<void> releaseIn(const std::string& units, std::size_t row, bool provisioned) {
        const auto found = standing(units, row);
        if (!found) return fail(found.error());
        // No claim, or one under another holder name, is left alone and counts as success. A
        // second release therefore does nothing: the first either deleted the row or emptied its
        // holder.
        if (!*found || (*found)->second != m_holder) return {};
        const std::optional<std::string> next = releasedState((*found)->first, provisioned);
        // With a next state the row stays, without a holder; with none it is deleted, and the next
        // claim starts from no claim at all.
        if (next) {
            return run(
                "UPDATE vextan_claims SET state = ?3, holder = '' WHERE units = ?1 AND "
                "unit_row = ?2",
                {units, std::to_string(row), *next});
        }
        return run("DELETE FROM vextan_claims WHERE units = ?1 AND unit_row = ?2",
                   {units, std::to_string(row)});
    }

    sqlite3* m_db;
    std::string m_path;
    std::string m_holder;
};

/// Switches a record to write-ahead logging. Two processes that open a new record at
/// the same moment may find the switch under way in the other, which SQLite reports
/// as busy at once rather than through the busy handler: that is waited out.
bool useWriteAheadLog(sqlite3* db) {
    // `waited` counts only the sleeps: 1500 of 20 ms reach the 30,000 ms limit, and the attempt
    // after the last one decides.
    for (int waited = 0;; waited += 20) {
        const int status = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (status == SQLITE_OK) return true;
        // The low byte is the primary result code, so extended forms of busy are waited out too:
        // 261 & 0xFF is 5, SQLITE_BUSY. Other errors end the wait at once.
        if ((status & 0xFF) != SQLITE_BUSY || waited >= kBusyMillis) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

// The order matters: the journal mode and the synchronous setting cannot be changed inside a
// transaction, so both come before BEGIN IMMEDIATE. From there to COMMIT, a second process opening
// the same file waits and then finds the finished tables and secret.
Result<std::unique_ptr<RecordStore>> openSqliteStore(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The error code is not looked at: if the folder cannot be made, opening the file fails and
    // reports it. A bare file name has no folder to make.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, to carry the message, and it has
        // to be closed; the handle is null only when memory ran out.
        std::string message = path + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened");
        sqlite3_close(db);
        return fail(message);
    }
    // Copies the message before closing, since the text belongs to the connection. `db` must not
    // be used afterwards, so callers return its result directly.
    const auto failWith = [db, &path]() -> Failure {
        std::string message = path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return fail(message);
    };
    sqlite3_busy_timeout(db, kBusyMillis);
    // Write-ahead logging lets readers go on while one process writes, and the busy
    // time-out makes every writer wait its turn rather than fail.
    if (!useWriteAheadLog(db) ||
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return failWith();
    }
    // Checks existing tables before anything is created or altered. A table that does not exist
    // yet gives an empty list of names, not an error. The function form of table_info is used
    // because it accepts a bound parameter.
    const Result<void> tables =
        checkTables([db](std::string_view table) -> Result<std::vector<std::string>> {
            Statement info(db, "SELECT name FROM pragma_table_info(?1)");
            if (!info) return fail(sqlite3_errmsg(db));
            info.bind(1, std::string(table));
            std::vector<std::string> names;
            int step = 0;
            while ((step = sqlite3_step(info.get())) == SQLITE_ROW) names.push_back(info.text(0));
            if (step != SQLITE_DONE) return fail(sqlite3_errmsg(db));
            return names;
        });
    if (!tables) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return fail(path + ": " + tables.error());
    }
    // Runs at every open, on new and existing files alike. AUTOINCREMENT keeps the id of a deleted
    // record from being given again.
    if (sqlite3_exec(db, createSql("id INTEGER PRIMARY KEY AUTOINCREMENT").c_str(), nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
        // The message before the rollback, which would replace it with "not an error".
        std::string message = path + ": " + sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return fail(message);
    }
    // A record made before a column was kept gets it.
    for (const std::string_view name : schema::kAddedColumns) {
        Statement column(db, "SELECT 1 FROM pragma_table_info('vextan_records') WHERE name = ?");
        if (!column) return failWith();
        column.bind(1, std::string(name));
        const int step = sqlite3_step(column.get());
        // No row means the column is missing. Its name is joined into the text because SQL cannot
        // bind an identifier; it comes from the schema's constants. The default gives existing
        // records an empty text, which NOT NULL requires.
        if (step == SQLITE_DONE && sqlite3_exec(db,
                                                ("ALTER TABLE vextan_records ADD COLUMN " +
                                                 std::string(name) + " TEXT NOT NULL DEFAULT ''")
                                                    .c_str(),
                                                nullptr, nullptr, nullptr) != SQLITE_OK) {
            return failWith();
        }
        if (step != SQLITE_DONE && step != SQLITE_ROW) return failWith();
    }
    std::string secret;
    {
        // A new secret is drawn at every open but stored only if there is none; the one read back
        // counts. If the first open stores A, a later one draws B, inserts nothing and reads A, so
        // fingerprints stay comparable.
        const Result<std::string> fresh = randomHex(32);
        if (!fresh) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            return fail(fresh.error());
        }
        Statement insert(db,
                         "INSERT INTO vextan_store (name, value) VALUES ('secret', ?) "
                         "ON CONFLICT (name) DO NOTHING");
        if (!insert) return failWith();
        insert.bind(1, *fresh);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) return failWith();
        Statement query(db, "SELECT value FROM vextan_store WHERE name = 'secret'");
        if (!query || sqlite3_step(query.get()) != SQLITE_ROW) return failWith();
        secret = query.text(0);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return failWith();
    // Drawn for each open, so two stores in one process have different holder names and cannot
    // release each other's claims.
    const Result<std::string> token = randomHex(8);
    if (!token) {
        sqlite3_close(db);
        return fail(token.error());
    }
    return std::unique_ptr<RecordStore>(
        std::make_unique<SqliteStore>(db, path, std::move(secret), holderName(*token)));
}

}  // namespace vextan::station
