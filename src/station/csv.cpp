/*
 * Checks text for valid UTF-8, writes single CSV fields and reads whole CSV texts. parseCsv walks
 * the text once, gathering characters into a field, fields into a record and records into the
 * result, and stops with a line number at the first misplaced or unclosed quote. It neither checks
 * the encoding nor removes the apostrophe that csvField may have put in front.
 */
#include "station/csv.h"

#include <algorithm>

namespace vextan::station {

namespace {

/// A decimal number with an optional sign and fraction, which no spreadsheet reads
/// as a formula.
bool plainNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Digits are needed on both sides of a point: "-5" and "+1.25" pass, while "-", ".5" and "5."
    // do not.
    return !whole.empty() && digits(whole) && digits(fraction) &&
           (point == std::string_view::npos || !fraction.empty());
}

// A leading sign alone does not decide: "-5" stays a number, but "-5+A1" counts as a formula.
bool startsAFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=':
        case '@':
        case '\t':
        case '\r':
            return true;
        case '+':
        case '-':
            return !plainNumber(text);
        default:
            return false;
    }
}

}  // namespace

// Returns the offset of the first bad sequence's lead byte, not of the byte that breaks it: "a"
// followed by 0xC3 and "(" gives 1.
std::optional<std::size_t> invalidUtf8At(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        // The range the second byte must lie in: it rules out overlong forms,
        // surrogates and code points beyond U+10FFFF (RFC 3629).
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // 0xC0 and 0xC1 could start only overlong forms, so they end in the last branch, like a
        // stray continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0) low = 0xA0;
            // 0xED 0xA0 0x80 would be the surrogate U+D800, hence the lower limit after 0xED.
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size()) return i;
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return i;
        }
        i += extra + 1;
    }
    return std::nullopt;
}

std::string csvField(std::string_view text) {
    // The apostrophe makes a spreadsheet take the field as text. It goes in before the quoting, so
    // it lands inside the quotes: =A1,B1 becomes "'=A1,B1".
    std::string field = startsAFormula(text) ? "'" : "";
    field += text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

Result<std::vector<CsvRecord>> parseCsv(std::string_view text) {
    // Left in place, the byte order mark would join the first field and turn its opening quote
    // into an error.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<CsvRecord> records;
    CsvRecord record{1, {}};
    std::string field;
    std::size_t line = 1;
    std::size_t i = 0;
    bool fieldStarted = false;
    const auto endRecord = [&] {
        record.fields.push_back(std::move(field));
        // A moved-from string has no specified content, so it is cleared before the next field
        // uses it.
        field.clear();
        records.push_back(std::move(record));
        record = CsvRecord{line, {}};
        fieldStarted = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' && !fieldStarted && field.empty()) {
            // Kept for the error below: when the closing quote is missing, line has already moved
            // on with the search.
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
            // Only a separator, a line break or the end may follow; the field itself is stored by
            // the branch that handles those.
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
            // Counted before endRecord, which stamps the next record with the line it starts on.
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
    // Stores a last record that has no line break: "a," gives the fields "a" and "". After a final
    // line break nothing is pending, and no record is added.
    if (fieldStarted || !field.empty() || !record.fields.empty()) endRecord();
    // A blank line holds no record: a lone empty field on a line of its own.
    std::erase_if(records, [](const CsvRecord& r) {
        // A line holding just a pair of quotes looks the same here and is dropped too; the other
        // records keep their line numbers.
        return r.fields.size() == 1 && r.fields.front().empty();
    });
    return records;
}

}  // namespace vextan::station
