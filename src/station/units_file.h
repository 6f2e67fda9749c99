#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"
#include "registers/settings_file.h"

// The units file of a provisioning run: a CSV file with a header row and one row per
// unit. A `serial` column ties a row to one modem, a `unit` column names the unit, and
// every other column is a field of the settings file whose value overrides the
// template's for that unit.

namespace vextan::station {

/// One unit of the file.
struct UnitRow {
    /// The row's number in the file, the header being row 1.
    std::size_t row = 0;
    /// The serial number the row is tied to, in upper case; empty when the file has
    /// no serial column (or the cell is empty): the row is then taken in turn.
    std::string serial;
    /// The operator's name for the unit; may be empty.
    std::string unit;
    /// The settings file of the unit: the template with the row's values laid over it.
    SettingsFile settings;
};

/// The units file, checked whole.
struct UnitsFile {
    std::vector<UnitRow> rows;
};

/// Reads the units file's text against the template: every row's values laid over
/// the template must pass the settings file's checks. Refused whole, naming the row
/// and the column, for a cell that is not valid UTF-8, an unknown column, a field the
/// template's family does not have, a value the checks refuse, a duplicate serial or
/// a duplicate unit.
Result<UnitsFile> parseUnitsFile(std::string_view text, const SettingsFile& templ);

/// The template alone as a file of one unit without serial or name, for a run that
/// has no units file.
UnitsFile templateOnly(const SettingsFile& templ);

}  // namespace vextan::station
