#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/result.h"
#include "station/provision_plan.h"
#include "station/provisioning.h"
#include "station/record.h"
#include "station/units_file.h"

// vextan-cli's station commands: `provision` (many ports at once, one unit after
// another, each written, verified and recorded) and `records` (the record printed).

namespace vextan::cli {

/// "provision" or "records" when the arguments name one of them as their command.
std::optional<std::string> stationCommand(const std::vector<std::string>& args);

/// The command line of `provision`.
struct ProvisionOptions {
    std::string templatePath;
    std::string unitsPath;  ///< empty: every modem gets the template alone
    std::vector<std::string> ports;
    PcLine line;         ///< the PC line settings, the port aside
    std::string record;  ///< empty: the default SQLite file
    bool again = false;
    bool loop = false;
    bool json = false;
    bool verbose = false;
};

/// The command line of `records`.
struct RecordsOptions {
    std::string record;
    std::optional<std::string> serial;
    std::optional<std::string> since;
    std::string format = "csv";
};

/// Parses `provision`'s arguments (the command word among them); a message on bad
/// usage. `help` is set for --help.
Result<ProvisionOptions> parseProvision(const std::vector<std::string>& args, bool& help);
Result<RecordsOptions> parseRecords(const std::vector<std::string>& args, bool& help);

/// `records --since`'s value as the UTC text the record's start times compare with:
/// an ISO 8601 date ("2026-12-16") as it is, a date and time ("2026-12-16T11:20",
/// seconds, a "Z" or a "+01:00" zone optional, a blank for the "T" allowed) as
/// "2026-12-16T10:20:00Z". Nothing for any other text or a day or time that does
/// not exist.
std::optional<std::string> sinceTime(const std::string& text);

/// The usage texts of the two commands, ending in a newline.
std::string provisionUsage();
std::string recordsUsage();

/// Everything `provision` checks before any port opens: the template and the units
/// file whole, and the record (created when missing); see station::planProvision.
using station::ProvisionPlan;
Result<ProvisionPlan> planProvision(const ProvisionOptions& options);

/// One result line for standard output: tab-separated port, serial number, unit,
/// outcome and, for a failure, "<step>: <message>"; with `json` one JSON object.
std::string resultLine(const std::string& port, const station::UnitOutcome& outcome, bool json);

/// The exit code of a run from its units' outcomes and the ports that could not be
/// opened: 0 when every unit tried was provisioned, 3 when a port could not be
/// opened, 1 otherwise.
int provisionExitCode(const std::vector<station::UnitOutcome>& outcomes);

/// `records`: prints the record; returns the exit code.
int runRecords(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The records as CSV (header row, RFC 4180 quoting), as one JSON array ("json") or
/// as JSON lines, one object a line ("jsonl"). In JSON the family is its code, a
/// number (null when unknown), as in a settings file.
std::string formatRecords(const std::vector<station::Record>& records, const std::string& format);

}  // namespace vextan::cli
