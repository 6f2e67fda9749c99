/*
 * Compares the columns a store reports with those the program expects, one table at a time, and
 * stops at the first table that lacks some. The check itself changes nothing in the store; it
 * learns the columns only through the callback.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "station/store_backends.h"
#include "station/store_schema.h"

namespace vextan::station {

namespace {

struct Table {
    // Views of string literals, which live as long as the program, so the table list can be kept
    // in a static.
    std::string_view name;
    std::vector<std::string_view> columns;
};

const std::array<Table, 2>& tables() {
    static const std::array<Table, 2> kTables{
        Table{"vextan_records", {schema::kColumns.begin(), schema::kColumns.end()}},
        Table{"vextan_store", {"name", "value"}}};
    return kTables;
}

}  // namespace

Result<void> checkTables(const ColumnsOf& columnsOf) {
    for (const Table& table : tables()) {
        const Result<std::vector<std::string>> present = columnsOf(table.name);
        if (!present) return fail(present.error());
        // A table that is not there yet is made on first use.
        if (present->empty()) continue;
        std::string missing;
        for (const std::string_view column : table.columns) {
            // A record made before this column was kept gets it when it opens.
            if (std::find(schema::kAddedColumns.begin(), schema::kAddedColumns.end(), column) !=
                schema::kAddedColumns.end())
                continue;
            // Extra columns in the store are ignored, as only the expected ones are looked up.
            if (std::find(present->begin(), present->end(), column) != present->end()) continue;
            missing += (missing.empty() ? "" : ", ") + std::string(column);
        }
        // The whole column list is gone through first, so one message names all the missing
        // columns of this table.
        if (missing.empty()) continue;
        return fail("the table " + std::string(table.name) +
                    " is not this program's record: it has no column " + missing +
                    "; choose another record file or database, or rename that table");
    }
    return {};
}

}  // namespace vextan::station
