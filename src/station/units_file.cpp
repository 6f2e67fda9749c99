/*
 * Turns the CSV text of a units file into one settings set per unit, each a copy of the template
 * with the row's cells laid over it. Checks run from the whole file inwards: encoding, then the
 * header, then each row and its cells. Later steps rely on earlier ones, since the header check is
 * what lets the row loop look up fields without testing for null. The first failure ends the parse
 * with a message that says where it stands, and no partial result is returned.
 */
#include "station/units_file.h"

#include <algorithm>
#include <set>

#include "link/numbers.h"
#include "link/text.h"
#include "registers/tables.h"
#include "station/csv.h"

namespace vextan::station {

namespace {

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass as below 0x20; the cast prevents that.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

/// The kind of a field of any family's panel, or none for a key no panel has.
std::optional<ValueKind> anyFamilyKind(std::string_view key) {
    // Looks beyond the template's family, so that the header check can tell a field of another
    // family from a name that no family knows.
    for (const Family& family : families()) {
        if (const FieldRow* row = findRow(family.code, key); row != nullptr) return row->reg->kind;
    }
    return std::nullopt;
}

Failure at(std::size_t row, std::string_view column, const std::string& message) {
    return fail("row " + std::to_string(row) + ", column " + quotedValue(column) + ": " + message);
}

/// Why a cell is not UTF-8, or none when it is: the byte and where it stands.
std::optional<std::string> notUtf8(std::string_view cell) {
    const std::optional<std::size_t> bad = invalidUtf8At(cell);
    if (!bad) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(cell[*bad]);
    // The two hex digits are the high and low half of the byte, so 0xE9 prints as E9. The position
    // is counted from 1.
    return std::string("not valid UTF-8 (byte 0x") + kHex[byte >> 4] + kHex[byte & 0xF] +
           " at position " + std::to_string(*bad + 1) + "); save the units file as UTF-8";
}

}  // namespace

Result<UnitsFile> parseUnitsFile(std::string_view text, const SettingsFile& templ) {
    const Result<std::vector<CsvRecord>> parsed = parseCsv(text);
    if (!parsed) return fail(parsed.error());
    const std::vector<CsvRecord>& records = *parsed;
    if (records.empty()) return fail("the units file has no header row");

    // Every cell is UTF-8 before any is looked at: a name or value in another encoding
    // would reach the record as bytes no reader can take.
    const std::vector<std::string>& header = records.front().fields;
    // Starts at 0 to take in the header row as well.
    for (std::size_t r = 0; r < records.size(); ++r) {
        const std::vector<std::string>& cells = records[r].fields;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::optional<std::string> why = notUtf8(cells[c]);
            if (!why) continue;
            // A column is named only if the header has that cell and the name is itself valid
            // UTF-8. Otherwise its number is given: a bad byte in the third header cell reads "row
            // 1, column 3". A row may still be longer than the header here, as field counts are
            // compared later.
            const bool named = c < header.size() && !invalidUtf8At(header[c]);
            return fail("row " + std::to_string(r + 1) + ", column " +
                        (named ? quotedValue(header[c]) : std::to_string(c + 1)) + ": " + *why);
        }
    }
    std::set<std::string> seen;
    for (const std::string& column : header) {
        const auto columnError = [&column](const std::string& message) {
            return fail("row 1, column " + quotedValue(column) + ": " + message);
        };
        if (!seen.insert(column).second) return columnError("the column appears twice");
        if (column == "serial" || column == "unit") continue;
        const std::optional<ValueKind> kind = anyFamilyKind(column);
        if (!kind) return columnError("unknown column: neither serial, unit nor a settings field");
        // Tested before the template's family, so these kinds get this message whichever family
        // they belong to.
        if (*kind == ValueKind::Label || *kind == ValueKind::Fixed) {
            return columnError("identity and status are never written");
        }
        const FieldRow* row = findRow(templ.family, column);
        // A field with an empty `control` is turned away just like one the family does not have.
        if (row == nullptr || row->control.empty()) {
            return columnError(column + " is no field of the " + familyName(templ.family) +
                               " family of the template");
        }
    }

    UnitsFile units;
    std::set<std::string> serials;
    std::set<std::string> names;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        // The header is row 1, so the first unit is row 2.
        const std::size_t rowNumber = r + 1;
        // Must come before the cell loop, which indexes the record's fields by header position.
        if (record.fields.size() != header.size()) {
            return fail("row " + std::to_string(rowNumber) + " (line " +
                        std::to_string(record.line) + "): " + std::to_string(record.fields.size()) +
                        " fields, but the header has " + std::to_string(header.size()));
        }
        UnitRow unit;
        unit.row = rowNumber;
        // Starts from the full template, so a column absent from the file keeps the template's
        // value.
        unit.settings = templ;
        for (std::size_t c = 0; c < header.size(); ++c) {
            const std::string& column = header[c];
            const std::string& value = record.fields[c];
            if (column == "serial") {
                // An empty serial is accepted and leaves the unit without one; otherwise 1 to 16
                // hex digits are needed.
                const bool hex = value.empty() || numbers::allDigits(value, numbers::Base::Hex);
                if (!hex || value.size() > 16) {
                    return at(rowNumber, column,
                              "a serial number is hex digits as read prints it, not " +
                                  quotedValue(value));
                }
                // Put in upper case before the duplicate check, so "00ab" and "00AB" count as the
                // same serial. Empty serials are not entered in the set and may repeat.
                unit.serial = text::upper(value);
                if (!unit.serial.empty() && !serials.insert(unit.serial).second) {
                    return at(rowNumber, column, "serial number " + unit.serial + " appears twice");
                }
                continue;
            }
            if (column == "unit") {
                if (hasControl(value)) {
                    return at(rowNumber, column,
                              "the unit holds a control character: " + quotedValue(value));
                }
                unit.unit = value;
                // Unit names are compared exactly, so two that differ only in case are both
                // accepted. Empty names may repeat.
                if (!value.empty() && !names.insert(value).second) {
                    return at(rowNumber, column, "unit " + quotedValue(value) + " appears twice");
                }
                continue;
            }
            // An empty cell keeps the template's value.
            if (value.empty()) continue;
            // Not null here: the header check refused every column for which this same lookup
            // finds nothing.
            const FieldRow* row = findRow(templ.family, column);
            if (row->reg->kind == ValueKind::ListIndex ||
                row->reg->kind == ValueKind::RegisterPair) {
                // An item number as a number; anything else stays text, for the
                // settings file's check to name.
                const auto number = value.size() <= 9
                                        ? numbers::parse(value, numbers::Base::Decimal)
                                        : std::nullopt;
                // The limit of nine characters keeps the number at 999999999 or less, which fits a
                // 32-bit int, so the cast loses nothing. A longer value such as "3000000000" stays
                // text.
                if (number)
                    unit.settings.json[column] = static_cast<int>(*number);
                else
                    unit.settings.json[column] = value;
            } else {
                unit.settings.json[column] = value;
            }
            // Checked cell by cell as the value is stored, so the message can name the row and
            // column.
            if (const Result<void> checked =
                    checkFileField(templ, column, unit.settings.json[column]);
                !checked) {
                // The key's value is never repeated by the check itself.
                return at(rowNumber, column, checked.error());
            }
        }
        units.rows.push_back(std::move(unit));
    }
    // Reached when the file has a header and no rows below it.
    if (units.rows.empty()) return fail("the units file holds no unit");
    return units;
}

// Gives a run without a units file the same shape as one with it: a single row with the template's
// settings, its other members left at their defaults.
UnitsFile templateOnly(const SettingsFile& templ) {
    UnitsFile units;
    UnitRow row;
    row.settings = templ;
    units.rows.push_back(std::move(row));
    return units;
}

}  // namespace vextan::station
