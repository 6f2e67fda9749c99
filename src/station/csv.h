#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"

// A reader of comma-separated values as RFC 4180 lays them out: records end in CRLF
// (a lone LF is taken too), a field in double quotes may hold commas, line breaks and
// doubled quotes. A byte-order mark at the start is skipped.

namespace vextan::station {

/// One record of a CSV text: its fields and the line on which it starts (from 1).
struct CsvRecord {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

/// Every record of `text`; a last line break and a blank last line add no record.
/// Refused, naming the line, for a quote inside an unquoted field, text after a
/// closing quote, or a quoted field that never ends.
Result<std::vector<CsvRecord>> parseCsv(std::string_view text);

}  // namespace vextan::station
