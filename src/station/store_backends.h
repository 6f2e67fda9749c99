#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "station/record.h"

// The two stores behind openStore(), and what they share.

namespace vextan::station {

Result<std::unique_ptr<RecordStore>> openSqliteStore(const std::string& path);
Result<std::unique_ptr<RecordStore>> openPostgresStore(const std::string& url);

/// The text columns of a record, in the order of schema::kColumns.
std::vector<std::string> recordTexts(const Record& record);
/// A record from its text columns and id.
Record recordOf(const std::vector<std::string>& texts, std::int64_t id);

}  // namespace vextan::station
