#include "station/csv.h"

namespace vextan::station {

Result<std::vector<CsvRecord>> parseCsv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<CsvRecord> records;
    CsvRecord record{1, {}};
    std::string field;
    std::size_t line = 1;
    std::size_t i = 0;
    bool fieldStarted = false;
    const auto endRecord = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
        records.push_back(std::move(record));
        record = CsvRecord{line, {}};
        fieldStarted = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' && !fieldStarted && field.empty()) {
            const std::size_t startLine = line;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (text[i] == '\n') ++line;
                field.push_back(text[i++]);
            }
            if (!closed) {
                return fail("line " + std::to_string(startLine) +
                            ": a quoted field has no closing quote");
            }
            fieldStarted = true;
            if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                return fail("line " + std::to_string(line) + ": text after a closing quote");
            }
            continue;
        }
        if (c == ',') {
            record.fields.push_back(std::move(field));
            field.clear();
            fieldStarted = false;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2U : 1U;
            ++line;
            endRecord();
            continue;
        }
        if (c == '"') {
            return fail("line " + std::to_string(line) + ": a quote inside an unquoted field");
        }
        if (fieldStarted) {
            return fail("line " + std::to_string(line) + ": text after a closing quote");
        }
        field.push_back(c);
        ++i;
    }
    if (fieldStarted || !field.empty() || !record.fields.empty()) endRecord();
    // A blank line holds no record: a lone empty field on a line of its own.
    std::erase_if(records, [](const CsvRecord& r) {
        return r.fields.size() == 1 && r.fields.front().empty();
    });
    return records;
}

}  // namespace vextan::station
