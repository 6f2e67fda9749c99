/*
 * Calls the argument parsers, the result formatters and the planning step of the two station
 * commands directly, with no modem and no serial port behind them. A parser hands back either
 * options or one error text, so its cases are tables that set an argument list beside the exact
 * value or message expected. The formatting cases fill a station::UnitOutcome or station::Record
 * by hand and leave the other fields at their defaults, which shows how empty values are printed.
 * Cases that end in a refusal go through runRecords with string streams, where exit code and
 * printed text can be checked together, or through planProvision, which returns its error.
 */
#include "cli/provision_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "temp_file.h"

// The command lines of provision and records, their result lines and exit codes,
// and the record as records prints it.

namespace vextan::cli {
namespace {

// The search has to know which options take a value. In "--port provision records" the word
// provision is the value of --port, so the command is records. Another command in front ends the
// search: "write provision" is no station command.
TEST(StationCommand, IsFoundAfterTheOptionsAndTheirValues) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"provision", "--port", "COM1"}, "provision"},
        {{"--port", "provision", "records"}, "records"},
        {{"--record=x.sqlite", "records"}, "records"},
        {{"-v", "--template", "t.json", "provision"}, "provision"},
        {{"read"}, ""},
        {{"--port", "COM1", "write", "provision"}, ""},
        {{}, ""},
    };
    for (const auto& [args, expected] : cases) {
        // An absent result becomes "", which is how the last three rows say that no station
        // command was found.
        EXPECT_EQ(stationCommand(args).value_or(""), expected) << args.size();
    }
}

// Both spellings of a value are mixed here, "--units=u.csv" in one argument and "--template
// t.json" in two. Repeating --port adds to a list that keeps the order of the command line.
TEST(ProvisionOptions, TakeSeveralPortsAndTheStationsOptions) {
    bool help = false;
    const auto parsed =
        parseProvision({"provision", "--template", "t.json", "--units=u.csv", "--port", "/dev/a",
                        "--port", "COM3", "--loop", "--again", "--json", "--parity", "even",
                        "--record", "postgresql:///v", "--baud", "19200"},
                       help);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_FALSE(help);
    EXPECT_EQ(parsed->templatePath, "t.json");
    EXPECT_EQ(parsed->unitsPath, "u.csv");
    EXPECT_EQ(parsed->ports, (std::vector<std::string>{"/dev/a", "COM3"}));
    EXPECT_TRUE(parsed->loop);
    EXPECT_TRUE(parsed->again);
    EXPECT_TRUE(parsed->json);
    // Parity is typed in lower case and stored in upper case, while the baud rate stays the text
    // that was typed.
    EXPECT_EQ(parsed->line.parity, "EVEN");
    EXPECT_EQ(parsed->line.baud, "19200");
    EXPECT_EQ(parsed->record, "postgresql:///v");
}

// The texts are compared whole, so a changed word in a message fails here. The "--loop=yes" row
// has neither template nor port and still gets the message about --loop: a malformed option is
// reported ahead of a missing one. An empty value, as in "--template=", counts as no value.
TEST(ProvisionOptions, RefuseBadUsageWithAMessage) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"provision", "--port", "a"}, "provision needs --template FILE"},
        {{"provision", "--template", "t.json"}, "provision needs at least one --port"},
        {{"provision", "--template", "t", "--port", "a", "--port", "a"}, "--port a is given twice"},
        {{"provision", "--template", "t", "--port", "a", "--verify"},
         "unknown option for provision: --verify"},
        {{"provision", "--template"}, "--template needs a value"},
        {{"provision", "--template=", "--port", "a"}, "--template needs a value"},
        {{"provision", "--loop=yes"}, "--loop takes no value"},
        {{"provision", "--template", "t", "--port", "a", "extra"}, "unexpected argument: extra"},
        {{"provision", "--template", "t", "--port", "a", "--parity", "mark"},
         "--parity must be none, odd or even, not mark"},
    };
    for (const auto& [args, error] : cases) {
        bool help = false;
        EXPECT_EQ(parseProvision(args, help).error(), error);
    }
    // The parse result is dropped on purpose. The arguments lack a template and a port, and the
    // help flag has to be set all the same.
    bool help = false;
    (void)parseProvision({"provision", "--help"}, help);
    EXPECT_TRUE(help);
}

// The serial number is folded to upper case, 13a2 to 13A2, while the date and the format come back
// as typed.
TEST(RecordsOptions, TakeTheFilterAndTheFormat) {
    bool help = false;
    const auto parsed = parseRecords(
        {"records", "--serial", "13a2", "--since", "2026-12-16", "--format", "json"}, help);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->serial, "13A2");
    EXPECT_EQ(parsed->since, "2026-12-16");
    EXPECT_EQ(parsed->format, "json");
    EXPECT_EQ(parseRecords({"records", "--format", "xml"}, help).error(),
              "--format must be csv, json or jsonl, not xml");
    EXPECT_EQ(parseRecords({"records", "--port", "a"}, help).error(),
              "unknown option for records: --port");
}

// --since is compared as text with the record's UTC start times, so anything but an
// ISO 8601 date or time would quietly select nothing or everything.
TEST(RecordsOptions, SinceTakesIsoDatesAndTimesOnly) {
    // A bare date stays bare; as text it sorts before the times of that day. A time is completed
    // to seconds and converted to UTC: 00:30 at +01:00 is 23:30 of the day before, and 23:30 at
    // -01:00 on 31 December is 00:30 of the next year. 2028 is a leap year, so its 29 February is
    // accepted.
    const std::vector<std::pair<std::string, std::string>> good{
        {"2026-12-16", "2026-12-16"},
        {"2026-12-16T11:20", "2026-12-16T11:20:00Z"},
        {"2026-12-16 11:20:40", "2026-12-16T11:20:40Z"},
        {"2026-12-16T11:20:40Z", "2026-12-16T11:20:40Z"},
        {"2026-12-16T00:30:00+01:00", "2026-12-15T23:30:00Z"},
        {"2026-12-31T23:30-01:00", "2027-01-01T00:30:00Z"},
        {"2028-02-29", "2028-02-29"}};
    for (const auto& [text, since] : good) {
        bool help = false;
        const auto parsed = parseRecords({"records", "--since", text}, help);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error();
        EXPECT_EQ(parsed->since, since) << text;
    }
    // These come close to valid: a month 13, a 29 February in the common year 2027, hour 24,
    // second 61, an hour without minutes, a one-digit offset, a zone without a time, text after
    // the zone and a one-digit month.
    for (const std::string text :
         {"yesterday", "2026-13-45", "2027", "2026-12", "2027-02-29", "2026-12-16T24:00",
          "2026-12-16T11", "2026-12-16T11:20:61", "2026-12-16T11:20+1", "2026-12-16Z", "16.12.2026",
          "2026-12-16T11:20:40Zjunk", "2026-1-16"}) {
        bool help = false;
        const auto parsed = parseRecords({"records", "--since", text}, help);
        ASSERT_FALSE(parsed) << text;
        // The message ends with the text exactly as it was typed, so the operator can see which
        // argument is meant.
        EXPECT_EQ(parsed.error(),
                  "--since must be an ISO 8601 date or time, such as 2026-12-16 or "
                  "2026-12-16T11:20:00Z, not " +
                      text);
    }
}

// Goes through runRecords instead of the parser, which adds the program name in front, the hint
// line behind and exit code 2. Standard output stays empty, so a pipe that expects records
// receives nothing.
TEST(Records, ABadSinceIsBadUsageWithAHintNotTheWholeUsage) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runRecords({"records", "--since", "yesterday"}, out, err), 2);
    EXPECT_EQ(err.str(),
              "vextan-cli: --since must be an ISO 8601 date or time, such as 2026-12-16 or "
              "2026-12-16T11:20:00Z, not yesterday\n"
              "Try 'vextan-cli records --help' for its usage.\n");
    EXPECT_EQ(out.str(), "");
}

// A unit refused at the write step, shared by the line and exit code cases. Row 3 and record 7
// differ so that a formatter that mixed them up would be noticed.
station::UnitOutcome failedAtWrite() {
    station::UnitOutcome outcome;
    outcome.step = station::Step::Write;
    outcome.message = "the modem answered \"ERROR\" to ATWR";
    outcome.row = 3;
    outcome.record.serial = "13A2";
    outcome.record.unit = "Pump 2";
    outcome.record.differences = "[]";
    outcome.record.id = 7;
    return outcome;
}

// The plain line is separated by tabs: port, serial number, unit, outcome, and then step and
// message where there is a message. The JSON form also carries the row and the record number,
// which the plain line leaves out.
TEST(ResultLine, NamesThePortTheUnitAndTheStep) {
    EXPECT_EQ(resultLine("/dev/ttyUSB1", failedAtWrite(), false),
              "/dev/ttyUSB1\t13A2\tPump 2\tfailed\twrite: the modem answered \"ERROR\" to ATWR");
    // No message is set, so the line has to end after the outcome, without a trailing tab.
    station::UnitOutcome done;
    done.provisioned = true;
    done.record.serial = "13A1";
    done.record.unit = "Pump 1";
    EXPECT_EQ(resultLine("COM3", done, false), "COM3\t13A1\tPump 1\tprovisioned");
    // Saved but not verified: provisioned, and the line says why it is not verified.
    done.step = station::Step::Verify;
    done.message = "saved, not verified: interrupted";
    EXPECT_EQ(resultLine("COM3", done, false),
              "COM3\t13A1\tPump 1\tprovisioned\tverify: saved, not verified: interrupted");

    const auto json = nlohmann::json::parse(resultLine("/dev/ttyUSB1", failedAtWrite(), true));
    EXPECT_EQ(json["port"], "/dev/ttyUSB1");
    EXPECT_EQ(json["unit"], "Pump 2");
    EXPECT_EQ(json["row"], 3);
    EXPECT_EQ(json["outcome"], "failed");
    EXPECT_EQ(json["step"], "write");
    EXPECT_EQ(json["record"], 7);
}

// An open failure gives 3, another failure or a missing verification gives 1, and 0 is left for
// the rest, including an empty list.
TEST(ProvisionExitCode, IsZeroOnlyWhenEveryUnitWasProvisioned) {
    station::UnitOutcome done;
    done.provisioned = true;
    done.record.verify = "equal";
    // A copy that differs from the finished unit in its verify text alone, so the 1 below can come
    // from nothing else.
    station::UnitOutcome unverified = done;
    unverified.record.verify = "not run";
    EXPECT_EQ(provisionExitCode({done, unverified}), 1) << "a unit saved but not verified";
    station::UnitOutcome notOpened;
    notOpened.step = station::Step::Open;
    EXPECT_EQ(provisionExitCode({done, done}), 0);
    EXPECT_EQ(provisionExitCode({done, failedAtWrite()}), 1);
    // The list holds a unit that calls for 3 and one that calls for 1. The port that did not open
    // decides.
    EXPECT_EQ(provisionExitCode({done, notOpened, failedAtWrite()}), 3);
    EXPECT_EQ(provisionExitCode({}), 0);
}

// One record goes through the three formats. Its unit holds a comma, quotes and a letter outside
// ASCII, and its fields and differences hold JSON as text.
TEST(FormatRecords, CsvQuotesWhatNeedsItAndJsonKeepsTheFieldsAsObjects) {
    station::Record r;
    r.id = 1;
    r.serial = "13A2";
    r.unit = "Kühlhaus 7, \"Nord\"";
    r.fields = R"({"ATID":"12"})";
    r.differences = "[]";
    r.outcome = "provisioned";
    const std::string csv = formatRecords({r}, "csv");
    // The header runs to the first CRLF. Its names and their order are what a reader of the CSV
    // depends on, so a new column has to be added here too.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "id,serial,family,hardware,firmware,unit,template,template_sha256,fields,planned,"
              "verify,differences,outcome,step,message,port,slot,station,version,started,ended");
    // A cell is quoted where it holds a comma or a quote, and its inner quotes are doubled. The
    // differences "[]" hold neither and stand bare, and empty columns leave adjacent commas.
    EXPECT_NE(
        csv.find(R"(1,13A2,,,,"Kühlhaus 7, ""Nord""",,,"{""ATID"":""12""}",,,[],provisioned)"),
        std::string::npos)
        << csv;
    const auto array = nlohmann::json::parse(formatRecords({r}, "json"));
    ASSERT_TRUE(array.is_array());
    ASSERT_EQ(array.size(), 1U);
    const auto& json = array[0];
    EXPECT_EQ(json["fields"]["ATID"], "12");
    EXPECT_EQ(json["unit"], "Kühlhaus 7, \"Nord\"");
    EXPECT_EQ(json["id"], 1);
    EXPECT_EQ(json["differences"], nlohmann::json::array());
    // Two kinds of empty: planned would hold JSON and turns into null when it has none, while slot
    // is plain text and stays an empty string.
    EXPECT_TRUE(json["planned"].is_null()) << "a record older than the planned fields";
    EXPECT_EQ(json["slot"], "") << "a port without a slot";
    r.planned = R"({"ATID":"12","ATDL":"7"})";
    EXPECT_EQ(nlohmann::json::parse(formatRecords({r}, "json"))[0]["planned"]["ATDL"], "7");
    // A JSON line names its values as the CSV header does, in the same order.
    std::string names;
    // A single record makes a single JSON line, so the whole output parses as one object.
    // ordered_json keeps the keys in the order written; the default json type would sort them and
    // hide a wrong order.
    const auto ordered = nlohmann::ordered_json::parse(formatRecords({r}, "jsonl"));
    for (const auto& item : ordered.items()) names += (names.empty() ? "" : ",") + item.key();
    EXPECT_EQ(names, csv.substr(0, csv.find("\r\n")));
}

TEST(FormatRecords, JsonIsOneArrayAndJsonLinesOneObjectALine) {
    std::vector<station::Record> records(2);
    records[0].id = 1;
    records[0].family = "868";
    records[1].id = 2;
    records[1].family = "";
    const auto array = nlohmann::json::parse(formatRecords(records, "json"));
    ASSERT_TRUE(array.is_array());
    ASSERT_EQ(array.size(), 2U);
    // The family is a number, as in a settings file; unknown is null.
    EXPECT_EQ(array[0]["family"], 868);
    EXPECT_TRUE(array[1]["family"].is_null());
    // With no records the output is still a JSON document, an empty array, and not empty text.
    EXPECT_EQ(nlohmann::json::parse(formatRecords({}, "json")), nlohmann::json::array());

    const std::string lines = formatRecords(records, "jsonl");
    // Each line is parsed by itself. nlohmann::json throws on an incomplete or empty text, so an
    // object spread over two lines or a blank line between them fails the test.
    std::istringstream in(lines);
    std::string line;
    std::vector<nlohmann::json> objects;
    while (std::getline(in, line)) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 2U);
    EXPECT_EQ(objects[1]["id"], 2);
    EXPECT_EQ(objects[0]["family"], 868);
}

// Spreadsheets run a cell that starts with "=" or "+" as a formula. The CSV puts an apostrophe in
// front to make it text; a program that reads the JSON gets the value unchanged.
TEST(FormatRecords, CsvShowsAFormulaAsTextAndJsonKeepsItAsItIs) {
    station::Record r;
    r.id = 4;
    r.unit = "=HYPERLINK(\"http://example.com\",\"open\")";
    r.message = "+SUM(1)";
    r.fields = "{}";
    r.differences = "[]";
    r.port = "-1";
    const std::string csv = formatRecords({r}, "csv");
    // The raw string needs its own delimiter x because the expected text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    EXPECT_NE(csv.find(R"x(,"'=HYPERLINK(""http://example.com"",""open"")",)x"), std::string::npos)
        << csv;
    // Message and port are neighbouring columns. "+SUM(1)" gets the apostrophe, but "-1" is a
    // plain number and is left alone although it starts with a sign.
    EXPECT_NE(csv.find(",'+SUM(1),-1,"), std::string::npos) << csv;
    const auto json = nlohmann::json::parse(formatRecords({r}, "json"));
    EXPECT_EQ(json[0]["unit"], r.unit);
    EXPECT_EQ(json[0]["message"], "+SUM(1)");
}

TEST(PlanProvision, AnOversizedUnitsFileIsCalledWhatItIs) {
    const test::TempFile templ(R"({"family":868,"ATPL":2})");
    // The header takes 5 bytes, the single cell 1048576 and the last line feed 1, so the file is 6
    // bytes over the limit of 1048576. The refusal has to name the size, not a fault in the CSV.
    const test::TempFile units("unit\n" + std::string(1024 * 1024, 'a') + "\n", ".csv");
    ProvisionOptions options;
    options.templatePath = templ.path();
    options.unitsPath = units.path();
    const Result<ProvisionPlan> plan = planProvision(options);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(),
              units.path() + " is larger than 1048576 bytes, more than a units file ever holds");
}

// The directory of this path does not exist either. Unlike a bad --since, the message comes
// without a hint line, but the exit code is the same 2.
TEST(Records, AMissingRecordIsBadUsage) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runRecords({"records", "--record", "/nonexistent/vextan/records.sqlite"}, out, err),
              2);
    EXPECT_EQ(err.str(), "vextan-cli: no record at /nonexistent/vextan/records.sqlite\n");
    EXPECT_EQ(out.str(), "");
}

// The locations put the password in different places: a query parameter, the user part of the URL,
// before a broken percent escape, under an upper-case parameter name, and in a file path that
// merely looks like connection settings.
TEST(RecordLocation, NoMessageOfRecordsOrProvisionHoldsThePassword) {
    const std::string secret = "S3cret";
    // No server listens there: every location fails, and its message is printed.
    const std::vector<std::string> locations{
        "postgresql:///db?host=/nonexistent/vextan&user=u&password=" + secret,
        "postgresql://u:" + secret + "@localhost:1/db?host=/nonexistent/vextan",
        "postgres:///db?password=" + secret + "%zz&host=/nonexistent/vextan",
        "postgresql:///db?host=/nonexistent/vextan&PASSWORD=" + secret + "&sslmode=disable",
        "/dev/null/vextan host=db password=" + secret,
    };
    const test::TempFile templ(R"({"family":868,"ATPL":2})");
    for (const std::string& location : locations) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runRecords({"records", "--record", location}, out, err), 2) << location;
        EXPECT_NE(err.str(), "");
        EXPECT_EQ(err.str().find(secret), std::string::npos) << err.str();
        // The absence of the password alone would also hold for a message that left the location
        // out. The asterisks prove that the location is shown with the password masked.
        EXPECT_NE(err.str().find("***"), std::string::npos) << err.str();

        // The same location goes through the planning of provision, which has its own path to an
        // error text.
        ProvisionOptions options;
        options.templatePath = templ.path();
        options.record = location;
        const Result<ProvisionPlan> plan = planProvision(options);
        ASSERT_FALSE(plan) << location;
        EXPECT_EQ(plan.error().find(secret), std::string::npos) << plan.error();
        EXPECT_NE(plan.error().find("***"), std::string::npos) << plan.error();
    }

    // The password of the environment is never shown, wherever it turns up.
    ::setenv("PGPASSWORD", "nonexistent", 1);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(
        runRecords({"records", "--record", "postgresql:///db?host=/nonexistent/vextan"}, out, err),
        2);
    ::unsetenv("PGPASSWORD");
    EXPECT_EQ(err.str().find("nonexistent"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("the record cannot be opened: postgresql:///db?host=/***/vextan"),
              std::string::npos)
        << err.str();
}

}  // namespace
}  // namespace vextan::cli
