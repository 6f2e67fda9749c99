#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"

// The record of a provisioning station: one row per unit tried, kept in a store that
// many ports and processes write at once. A unit's AES key appears in it only as a
// keyed fingerprint, never in the clear.

namespace vextan::station {

/// One unit tried. Texts are UTF-8.
struct Record {
    std::int64_t id = 0;  ///< given by the store
    std::string serial;   ///< as `vextan-cli read` prints it; empty when none was read
    std::string family;   ///< "24", "868" or "920"; empty when unknown
    std::string hardware;
    std::string firmware;
    std::string unit;  ///< the operator's name for the unit
    std::string templateName;
    std::string templateSha256;
    /// The fields written: each one sent and answered OK, as a JSON object of the
    /// settings file's keys; the AES key as its fingerprint ("hmac-sha256:<hex>").
    std::string fields;
    /// The fields the template and the unit's row asked for, in the same form: what
    /// `fields` holds once every one of them was written.
    std::string planned;
    /// "equal", "differs" or "not run".
    std::string verify;
    /// The differences found, as a JSON array of "<caption>: panel ..., modem ..." lines.
    std::string differences;
    /// "provisioned", "failed" or "interrupted".
    std::string outcome;
    /// The step it ended at: "identify", "unit", "write", "verify", "record"; "done".
    std::string step;
    std::string message;
    /// The port as the device it was (/dev/ttyUSB0), or as the operator named it
    /// (COM3) when that was no slot.
    std::string port;
    /// The USB socket of the port: its /dev/serial/by-path link; empty when it has
    /// none (an on-board port, or a record made before slots were kept).
    std::string slot;
    std::string station;  ///< the host name
    std::string version;  ///< the program's version
    std::string started;  ///< UTC, "2026-12-16T11:20:40Z"
    std::string ended;

    friend bool operator==(const Record&, const Record&) = default;
};

/// Which records a listing shows.
struct RecordFilter {
    std::optional<std::string> serial;
    /// Records started at or after this UTC time text ("2026-12-16" or a full time).
    std::optional<std::string> since;
    /// Only the last `limit` records (0: all).
    std::size_t limit = 0;
};

/// Where records are kept. One object is used by one thread; several objects, in one
/// or several processes, may write the same store at once and nothing is lost.
/// The text columns of a record (every column but the id) in the store's order:
/// serial, family, hardware, firmware, unit, template name, template SHA-256, fields,
/// planned, verify, differences, outcome, step, message, port, slot, station, version, started,
/// ended.
std::vector<std::string> recordTexts(const Record& record);

/// How a claim on a row of a units file went (RecordStore::claim).
enum class Claim {
    Taken,       ///< the row was free: it is this store's now
    TakenAgain,  ///< the row was on record as provisioned, and is given once more
    Held,        ///< provisioned, or held by a unit under way (here or elsewhere)
};

class RecordStore {
public:
    virtual ~RecordStore() = default;
    /// Adds a record whole (one transaction); returns its id.
    virtual Result<std::int64_t> add(const Record& record) = 0;
    /// Whether a record says the serial number was provisioned.
    virtual Result<bool> provisioned(std::string_view serial) = 0;
    /// Takes row `row` of the units file named `units` for the unit with `serial`, under
    /// the store's own lock, so that of several stations (threads or processes) that
    /// ask for one row only one gets it. A row on record as provisioned is Held, or
    /// TakenAgain with `again`; so is one that a unit under way holds, unless its
    /// holder is gone (its process ended, or its connection to the server did)
    /// without releasing it.
    virtual Result<Claim> claim(const std::string& units, std::size_t row,
                                const std::string& serial, bool again) = 0;
    /// Ends this store's claim on a row: `provisioned` keeps the row as provisioned;
    /// otherwise it is free again, or provisioned as before when it was TakenAgain.
    virtual Result<void> release(const std::string& units, std::size_t row, bool provisioned) = 0;
    /// The records the filter selects, oldest first.
    virtual Result<std::vector<Record>> list(const RecordFilter& filter) = 0;
    /// The keyed fingerprint of an AES key: HMAC-SHA-256 with the store's own random
    /// secret, as "hmac-sha256:<64 hex digits>". The same key gives the same
    /// fingerprint within one store and an unrelated one in another.
    [[nodiscard]] virtual std::string fingerprint(std::string_view key) const = 0;
    /// Where the store is, for messages (a path or a URL without its password).
    [[nodiscard]] virtual std::string where() const = 0;
};

/// Opens (and creates when missing, with its tables and secret) the store at
/// `location`: a PostgreSQL connection URL ("postgresql://..." or "postgres://...")
/// or the path of an SQLite file.
Result<std::unique_ptr<RecordStore>> openStore(const std::string& location);

/// The default SQLite file: $XDG_DATA_HOME/vextan/records.sqlite, else
/// ~/.local/share/vextan/records.sqlite.
std::string defaultStoreLocation();

}  // namespace vextan::station
