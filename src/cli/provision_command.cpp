/*
 * Parses the command lines of provision and records, prints provisioning results and runs the
 * records command from arguments to output. Both parsers go through eachOption(), which deals with
 * the command word, --help and empty values, and leave the meaning of each option to a lambda.
 * runRecords() chains parseRecords(), the store and formatRecords(), while provision is offered in
 * pieces: a plan, a line per unit and an exit code. A caller of either parser must look at `help`
 * before using the options, because a help request comes back as a success with options that may
 * be incomplete.
 */
#include "cli/provision_command.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "cli/arguments.h"
#include "cli/help.h"
#include "link/text.h"
#include "registers/settings_file.h"
#include "station/crypto.h"
#include "station/csv.h"
#include "station/store_location.h"

namespace vextan::cli {

namespace {

// One list for both commands and for finding the command word. An option that takes a value must
// be listed even if only one command accepts it; otherwise its value would be read as a word.
constexpr std::array<std::string_view, 11> kValued{"--port",   "--baud",     "--parity", "--flow",
                                                   "--family", "--template", "--units",  "--record",
                                                   "--serial", "--since",    "--format"};

/// Walks the options of the line of `command` (the word itself may stand anywhere
/// once), giving each to `take`; "-v" counts as "--verbose" where `shortVerbose`. A
/// valued option needs a value that is not empty. Ends early on --help.
/// Walks the options of the line of `command` (the word itself may stand anywhere
/// once), giving each to `take`; "-v" counts as "--verbose" where `shortVerbose`. A
/// valued option needs a value that is not empty. Ends early on --help.
template <class Take>
Result<void> eachOption(const std::vector<std::string>& args, std::string_view command,
                        bool shortVerbose, bool& help, Take take) {
    // Reset here, so a caller's old value cannot turn a real failure into a help request.
    help = false;
    bool commandSeen = false;
    // --help ends the walk with a failure of no message, which `help` then overrules.
    const auto word = [&](const std::string& arg) -> Result<void> {
        if (arg == "-h") {
            help = true;
            return fail({});
        }
        // Passed on as the long option, so the caller's lambda has one spelling to handle.
        if (shortVerbose && arg == "-v") return take(Option{"--verbose", std::nullopt});
        // The command word is accepted once. A second one, or another plain word, is an unexpected
        // argument.
        if (commandSeen || arg != command) return fail("unexpected argument: " + arg);
        commandSeen = true;
        return {};
    };
    const auto option = [&](const Option& o) -> Result<void> {
        if (o.name == "--help" && !o.value) {
            help = true;
            return fail({});
        }
        // Catches "--units=" for the callers, which can then read an empty text as an option not
        // given.
        if (o.value && o.value->empty()) return fail(o.name + " needs a value");
        return take(o);
    };
    Result<void> walked = eachArgument(args, kValued, word, option);
    // Must come before the result is returned, as the walk was stopped by a failure that is not an
    // error.
    if (help) return {};
    return walked;
}

/// A family code of the record ("868") as a number; null when unknown.
nlohmann::ordered_json familyNumber(const std::string& text) {
    // Digits only, so a sign or a space gives null. Nine digits are at most 999999999, which fits
    // a 32-bit int, so stoi() cannot throw for range.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9) {
        return nullptr;
    }
    return std::stoi(text);
}

}  // namespace

// Accepts a date, or a date and time with optional seconds and zone, and gives a time back in UTC
// with a final Z: "2026-12-16T12:20:40+01:00" becomes "2026-12-16T11:20:40Z". Anything else,
// including text left over at the end, yields nothing.
std::optional<std::string> sinceTime(const std::string& text) {
    // Digits at fixed places, then a calendar check by a round trip through timegm.
    const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        // Refuses a number that would run past the end, so the callers can ask for fixed places
        // without checking the length first.
        if (at + count > text.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto at = [&](std::size_t i, char c) { return i < text.size() && text[i] == c; };
    const auto year = digits(0, 4);
    const auto month = digits(5, 2);
    const auto day = digits(8, 2);
    if (!year || !month || !day || !at(4, '-') || !at(7, '-')) return std::nullopt;
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0, so 2026-12 is stored as 126 and 11.
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    std::size_t i = 10;
    long offset = 0;
    if (text.size() > i) {
        if (!at(i, 'T') && !at(i, ' ')) return std::nullopt;
        const auto hour = digits(i + 1, 2);
        const auto minute = digits(i + 4, 2);
        if (!hour || !minute || !at(i + 3, ':') || *hour > 23 || *minute > 59) return std::nullopt;
        tm.tm_hour = *hour;
        tm.tm_min = *minute;
        // Steps over "T11:20", six characters, from place 10 to place 16, where seconds, a zone or
        // the end may follow.
        i += 6;
        if (at(i, ':')) {
            const auto second = digits(i + 1, 2);
            if (!second || *second > 59) return std::nullopt;
            tm.tm_sec = *second;
            i += 3;
        }
        if (at(i, 'Z')) {
            ++i;
        } else if (at(i, '+') || at(i, '-')) {
            const auto zoneHour = digits(i + 1, 2);
            const auto zoneMinute = digits(i + 4, 2);
            if (!zoneHour || !zoneMinute || !at(i + 3, ':') || *zoneHour > 14 || *zoneMinute > 59) {
                return std::nullopt;
            }
            // Seconds east of UTC: +01:00 gives 3600 and -05:30 gives -19800. The sign is read at
            // i, so this has to come before i moves on.
            offset = (*zoneHour * 60L + *zoneMinute) * 60L * (text[i] == '-' ? -1 : 1);
            i += 6;
        }
        if (i != text.size()) return std::nullopt;
    }
    // timegm() normalizes the struct it is given, so it gets a copy. February 30 comes back as
    // March 1 or 2, the month no longer matches and the date is refused. The year needs no
    // comparison, since a month outside 1 to 12 already changes tm_mon.
    std::tm check = tm;
    const std::time_t time = ::timegm(&check);
    if (time == static_cast<std::time_t>(-1) || check.tm_mon != tm.tm_mon ||
        check.tm_mday != tm.tm_mday) {
        return std::nullopt;
    }
    // A plain date stays as typed. As text, "2026-12-16" sorts before "2026-12-16T00:00:00Z" and
    // so before each time of that day.
    if (text.size() == 10) return text;
    // Local time minus its distance east of UTC. Without a zone the offset is 0 and the time is
    // taken as UTC.
    const std::time_t utc = time - offset;
    std::tm out{};
    ::gmtime_r(&utc, &out);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &out);
    return std::string(buffer);
}

// Tells whether the line belongs to the provisioning station. The program's main asks this before
// parseArguments(), which knows neither word.
std::optional<std::string> stationCommand(const std::vector<std::string>& args) {
    std::optional<std::string> word = commandWord(args, kValued);
    if (word == "provision" || word == "records") return word;
    return std::nullopt;
}

namespace {

/// The options of provision that take a text, and those that are set by their name.
constexpr std::pair<std::string_view, std::string ProvisionOptions::*> kProvisionTexts[] = {
    {"--template", &ProvisionOptions::templatePath},
    {"--units", &ProvisionOptions::unitsPath},
    {"--record", &ProvisionOptions::record}};
// Pairs a name with the member it sets, so a new flag of provision needs a row here and a line in
// provisionUsage(), but no new branch.
constexpr std::pair<std::string_view, bool ProvisionOptions::*> kProvisionFlags[] = {
    {"--again", &ProvisionOptions::again},
    {"--loop", &ProvisionOptions::loop},
    {"--json", &ProvisionOptions::json},
    {"--verbose", &ProvisionOptions::verbose}};

}  // namespace

// Fills the options in the order given. A repeated text option keeps its last value, while ports
// add up.
Result<ProvisionOptions> parseProvision(const std::vector<std::string>& args, bool& help) {
    ProvisionOptions options;
    const Result<void> parsed =
        eachOption(args, "provision", true, help, [&](const Option& option) -> Result<void> {
            const std::string& name = option.name;
            const std::string value = option.value.value_or("");
            const Result<bool> line = takeLineOption(option, options.line);
            if (!line) return fail(line.error());
            if (*line) return {};
            if (name == "--port") {
                // Each port is to carry one modem of its own, so the same name twice is refused
                // instead of being worked on twice at once.
                if (std::find(options.ports.begin(), options.ports.end(), value) !=
                    options.ports.end()) {
                    return fail("--port " + value + " is given twice");
                }
                options.ports.push_back(value);
                return {};
            }
            for (const auto& [text, member] : kProvisionTexts) {
                if (name == text) {
                    options.*member = value;
                    return {};
                }
            }
            for (const auto& [flag, member] : kProvisionFlags) {
                if (name == flag) {
                    options.*member = true;
                    return {};
                }
            }
            return fail("unknown option for provision: " + name);
        });
    if (!parsed) return fail(parsed.error());
    // Stands before the checks for required options; after them, "provision --help" would complain
    // of a missing template.
    if (help) return options;
    if (options.templatePath.empty()) return fail("provision needs --template FILE");
    if (options.ports.empty()) return fail("provision needs at least one --port");
    return options;
}

// Unlike parseProvision(), takes neither the PC line options nor -v: no modem is involved, and
// --baud 9600 ends as an unknown option.
Result<RecordsOptions> parseRecords(const std::vector<std::string>& args, bool& help) {
    RecordsOptions options;
    const Result<void> parsed =
        eachOption(args, "records", false, help, [&](const Option& option) -> Result<void> {
            const std::string& name = option.name;
            const std::string value = option.value.value_or("");
            if (name == "--record") {
                options.record = value;
            } else if (name == "--serial") {
                options.serial = text::upper(value);
            } else if (name == "--since") {
                // Stored in the form sinceTime() returns, so the filter gets a plain date or a UTC
                // time whatever zone was typed.
                const std::optional<std::string> since = sinceTime(value);
                if (!since) {
                    return fail(
                        "--since must be an ISO 8601 date or time, such as 2026-12-16 or "
                        "2026-12-16T11:20:00Z, not " +
                        value);
                }
                options.since = *since;
            } else if (name == "--format") {
                // Checked here because formatRecords() does not report a format it does not know;
                // it would write CSV.
                if (value != "csv" && value != "json" && value != "jsonl") {
                    return fail("--format must be csv, json or jsonl, not " + value);
                }
                options.format = value;
            } else {
                return fail("unknown option for records: " + name);
            }
            return {};
        });
    if (!parsed) return fail(parsed.error());
    return options;
}

// Also what commandUsage() returns for provision, so the help command and --help show one text. A
// new option has to be added here by hand.
std::string provisionUsage() {
    return "usage: vextan-cli provision --template FILE [--units FILE] --port P [--port P2 ...]\n"
           "                  [--baud N] [--parity none|odd|even] [--flow none|hardware]\n"
           "                  [--record FILE|postgresql://...] [--again] [--loop] [--json]\n"
           "                  [--verbose]\n"
           "\n"
           "Provisions one modem on each port at once: identifies it, writes the template\n"
           "with the unit's row of the units file laid over it, verifies and records it.\n"
           "--loop goes on with the next modem on each port until the units run out or\n"
           "SIGINT/SIGTERM/SIGHUP. A units row goes to one modem only, also across\n"
           "stations sharing the record; --again provisions serial numbers and rows the\n"
           "record has as provisioned.\n"
           "Progress goes to standard error, one result line per unit to standard output.\n";
}

std::string recordsUsage() {
    return "usage: vextan-cli records [--record FILE|postgresql://...] [--serial S]\n"
           "                  [--since DATE|TIME] [--format csv|json|jsonl]\n"
           "\n"
           "Prints the record of the provisioning station, oldest first.\n"
           "--since takes an ISO 8601 date (2026-12-16, a UTC day) or time\n"
           "(2026-12-16T11:20, 2026-12-16T11:20:40Z, 2026-12-16T12:20:40+01:00; UTC when\n"
           "no zone is given).\n"
           "--format csv: a header row, then one row a record (RFC 4180);\n"
           "--format json: one JSON array of records; --format jsonl: one JSON object a line.\n";
}

// Passes on only what decides the plan. Ports, line settings and --loop concern the run itself.
// The four values go in by position, so their order must match the station's struct.
Result<ProvisionPlan> planProvision(const ProvisionOptions& options) {
    return station::planProvision(
        {options.templatePath, options.unitsPath, options.record, options.again});
}

// One line per unit, without a newline at the end: a JSON object, or tab-separated port, serial,
// unit and result.
std::string resultLine(const std::string& port, const station::UnitOutcome& outcome, bool json) {
    const station::Record& r = outcome.record;
    const std::string result(station::outcomeName(outcome));
    if (json) {
        nlohmann::ordered_json line;
        line["port"] = port;
        line["serial"] = r.serial;
        line["unit"] = r.unit;
        if (outcome.row)
            line["row"] = *outcome.row;
        else
            line["row"] = nullptr;
        line["outcome"] = result;
        line["step"] = std::string(station::stepName(outcome.step));
        line["message"] = outcome.message;
        // An empty text stands for no differences and becomes an empty array. Any other text must
        // be valid JSON, as this form of parse() throws when it is not.
        line["differences"] = nlohmann::json::parse(r.differences.empty() ? "[]" : r.differences);
        if (r.id > 0)
            line["record"] = r.id;
        else
            line["record"] = nullptr;
        // Indent -1 keeps the object on one line. The replace handler puts a replacement character
        // where a text is not valid UTF-8; the default handler would throw.
        return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::string line = port + "\t" + r.serial + "\t" + r.unit + "\t" + result;
    // The fifth column appears when the unit failed or there is something to say, so a unit
    // provisioned without a message has four columns.
    if (!outcome.provisioned || !outcome.message.empty()) {
        line += "\t" + std::string(station::stepName(outcome.step)) + ": " + outcome.message;
    }
    return line;
}

int provisionExitCode(const std::vector<station::UnitOutcome>& outcomes) {
    bool portFailed = false;
    bool unitFailed = false;
    for (const station::UnitOutcome& outcome : outcomes) {
        if (outcome.step == station::Step::Open) portFailed = true;
        // A unit saved but not verified is no success of the run.
        if (!outcome.provisioned || outcome.record.verify != "equal") unitFailed = true;
    }
    // A port that could not be opened outranks a failed unit: with one unit at step Open and
    // another that failed later the code is 3, not 1. With no outcomes at all it is 0.
    if (portFailed) return 3;
    return unitFailed ? 1 : 0;
}

// Without records, json gives an empty array, jsonl gives no text and CSV gives the header row
// alone.
std::string formatRecords(const std::vector<station::Record>& records, const std::string& format) {
    // The names a record's texts are exported under, in the order of recordTexts.
    static constexpr std::array<std::string_view, 20> kNames{
        "serial", "family",  "hardware", "firmware",    "unit",    "template", "template_sha256",
        "fields", "planned", "verify",   "differences", "outcome", "step",     "message",
        "port",   "slot",    "station",  "version",     "started", "ended"};
    // Two texts are JSON of their own, and a JSON line carries them as such.
    const auto isJson = [](std::string_view name) {
        return name == "fields" || name == "planned" || name == "differences";
    };
    std::string out;
    if (format == "json" || format == "jsonl") {
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (const station::Record& r : records) {
            const std::vector<std::string> texts = station::recordTexts(r);
            nlohmann::ordered_json line;
            line["id"] = r.id;
            // Name and text are matched by index, so recordTexts() must give at least as many
            // texts as there are names, in the same order. A field added there needs its name
            // here.
            for (std::size_t i = 0; i < kNames.size(); ++i) {
                const std::string key(kNames[i]);
                if (isJson(kNames[i])) {
                    // A text that is no JSON (none was recorded) is null, never a
                    // value that would not print as JSON.
                    nlohmann::ordered_json value =
                        nlohmann::ordered_json::parse(texts[i], nullptr, false);
                    // The parse above is told not to throw and marks a bad text as discarded
                    // instead.
                    if (value.is_discarded()) value = nullptr;
                    line[key] = std::move(value);
                } else if (kNames[i] == "family") {
                    // A family is its code, a number, as in a settings file.
                    line[key] = familyNumber(texts[i]);
                } else {
                    line[key] = texts[i];
                }
            }
            // A jsonl line is finished at once, while a json record joins the array, which is
            // printed as a whole after the loop.
            if (format == "jsonl") {
                out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
            } else {
                all.push_back(std::move(line));
            }
        }
        if (format == "json") {
            out = all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        }
        return out;
    }
    // Reached for any format other than the JSON ones. The id is no part of recordTexts(), so it
    // is written first, in the header and in the rows. Rows end in CR LF, as RFC 4180 has it.
    out += "id";
    for (const std::string_view name : kNames) out += "," + std::string(name);
    out += "\r\n";
    for (const station::Record& r : records) {
        out += std::to_string(r.id);
        for (const std::string& text : station::recordTexts(r))
            out += "," + station::csvField(text);
        out += "\r\n";
    }
    return out;
}

// Returns 0 for output or help, 2 when the arguments or the location of the record are unusable,
// and 1 when an opened record cannot be read.
int runRecords(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool help = false;
    const Result<RecordsOptions> options = parseRecords(args, help);
    // Asked first, because a help request also arrives as a successful parse and would otherwise
    // print the record.
    if (help) {
        out << recordsUsage();
        return 0;
    }
    if (!options) {
        err << usageError(options.error(), "records");
        return 2;
    }
    const std::string location =
        options->record.empty() ? station::defaultStoreLocation() : options->record;
    // A database location cannot be looked up in the file system, so only a file is checked. A
    // missing file is reported here, before openStore() is called with it.
    if (!location.starts_with("postgres") && !std::filesystem::exists(location)) {
        err << "vextan-cli: no record at " << station::shownLocation(location) << std::endl;
        return 2;
    }
    const auto store = station::openStore(location);
    if (!store) {
        err << "vextan-cli: the record cannot be opened: " << store.error() << std::endl;
        return 2;
    }
    station::RecordFilter filter;
    filter.serial = options->serial;
    filter.since = options->since;
    // The list is fetched in full before anything is printed, so a failed read leaves standard
    // output empty.
    const auto records = (*store)->list(filter);
    if (!records) {
        err << "vextan-cli: the record cannot be read: " << records.error() << std::endl;
        return 1;
    }
    out << formatRecords(*records, options->format);
    return 0;
}

}  // namespace vextan::cli
