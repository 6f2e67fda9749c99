/*
 * Follows a settings file through its whole life: a filled panel becomes JSON text,
 * parseSettingsFile turns text into a SettingsFile, checkSettingsFile judges it without a panel,
 * and loadSettings or adoptSettingsFile puts it into one. The fill helpers set up a Form as after
 * a read, and most tests then alter the JSON and compare the error word for word. An empty error
 * text means success. Tests of readSettingsFile work on real files in a temporary directory, apart
 * from the panels.
 */
#include "registers/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "by_name.h"
#include "by_register.h"
#include "core_fixture.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "panel_values.h"
#include "plain_panels.h"
#include "registers/core.h"
#include "registers/panel_items.h"
#include "registers/tables.h"
#include "sim.h"

// The settings file both front ends write and read: its layout, the checks of every
// value, and that a refused file changes nothing.

namespace vextan {
namespace {

using vextan::test::hexOf;
using vextan::test::labelOf;
using vextan::test::listOf;

using test::ByName;

using Json = nlohmann::json;

/// A window of plain fields with a core over it; nothing is sent.
using Form = test::Panel;

/// An 868 MHz panel as a read leaves it.
void fill868(Form& f) { test::fillBellith(f, "0xFFFF"); }

// Replaces the items of the channel list. Call it before loading a channel into a Form, since
// loadSettings takes only text that is an item of the list as it stands then.
void seriesItems(PlainPanels& form, const std::vector<std::string>& items) {
    listOf(form, 24, "ATCH").clearItems();
    for (const auto& item : items) listOf(form, 24, "ATCH").addItem(item);
}

void fill24(Form& f) {
    f.core.modemFamily = 24;
    // Goes into the file as "series", by which checkSettingsFile picks the channels it allows; it
    // must agree with the items put in below, or "19" would be refused.
    f.core.modemSeries = 3;
    f.form.label("modemModelLabel").setText("Corvane - Series 3");
    seriesItems(f.form, items::kChannelSeries3);
    listOf(f.form, 24, "ATCH").setText("19");  // an item of series 3 only
    hexOf(f.form, 24, "ATID").setText("0x3332");
    hexOf(f.form, 24, "ATDH").setText("0x13A200");
    hexOf(f.form, 24, "ATDL").setText("0x0");
    hexOf(f.form, 24, "ATMY").setText("0xbeef");
    listOf(f.form, 24, "ATPL").setIndex(2);
    listOf(f.form, 24, "ATBD").setIndex(7);
    listOf(f.form, 24, "ATNB").setIndex(1);
    listOf(f.form, 24, "ATD6D7").setIndex(5);
    // Index -1 is no item. The file holds it as null, and loading must bring back -1 and not item
    // 0.
    listOf(f.form, 24, "ATEE").setIndex(-1);
}

// Needs no list set up first, unlike the 24 family: a fresh Form already takes "5" for ATHP when
// the file is loaded.
void fill920(Form& f) {
    f.core.modemFamily = 920;
    f.form.label("modemModelLabel").setText("Quenta");
    listOf(f.form, 920, "ATHP").setText("5");
    hexOf(f.form, 920, "ATID").setText("0x10");
    hexOf(f.form, 920, "ATDT").setText("0xFFFF");
    listOf(f.form, 920, "ATPL").setIndex(0);
    listOf(f.form, 920, "ATBD").setIndex(6);
    listOf(f.form, 920, "ATNB").setIndex(4);
    listOf(f.form, 920, "ATCSRT").setIndex(2);
}

// A template that sets only some fields: the flow-control list keeps what it shows as
// the window starts ("NONE", no item), which a saved file holds as null.
void fill920Template(Form& f) {
    f.core.modemFamily = 920;
    f.form.label("modemModelLabel").setText("Quenta");
    listOf(f.form, 920, "ATHP").setText("6");
    hexOf(f.form, 920, "ATID").setText("0xC");
    hexOf(f.form, 920, "ATDT").setText("0x3332");
    listOf(f.form, 920, "ATPL").setIndex(2);
}

// Parses text that a test expects to be well formed. A function that returns a value cannot use
// ASSERT, so a failure is recorded with EXPECT and an empty SettingsFile goes back, which lets the
// caller run on without reading a failed result.
SettingsFile parsed(const std::string& text) {
    const Result<SettingsFile> file = parseSettingsFile(text);
    EXPECT_TRUE(file.ok()) << file.error();
    return file.ok() ? *file : SettingsFile{};
}

TEST(SettingsFileText, HoldsTheFormatFamilyAndEachFieldByRegisterNameInPanelOrder) {
    Form f;
    fill868(f);
    // The comparison is of text, so the order of the entries counts as well as their values. Hex
    // fields appear without "0x", index lists as item numbers, and ATNB, with no item chosen, as
    // null.
    const std::string expected =
        R"({"format":1,"family":868,"series":0,"model":"Bellith","ATVR":"1.7","ATHV":"1D05",)"
        R"("ATSHSL":"13A20040A1B2C3","ATDC":"10%","ATTP":"25°C","ATID":"7FFF","ATDH":"0",)"
        R"("ATDL":"FFFF","ATPL":4,"ATBD":3,"ATNB":null,"ATD6D7":4,"ATEE":1})";
    EXPECT_EQ(settingsJson(f.core).dump(), expected);
    const Result<std::string> text = settingsFileText(f.core);
    ASSERT_TRUE(text.ok()) << text.error();
    // ordered_json keeps the entries in the order written; plain nlohmann::json would sort them by
    // name and the texts would differ. The file is the same object indented by two, with a newline
    // at its end.
    EXPECT_EQ(*text, nlohmann::ordered_json::parse(expected).dump(2) + "\n");
    EXPECT_EQ(text->find("ATKY"), std::string::npos) << "the key never goes into a file";
    // Looks for digits too, as a search for the register's name alone would miss a key stored
    // under another name.
    EXPECT_EQ(text->find("0011223344"), std::string::npos);
}

/// Every writable field of the family in `from` equals the one in `to`.
void expectSameWritableFields(const Fields& from, const Fields& to, std::int32_t family) {
    const auto a = panelFields(from, family);
    const auto b = panelFields(to, family);
    // The loop reads b with a's indexes, so a difference in size has to stop the function here.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(std::string(a[i].key));
        switch (a[i].kind) {
            // Both kinds are passed over: a Value is read from the modem and not loaded, and a
            // saved file leaves the key out, so the two panels may rightly differ in them.
            case FieldKind::Value:
            case FieldKind::Key:
                break;
            case FieldKind::ListText:
                EXPECT_EQ(a[i].list->text(), b[i].list->text());
                break;
            case FieldKind::ListIndex:
                EXPECT_EQ(a[i].list->index(), b[i].list->index());
                // The index alone is not enough: with no item chosen it is -1 whatever the list
                // shows, so a text such as "NONE" needs its own check.
                EXPECT_EQ(a[i].list->text(), b[i].list->text());
                break;
            case FieldKind::Hex:
                EXPECT_EQ(a[i].hex->text(), b[i].hex->text());
                break;
        }
    }
}

struct FamilyCase {
    const char* name;
    std::int32_t family;
    // Puts the panel into the state to be saved; the test runs it on the source Form only, so the
    // target gets its values from the file alone.
    void (*fill)(Form&);
    friend void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }
};

class LoadRoundTrip : public ::testing::TestWithParam<FamilyCase> {};

// Goes panel, text, SettingsFile, then into two fresh Forms: one by loadSettings, compared field
// by field, and one by adoptSettingsFile, compared by the file it gives when saved again.
TEST_P(LoadRoundTrip, PutsBackWhatWasSavedAndAdoptingGivesTheSameFile) {
    const FamilyCase& c = GetParam();
    Form read;
    c.fill(read);
    const Result<std::string> text = settingsFileText(read.core);
    ASSERT_TRUE(text.ok()) << text.error();
    const SettingsFile file = parsed(*text);
    EXPECT_EQ(checkSettingsFile(file).error(), "");

    Form written;
    // loadSettings judges ATCH by the items in the target, so a fresh Form needs the series 3 list
    // or "19" would be refused.
    if (c.family == 24) seriesItems(written.form, items::kChannelSeries3);
    EXPECT_EQ(loadSettings(file, written.form.fields).error(), "");
    expectSameWritableFields(read.form.fields, written.form.fields, c.family);

    // A file taken as the panel of a read (what the command line verifies against)
    // gives the very same file again, but for the values read from the modem.
    Form adopted;
    // No seriesItems call here: adopting has to accept channel "19" in an untouched Form, with
    // only the file to tell it the series.
    ASSERT_EQ(adoptSettingsFile(file, adopted.core).error(), "");
    EXPECT_EQ(adopted.core.modemFamily, c.family);
    // Adopting also switches the view: the panel of the file's family is shown and those of the
    // other families are hidden.
    for (const Family& family : families()) {
        EXPECT_EQ(adopted.form.control(family.panel).isVisible(), family.code == c.family);
    }
    // Both sides are parsed into the sorting Json type, so this compares entries and values but
    // not their order, which the layout test checks.
    Json again = Json::parse(settingsJson(adopted.core).dump());
    Json first = Json::parse(*text);
    for (const PanelField& f : panelFields(read.form.fields, c.family)) {
        if (f.kind == FieldKind::Value) {
            again.erase(std::string(f.key));
            first.erase(std::string(f.key));
        }
    }
    EXPECT_EQ(again, first);
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, LoadRoundTrip,
                         ::testing::Values(FamilyCase{"Corvane", 24, fill24},
                                           FamilyCase{"Bellith", 868, fill868},
                                           FamilyCase{"Quenta", 920, fill920},
                                           FamilyCase{"QuentaTemplate", 920, fill920Template}),
                         ByName{});

TEST(LoadSettings, TheKeyIsLoadedOnlyWhenTheFileHoldsIt) {
    Form read;
    fill868(read);
    Json json = Json::parse(settingsJson(read.core).dump());
    ASSERT_FALSE(json.contains("ATKY"));

    Form written;
    // A key already in the field, to show that a file without one leaves it alone.
    hexOf(written.form, 868, "ATKY").setText("0x1");
    ASSERT_EQ(loadSettings(parsed(json.dump()), written.form.fields).error(), "");
    // The field has 32 positions after "0x", so one digit reads back followed by 31 blanks.
    EXPECT_EQ(hexOf(written.form, 868, "ATKY").text(), "0x1" + std::string(31, ' '));

    // 32 digits fill every position, so no blanks follow, and the lower-case letters stay as they
    // are.
    json["ATKY"] = "00112233445566778899aabbccddeeff";
    ASSERT_EQ(loadSettings(parsed(json.dump()), written.form.fields).error(), "");
    EXPECT_EQ(hexOf(written.form, 868, "ATKY").text(), "0x00112233445566778899aabbccddeeff");
}

TEST(LoadSettings, AFileWrittenBeforeTheFormatVersionStillLoads) {
    // Has no "format" entry at all, which is accepted, while an entry other than 1 or 2 is refused
    // (see the format cases in BadFiles).
    const std::string old =
        R"({"family":920,"series":0,"model":"Quenta","ATVR":"1.0","ATHV":"2301",)"
        R"("ATSHSL":"1","ATHP":"3","ATID":"7FF0","ATDT":"FFFF","ATPL":1,"ATBD":4,)"
        R"("ATNB":2,"ATCSRT":2})";
    const SettingsFile file = parsed(old);
    ASSERT_EQ(checkSettingsFile(file).error(), "");
    Form written;
    ASSERT_EQ(loadSettings(file, written.form.fields).error(), "");
    EXPECT_EQ(listOf(written.form, 920, "ATHP").text(), "3");
    EXPECT_EQ(hexOf(written.form, 920, "ATID").text(), "0x7FF0");
    EXPECT_EQ(listOf(written.form, 920, "ATCSRT").index(), 2);
}

struct BadFile {
    // Used as the test's name through ByName, so it has to be unique and free of blanks and
    // punctuation other than underscores.
    const char* name;
    const char* change;  // JSON merged into a good 868 MHz file
    const char* remove;  // key taken out, or ""
    // The whole message, compared for equality, so rewording an error means changing it here too.
    const char* error;
    friend void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }
};

class BadFiles : public ::testing::TestWithParam<BadFile> {};

// Each bad value refuses the whole file, with a message naming the field, and leaves
// every field as it was, also those before it in the file.
TEST_P(BadFiles, AreRefusedNamingTheFieldAndChangeNothing) {
    const BadFile& b = GetParam();
    Form read;
    fill868(read);
    Json json = Json::parse(settingsJson(read.core).dump());
    // A merge patch replaces the entries it names and adds new ones, but null in it deletes the
    // entry. A case can therefore not set a field to null this way.
    json.merge_patch(Json::parse(b.change));
    if (*b.remove != '\0') json.erase(b.remove);

    const Result<SettingsFile> file = parseSettingsFile(json.dump());
    // Some faults are found while parsing and others only by the later check. A file refused here
    // never becomes a SettingsFile, so there is nothing to load and no field to compare.
    if (!file) {
        EXPECT_EQ(file.error(), b.error);
        return;
    }
    // The check without a panel and the load below must give the same message.
    EXPECT_EQ(checkSettingsFile(*file).error(), b.error);
    Form written;
    const std::string before = settingsJson(written.core).dump();
    // Kept apart because settingsJson leaves the key out, so a changed key would not show in the
    // comparison of the JSON.
    const std::string keyBefore = hexOf(written.form, 868, "ATKY").text();
    EXPECT_EQ(loadSettings(*file, written.form.fields).error(), b.error);
    EXPECT_EQ(settingsJson(written.core).dump(), before) << "a field changed";
    EXPECT_EQ(hexOf(written.form, 868, "ATKY").text(), keyBefore);
}

// Bad indexes lie just outside the range: 5 where 4 is the last item, and -1, which stands for no
// item in a panel but not in a file. Messages for hex fields quote the value, those for ATKY do
// not, so a mistyped key is not printed. The 31-digit key is one short. ATEE comes last in panel
// order, so a loader that wrote each field as it checked it would already have changed the others.
INSTANTIATE_TEST_SUITE_P(
    SettingsFile, BadFiles,
    ::testing::Values(
        BadFile{"identity_as_number", R"({"ATSHSL":5})", "", "ATSHSL must be a string"},
        BadFile{"other_family_field", R"({"ATMY":"0"})", "",
                "ATMY is no field of the 868 MHz family"},
        BadFile{"unknown_key", R"({"colour":"red"})", "",
                "colour is no field of the 868 MHz family"},
        BadFile{"index_too_big", R"({"ATPL":5})", "",
                "ATPL must be an item number from 0 to 4, or null for no item"},
        BadFile{"index_negative", R"({"ATBD":-1})", "",
                "ATBD must be an item number from 0 to 7, or null for no item"},
        BadFile{"index_as_text", R"({"ATEE":"ON"})", "",
                "ATEE must be an item number from 0 to 1, or null for no item"},
        BadFile{"hex_too_long", R"({"ATID":"7FFFF"})", "",
                "ATID must be 1 to 4 hex digits, without \"0x\", not \"7FFFF\""},
        BadFile{"hex_with_prefix", R"({"ATDH":"0x12"})", "",
                "ATDH must be 1 to 8 hex digits, without \"0x\", not \"0x12\""},
        BadFile{"hex_punctuation", R"({"ATDL":"FF-FF"})", "",
                "ATDL must be 1 to 8 hex digits, without \"0x\", not \"FF-FF\""},
        BadFile{"hex_empty", R"({"ATDH":""})", "",
                "ATDH must be 1 to 8 hex digits, without \"0x\", not \"\""},
        BadFile{"hex_inner_blank", R"({"ATDL":"FF FF"})", "",
                "ATDL must be 1 to 8 hex digits, without \"0x\", not \"FF FF\""},
        BadFile{"hex_letters_beyond_f", R"({"ATID":"ATWR"})", "",
                "ATID must be 1 to 4 hex digits, without \"0x\", not \"ATWR\""},
        BadFile{"hex_control_character", R"({"ATID":"1\r2"})", "",
                "ATID holds a control character: \"1\\r2\""},
        BadFile{"hex_number", R"({"ATID":7})", "", "ATID must be a string of hex digits"},
        BadFile{"key_never_repeated", R"({"ATKY":"SECRET-KEY"})", "",
                "ATKY must be exactly 32 hex digits"},
        BadFile{"key_source_outside_plan_and_apply", R"({"ATKY":"env:LINE_KEY"})", "",
                "ATKY names the key's source, which only plan and apply read; here it must be "
                "the key's 32 hex digits"},
        BadFile{"key_of_31_digits", R"({"ATKY":"0011223344556677889900112233445"})", "",
                "ATKY must be exactly 32 hex digits"},
        BadFile{"label_control_character", R"({"ATVR":"1.0\u001b[2J"})", "",
                "ATVR holds a control character: \"1.0\\x1B[2J\""},
        BadFile{"label_c1_control", R"({"ATTP":"25\u009b"})", "",
                "ATTP holds a control character: \"25\\x9B\""},
        BadFile{"model_control_character", R"({"model":"Bel\nlith"})", "",
                "model holds a control character: \"Bel\\nlith\""},
        BadFile{"format_newer", R"({"format":3})", "", "format must be 1 or 2, not \"3\""},
        BadFile{"format_as_string", R"({"format":"0123"})", "",
                "format must be 1 or 2, not \"0123\""},
        BadFile{"model_outside_windows_1252", R"({"model":"\u20ac\u4e2d"})", "",
                "model must be a string of Windows-1252 characters"},
        BadFile{"shown_label_outside_windows_1252", R"({"ATTP":"25\u4e2d"})", "",
                "ATTP must be a string of Windows-1252 characters"},
        BadFile{"series_text", R"({"series":"3"})", "", "series must be a number from 0 to 3"},
        BadFile{"last_field_bad", R"({"ATEE":2})", "",
                "ATEE must be an item number from 0 to 1, or null for no item"}),
    ByName{});

TEST(LoadSettings, TextListTakesOnlyItsItems) {
    Form read;
    fill24(read);
    Json json = Json::parse(settingsJson(read.core).dump());
    Form written;
    // The file says series 3 but the target holds the list of series 1 and 2. The load goes by the
    // target's items, so "19" fails here although the file agrees with itself.
    seriesItems(written.form, items::kChannelSeries12);

    json["ATCH"] = "19";  // series 3 only
    EXPECT_EQ(loadSettings(parsed(json.dump()), written.form.fields).error(),
              "ATCH must be an item of its list (\"C\" to \"17\"), not \"19\"");
    json["ATCH"] = "C\rATWR";
    EXPECT_EQ(loadSettings(parsed(json.dump()), written.form.fields).error(),
              "ATCH holds a control character: \"C\\rATWR\"");
    // The message cuts the value after 40 characters and adds dots, so a long value cannot flood
    // it.
    json["ATCH"] = std::string(95, '1');  // longer than any command takes
    EXPECT_EQ(loadSettings(parsed(json.dump()), written.form.fields).error(),
              "ATCH must be an item of its list (\"C\" to \"17\"), not \"" + std::string(40, '1') +
                  "...\"");
    // These three bytes are valid UTF-8, so parsing the JSON succeeds and the refusal comes from
    // the field's own check.
    json["ATCH"] = "\xE4\xB8\xAD";  // a CJK character has no Windows-1252 byte
    EXPECT_EQ(loadSettings(parsed(json.dump()), written.form.fields).error(),
              "ATCH must be a string of Windows-1252 characters");
    // Four refusals in a row must have left the item the list showed before the first of them.
    EXPECT_EQ(listOf(written.form, 24, "ATCH").text(), "C") << "a refused file changed the field";

    json["ATCH"] = "17";
    EXPECT_EQ(loadSettings(parsed(json.dump()), written.form.fields).error(), "");
    EXPECT_EQ(listOf(written.form, 24, "ATCH").text(), "17");
}

// There is no target panel here, so the series in the file decides: the same "19" passes with
// series 3 and fails with series 1.
TEST(CheckSettingsFile, JudgesTheChannelByTheFilesSeries) {
    Form read;
    fill24(read);
    Json json = Json::parse(settingsJson(read.core).dump());
    json["ATCH"] = "19";
    json["series"] = 3;
    EXPECT_EQ(checkSettingsFile(parsed(json.dump())).error(), "");
    json["series"] = 1;
    EXPECT_EQ(checkSettingsFile(parsed(json.dump())).error(),
              "ATCH must be an item of its list (\"C\" to \"17\"), not \"19\"");
}

TEST(ParseSettingsFile, NeedsAnObjectOfOneOfTheThreeFamilies) {
    // The family is the one entry parsing insists on; a file without any fields still parses.
    const Result<SettingsFile> family = parseSettingsFile(R"({"family":920})");
    ASSERT_TRUE(family.ok());
    EXPECT_EQ(family->family, 920);
    // The family must be a number, so "868" in quotes fails. The last text ends in a lone 0xC3,
    // the first half of a two-byte UTF-8 character, and counts as invalid JSON.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"family":433})", "family must be 24, 868 or 920"},
        {R"({"family":"868"})", "family must be 24, 868 or 920"},
        {R"({})", "the settings file names no family"},
        {"[868]", "the settings file must hold a JSON object"},
        {R"({"family": 24,)", "the file holds no valid JSON"},
        {"{\"family\":24,\"model\":\"\xC3\"}", "the file holds no valid JSON"},
    };
    for (const auto& [text, error] : bad) {
        EXPECT_EQ(parseSettingsFile(text).error(), error) << text;
    }
}

TEST(QuotedValue, CutsAfterFortyCharactersAndEscapesControls) {
    EXPECT_EQ(quotedValue("7FFFF"), "\"7FFFF\"");
    EXPECT_EQ(quotedValue(std::string(40, 'A')), "\"" + std::string(40, 'A') + "\"");
    EXPECT_EQ(quotedValue(std::string(41, 'A')), "\"" + std::string(40, 'A') + "...\"");
    // Forty characters, not bytes: a degree sign is two bytes in UTF-8.
    std::string degrees;
    for (int i = 0; i < 45; ++i) degrees += "\xC2\xB0";
    // 45 signs are 90 bytes; 40 of them are kept, which is 80 bytes. A cut at 40 bytes would keep
    // only 20 signs.
    EXPECT_EQ(quotedValue(degrees), "\"" + degrees.substr(0, 80) + "...\"");
    // Return, newline and tab have short escapes; other controls are written as \x and two
    // upper-case hex digits.
    EXPECT_EQ(quotedValue("a\r\n\t\x1b\x7f"), "\"a\\r\\n\\t\\x1B\\x7F\"");
}

TEST(SettingsFileText, RefusesAPanelThatWouldNotLoadAgain) {
    Form f;
    fill868(f);
    // The message quotes what is left after "0x" is taken off, here nothing, in the same words as
    // when such a file is loaded.
    hexOf(f.form, 868, "ATDH").setText("0x");  // emptied by the operator
    EXPECT_EQ(settingsFileText(f.core).error(),
              "ATDH must be 1 to 8 hex digits, without \"0x\", not \"\"");
    hexOf(f.form, 868, "ATDH").setText("0xGG");
    EXPECT_EQ(settingsFileText(f.core).error(),
              "ATDH must be 1 to 8 hex digits, without \"0x\", not \"GG\"");

    // A Form that was never filled has no family to save, so an error has to come back and not an
    // empty file.
    Form none;
    EXPECT_FALSE(settingsFileText(none.core).ok()) << "no modem read";
}

class ReadSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time out of each other's
        // directory. Tests within one process share the path one after another, so TearDown must
        // empty it in between.
        m_dir = std::filesystem::temp_directory_path() /
                ("vextan-settings-file-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(ReadSettingsFile, RefusesWhatIsNoReadableRegularFile) {
    const std::string dir = m_dir.string();
    EXPECT_EQ(readSettingsFile(dir).error(), dir + " is a directory");
    EXPECT_EQ(readSettingsFile(dir + "/none.json").error(), "cannot read " + dir + "/none.json");
    const std::string fifo = dir + "/fifo";
    // Opening a FIFO to read normally waits for a writer, and there is none. If the check of the
    // file type went missing, this test would hang and not fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readSettingsFile(fifo).error(), fifo + " is not a regular file");

    const std::string good = dir + "/good.json";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(good) << R"({"family":24})";
    const Result<std::string> text = readSettingsFile(good);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, R"({"family":24})");
    if (::geteuid() != 0) {  // root reads whatever the mode says
        // TearDown can still delete the file, since removing it depends on the rights of the
        // directory and not of the file.
        std::filesystem::permissions(good, std::filesystem::perms::none);
        EXPECT_EQ(readSettingsFile(good).error(), "cannot read " + good);
    }
}

// A file larger than 1 MiB is refused without being read whole, however large it
// claims to be; a device is no regular file and is never read (a read of one could
// wait for ever).
TEST_F(ReadSettingsFile, RefusesLargeFilesAndDevices) {
    const std::string dir = m_dir.string();
    // Makes a file of an exact size without writing its content: it is created empty and then
    // stretched, and the added part reads as zeros. The braces matter, because
    // std::ofstream(path); would declare a variable named path.
    const auto sized = [&dir](const char* name, std::uintmax_t size) {
        const std::string path = dir + "/" + name;
        std::ofstream{path};
        std::filesystem::resize_file(path, size);
        return path;
    };
    // Exactly 1048576 bytes is still allowed and one more is refused below. The content is no
    // JSON, yet it is returned, since reading does not parse.
    const std::string atCap = sized("at-cap.json", 1024 * 1024);
    const Result<std::string> text = readSettingsFile(atCap);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text->size(), 1024u * 1024u);

    const std::string tooLarge =
        " is larger than 1048576 bytes, more than a settings file ever holds";
    const std::string overCap = sized("over-cap.json", 1024 * 1024 + 1);
    EXPECT_EQ(readSettingsFile(overCap).error(), overCap + tooLarge);
    // The second argument only changes what the message calls the file; the limit stays the same.
    EXPECT_EQ(readSettingsFile(overCap, "units file").error(),
              overCap + " is larger than 1048576 bytes, more than a units file ever holds");
    // 3 GiB, or 3221225472 bytes, is more than a signed 32-bit size can hold, so a size cut to 32
    // bits would show up here. The ull suffix is needed because 3 << 30 overflows an int.
    const std::string sparse = sized("sparse.json", 3ull << 30);
    EXPECT_EQ(readSettingsFile(sparse).error(), sparse + tooLarge);

    // Reading this device would give an empty text and /dev/zero would never end, so the type of
    // the file has to decide, not its size or content.
    EXPECT_EQ(readSettingsFile("/dev/null").error(), "/dev/null is not a regular file");
    EXPECT_EQ(readSettingsFile("/dev/zero").error(), "/dev/zero is not a regular file");
}

}  // namespace
}  // namespace vextan
