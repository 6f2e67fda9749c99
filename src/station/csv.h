#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"

// Comma-separated values as RFC 4180 lays them out: records end in CRLF (a lone LF is
// read too), a field in double quotes may hold commas, line breaks and doubled
// quotes. A byte-order mark at the start is skipped. The station's CSV texts are
// UTF-8.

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

/// The offset of the first byte of `text` that is not part of valid UTF-8 (a stray
/// continuation byte, a sequence cut short, an overlong form, a surrogate or a code
/// point beyond U+10FFFF); none when the whole text is valid.
std::optional<std::size_t> invalidUtf8At(std::string_view text);

/// `text` as one field of a written CSV record: in double quotes when it holds a
/// comma, a quote or a line break. A text that a spreadsheet would take as a formula
/// (it begins with '=', '+', '-', '@', a tab or a carriage return) gets a "'" before
/// it, so that it shows as the text it is; a plain decimal number ("-12", "+3.5")
/// stays a number.
std::string csvField(std::string_view text);

}  // namespace vextan::station
