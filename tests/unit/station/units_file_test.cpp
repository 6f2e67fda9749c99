#include "station/units_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "by_name.h"
#include "station/csv.h"

// The units file: the CSV reader, and the checks that refuse a bad file whole,
// naming the row and the column, before any port opens.

namespace vextan::station {
namespace {

using vextan::test::ByName;

struct CsvCase {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> records;
    std::vector<std::size_t> lines;
};

TEST(Csv, ReadsWhatRfc4180Allows) {
    const std::vector<CsvCase> cases{
        {"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"lf_and_no_last_break", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"empty_fields", "a,,c\n,,\n", {{"a", "", "c"}, {"", "", ""}}, {1, 2}},
        {"quoted_comma_and_quote",
         "unit\n\"Line \"\"A\"\", 7\"\n",
         {{"unit"}, {"Line \"A\", 7"}},
         {1, 2}},
        {"quoted_line_break",
         "a,b\n\"x\r\ny\",2\nz,3\n",
         {{"a", "b"}, {"x\r\ny", "2"}, {"z", "3"}},
         {1, 2, 4}},
        {"byte_order_mark", "\xEF\xBB\xBFserial\nAB\n", {{"serial"}, {"AB"}}, {1, 2}},
        {"blank_lines_ignored", "a\n\n1\n\n", {{"a"}, {"1"}}, {1, 3}},
        {"utf8_kept", "unit\nKühlhaus\n", {{"unit"}, {"Kühlhaus"}}, {1, 2}},
        {"empty_quoted_field", "a,b\n\"\",1\n", {{"a", "b"}, {"", "1"}}, {1, 2}},
    };
    for (const CsvCase& c : cases) {
        const auto parsed = parseCsv(c.text);
        ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
        ASSERT_EQ(parsed->size(), c.records.size()) << c.name;
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ((*parsed)[i].fields, c.records[i]) << c.name << " record " << i;
            EXPECT_EQ((*parsed)[i].line, c.lines[i]) << c.name << " record " << i;
        }
    }
}

TEST(Csv, RefusesWhatItCannotRead) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a\n\"open\n", "line 2: a quoted field has no closing quote"},
        {"a\nx\"y\n", "line 2: a quote inside an unquoted field"},
        {"a\n\"x\"y\n", "line 2: text after a closing quote"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(parseCsv(text).error(), error) << text;
}

TEST(Utf8, FindsTheFirstByteThatIsNotValid) {
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases{
        {"", std::nullopt},
        {"plain ASCII", std::nullopt},
        {"K\xC3\xBChlhaus \xE2\x82\xAC \xF0\x9F\x93\xA1 \xF4\x8F\xBF\xBF", std::nullopt},
        {"K\xFChlhaus", 1},       // Latin-1
        {"ab\x80", 2},            // a stray continuation byte
        {"\xC3", 0},              // cut short
        {"\xE2\x82x", 0},         // cut short by another character
        {"\xC0\xAF", 0},          // an overlong '/'
        {"\xE0\x80\xAF", 0},      // an overlong '/' in three bytes
        {"\xED\xA0\x80", 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"ok \xFF", 3},
    };
    for (const auto& [text, at] : cases) EXPECT_EQ(invalidUtf8At(text), at) << text;
}

TEST(CsvField, QuotesWhatNeedsItAndKeepsASpreadsheetFromRunningAFormula) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"13A20040A1B201", "13A20040A1B201"},
        {"", ""},
        {"Pump 1, north", "\"Pump 1, north\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+SUM(1)", "'+SUM(1)"},
        {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"-", "'-"},
        {"-1e5", "'-1e5"},
        {"1.", "1."},
        // A plain number stays one.
        {"-12", "-12"},
        {"+3.5", "+3.5"},
        {"-0.25", "-0.25"},
        {"a=b", "a=b"},
        {"'quoted", "'quoted"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(csvField(text), field) << text;
}

SettingsFile templateOf(const std::string& json) {
    const auto file = parseSettingsFile(json);
    EXPECT_TRUE(file) << file.error();
    return *file;
}

TEST(UnitsFile, RowsOverrideTheTemplateAndKeepItsOtherFields) {
    const SettingsFile templ = templateOf(R"({"family":868,"ATPL":2,"ATDL":"FFFF"})");
    const auto units = parseUnitsFile(
        "serial,unit,ATDL,ATPL,ATID\n"
        "13a20040a1b2c3,Order 17/1,12,,7FF\n"
        ",Order 17/2,,4,\n",
        templ);
    ASSERT_TRUE(units) << units.error();
    ASSERT_EQ(units->rows.size(), 2U);
    const UnitRow& first = units->rows[0];
    EXPECT_EQ(first.row, 2U);
    EXPECT_EQ(first.serial, "13A20040A1B2C3");
    EXPECT_EQ(first.unit, "Order 17/1");
    EXPECT_EQ(first.settings.json["ATDL"], "12");
    EXPECT_EQ(first.settings.json["ATPL"], 2) << "an empty cell keeps the template's value";
    EXPECT_EQ(first.settings.json["ATID"], "7FF");
    const UnitRow& second = units->rows[1];
    EXPECT_EQ(second.serial, "");
    EXPECT_EQ(second.settings.json["ATPL"], 4);
    EXPECT_EQ(second.settings.json["ATDL"], "FFFF");
    EXPECT_FALSE(second.settings.json.contains("ATID"));
}

struct BadUnits {
    const char* name;
    std::string text;
    std::string error;
    friend void PrintTo(const BadUnits& b, std::ostream* os) { *os << b.name; }
};

class UnitsFileRefused : public ::testing::TestWithParam<BadUnits> {};

TEST_P(UnitsFileRefused, NamesTheRowAndTheColumn) {
    const SettingsFile templ = templateOf(R"({"family":868,"ATPL":2})");
    const auto units = parseUnitsFile(GetParam().text, templ);
    ASSERT_FALSE(units);
    EXPECT_EQ(units.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Station, UnitsFileRefused,
    ::testing::Values(
        BadUnits{"unknown_column", "unit,colour\na,red\n",
                 "row 1, column \"colour\": unknown column: neither serial, unit nor a settings "
                 "field"},
        BadUnits{"field_of_another_family", "unit,ATMY\na,1\n",
                 "row 1, column \"ATMY\": ATMY is no field of the 868 MHz family of the template"},
        BadUnits{"identity_column", "unit,ATSHSL\na,1\n",
                 "row 1, column \"ATSHSL\": identity and status are never written"},
        BadUnits{"column_twice", "ATID,ATID\n1,2\n",
                 "row 1, column \"ATID\": the column appears twice"},
        BadUnits{"bad_hex", "unit,ATID\na,1\nb,ATWR\n",
                 "row 3, column \"ATID\": ATID must be 1 to 4 hex digits, without \"0x\", not "
                 "\"ATWR\""},
        BadUnits{"bad_index", "unit,ATPL\na,9\n",
                 "row 2, column \"ATPL\": ATPL must be an item number from 0 to 4, or null for "
                 "no item"},
        BadUnits{"bad_key_never_repeated", "unit,ATKY\na,SECRET\n",
                 "row 2, column \"ATKY\": ATKY must be exactly 32 hex digits"},
        BadUnits{"duplicate_serial", "serial,unit\n13A2,a\n13a2,b\n",
                 "row 3, column \"serial\": serial number 13A2 appears twice"},
        BadUnits{"serial_not_hex", "serial\n13-A2\n",
                 "row 2, column \"serial\": a serial number is hex digits as read prints it, not "
                 "\"13-A2\""},
        BadUnits{"duplicate_unit", "unit,ATID\na,1\nb,2\na,3\n",
                 "row 4, column \"unit\": unit \"a\" appears twice"},
        BadUnits{"unit_control_character", "unit\n\"a\rb\"\n",
                 "row 2, column \"unit\": the unit holds a control character: \"a\\rb\""},
        BadUnits{"short_row", "unit,ATID\na\n", "row 2 (line 2): 1 fields, but the header has 2"},
        BadUnits{"no_units", "unit,ATID\n", "the units file holds no unit"},
        BadUnits{"empty", "", "the units file has no header row"},
        BadUnits{"csv_error", "unit\n\"a\n", "line 2: a quoted field has no closing quote"},
        BadUnits{"latin1_unit", "unit,ATID\nPumpe 1,1\nK\xFChlhaus,2\n",
                 "row 3, column \"unit\": not valid UTF-8 (byte 0xFC at position 2); save the "
                 "units file as UTF-8"},
        BadUnits{"cut_sequence_in_a_value", "unit,ATID\na,1\xC3\n",
                 "row 2, column \"ATID\": not valid UTF-8 (byte 0xC3 at position 2); save the "
                 "units file as UTF-8"},
        BadUnits{"header_not_utf8", "unit,AT\xC0\xAF\na,1\n",
                 "row 1, column 2: not valid UTF-8 (byte 0xC0 at position 3); save the units "
                 "file as UTF-8"},
        BadUnits{"before_any_other_check", "serial,unit\n13-A2,\xED\xA0\x80\n",
                 "row 2, column \"unit\": not valid UTF-8 (byte 0xED at position 1); save the "
                 "units file as UTF-8"}),
    ByName{});

}  // namespace
}  // namespace vextan::station
