#include "cli/settings_form.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cli/console_window.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "registers/core.h"
#include "registers/panel_items.h"
#include "registers/plain_form.h"
#include "sim.h"

namespace vextan::cli {
namespace {

/// Names a parameterised test after the `name` member of its parameter.
struct ByName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return p.param.name;
    }
};

using Json = nlohmann::json;

/// A window of plain fields with a core over it; nothing is sent.
struct Form {
    sim::Pump pump;
    sim::FakeWindow win;
    PlainForm form;
    Core core{pump.port, pump, win, form.fields, PortNames("/nonexistent")};
};

/// An 868 MHz panel as a read leaves it, with a few values that test the edges.
void fill868(Form& f) {
    f.core.ModemFamily = 868;
    f.form.label("Label37").setText("Bellith");
    f.form.label("Label33").setText("1.7");
    f.form.label("Label57").setText("1D05");
    f.form.label("Label34").setText("13A20040A1B2C3");
    f.form.label("Label43").setText("10%");
    f.form.label("Label60").setText(
        "25\xB0"
        "C");
    f.form.hex("MaskEdit5").setText("0x7FFF");
    f.form.hex("MaskEdit6").setText("0x0");
    f.form.hex("MaskEdit7").setText("0xFF FF");
    f.form.list("ComboBox5").setIndex(4);
    f.form.list("ComboBox7").setIndex(3);
    f.form.list("ComboBox6").setIndex(7);  // a reply outside the list: no item
    f.form.list("ComboBox13").setIndex(4);
    f.form.list("ComboBox9").setIndex(1);
    f.form.hex("MaskEdit8").setText("0x00112233445566778899AABBCCDDEEFF");
}

TEST(SettingsJson, HoldsTheFamilyAndEachFieldByRegisterNameInPanelOrder) {
    Form f;
    fill868(f);
    const std::string expected =
        R"({"family":868,"series":0,"model":"Bellith","ATVR":"1.7","ATHV":"1D05",)"
        R"("ATSHSL":"13A20040A1B2C3","ATDC":"10%","ATTP":"25°C","ATID":"7FFF","ATDH":"0",)"
        R"("ATDL":"FF FF","ATPL":4,"ATBD":3,"ATNB":null,"ATD6D7":4,"ATEE":1})";
    EXPECT_EQ(settingsJson(f.core).dump(), expected);
}

TEST(SettingsText, ShowsTheFieldsAsTheWindowDoesWithoutTheKey) {
    Form f;
    fill868(f);
    const std::string expected =
        "Model: Bellith\n"
        "Firmware Version: 1.7\n"
        "Hardware Version: 1D05\n"
        "Serial Number: 13A20040A1B2C3\n"
        "Duty Cycle: 10%\n"
        "Temperature: 25°C\n"
        "Network ID: 0x7FFF\n"
        "Destination Address High: 0x0\n"
        "Destination Address Low: 0xFF FF\n"
        "RF Transmit Power Level: HIGHEST (316mW:25dBm)\n"
        "Interface Data Rate: 9600\n"
        "Parity: \n"
        "Flow Control: RS485 Mode (RS485 Modem Only)\n"
        "AES Encryption: ON\n";
    EXPECT_EQ(settingsText(f.core), expected);
}

TEST(SettingsText, CannotSteerTheTerminal) {
    Form f;
    f.core.ModemFamily = 920;
    f.form.label("Label37").setText("Quenta");
    f.form.label("Label45").setText("1.0\x1b[2J\x9d");
    EXPECT_NE(settingsText(f.core).find("Firmware Version: 1.0\\x1B[2J\\x9D\n"), std::string::npos);
}

/// Every writable field of the family in `from` equals the one in `to`.
void expectSameWritableFields(const Fields& from, const Fields& to, std::int32_t family) {
    const auto a = panelFields(from, family);
    const auto b = panelFields(to, family);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(std::string(a[i].key));
        switch (a[i].kind) {
            case FieldKind::Value:
                break;
            case FieldKind::ListText:
                EXPECT_EQ(a[i].list->text(), b[i].list->text());
                break;
            case FieldKind::ListIndex:
                EXPECT_EQ(a[i].list->index(), b[i].list->index());
                EXPECT_EQ(a[i].list->text(), b[i].list->text());
                break;
            case FieldKind::Hex:
                EXPECT_EQ(a[i].hex->text(), b[i].hex->text());
                break;
            case FieldKind::Key:
                break;  // never saved: see TheKeyIsLoadedOnlyWhenTheFileHoldsIt
        }
    }
}

struct FamilyCase {
    const char* name;
    std::int32_t family;
    void (*fill)(Form&);
    friend void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }
};

void fill24(Form& f) {
    f.core.ModemFamily = 24;
    f.core.ModemSeries = 3;
    f.form.list("ComboBox1").clearItems();
    for (const auto& item : items::kChannelSeries3) f.form.list("ComboBox1").addItem(item);
    f.form.list("ComboBox1").setText("1A");  // not an item: the text is what is exchanged
    f.form.hex("MaskEdit2").setText("0x3332");
    f.form.hex("MaskEdit1").setText("0x13A200");
    f.form.hex("MaskEdit3").setText("0x0");
    f.form.hex("MaskEdit4").setText("0xz");
    f.form.list("ComboBox2").setIndex(2);
    f.form.list("ComboBox3").setIndex(7);
    f.form.list("ComboBox4").setIndex(1);
    f.form.list("ComboBox12").setIndex(5);
    f.form.list("ComboBox8").setIndex(-1);
}

void fill920(Form& f) {
    f.core.ModemFamily = 920;
    f.form.list("ComboBox20").setText("5");
    f.form.hex("MaskEdit10").setText("0x10");
    f.form.hex("MaskEdit11").setText("0xFFFF");
    f.form.list("ComboBox14").setIndex(0);
    f.form.list("ComboBox10").setIndex(6);
    f.form.list("ComboBox11").setIndex(4);
    f.form.list("ComboBox15").setIndex(2);
}

class LoadRoundTrip : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(LoadRoundTrip, PutsBackWhatWasSaved) {
    const FamilyCase& c = GetParam();
    Form read;
    c.fill(read);
    // Through text, as a file would carry it.
    const Json file = Json::parse(settingsJson(read.core).dump(2));

    Form written;
    if (c.family == 24) {
        written.form.list("ComboBox1").clearItems();
        for (const auto& item : items::kChannelSeries3)
            written.form.list("ComboBox1").addItem(item);
    }
    EXPECT_EQ(loadSettings(file, written.form.fields, c.family).error(), "");
    expectSameWritableFields(read.form.fields, written.form.fields, c.family);
}

INSTANTIATE_TEST_SUITE_P(Cli, LoadRoundTrip,
                         ::testing::Values(FamilyCase{"Corvane", 24, fill24},
                                           FamilyCase{"Bellith", 868, fill868},
                                           FamilyCase{"Quenta", 920, fill920}),
                         ByName{});

TEST(LoadSettings, TheKeyIsLoadedOnlyWhenTheFileHoldsIt) {
    Form read;
    fill868(read);
    Json file = settingsJson(read.core);
    ASSERT_FALSE(file.contains("ATKY"));

    Form written;
    written.form.hex("MaskEdit8").setText("0x1");
    ASSERT_EQ(loadSettings(file, written.form.fields, 868).error(), "");
    EXPECT_EQ(written.form.hex("MaskEdit8").text(), "0x1" + std::string(31, ' '));

    file["ATKY"] = "00112233445566778899aabbccddeeff";
    ASSERT_EQ(loadSettings(file, written.form.fields, 868).error(), "");
    EXPECT_EQ(written.form.hex("MaskEdit8").text(), "0x00112233445566778899aabbccddeeff");
}

struct BadFile {
    const char* name;
    const char* change;  // JSON merged into a good 868 MHz file
    const char* remove;  // key taken out, or ""
    const char* error;
    friend void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }
};

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, AreRefusedNamingTheField) {
    const BadFile& b = GetParam();
    Form read;
    fill868(read);
    Json file = settingsJson(read.core);
    file.merge_patch(Json::parse(b.change));
    if (*b.remove != '\0') file.erase(b.remove);

    Form written;
    EXPECT_EQ(loadSettings(file, written.form.fields, 868).error(), b.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BadFiles,
    ::testing::Values(
        BadFile{"missing_field", "{}", "ATPL", "ATPL is missing"},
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
                "ATID must be at most 4 letters or digits, without \"0x\", not \"7FFFF\""},
        BadFile{"hex_with_prefix", R"({"ATDH":"0x12"})", "",
                "ATDH must be at most 8 letters or digits, without \"0x\", not \"0x12\""},
        BadFile{"hex_punctuation", R"({"ATDL":"FF-FF"})", "",
                "ATDL must be at most 8 letters or digits, without \"0x\", not \"FF-FF\""},
        BadFile{"hex_number", R"({"ATID":7})", "", "ATID must be a string of hex digits"},
        BadFile{"key_never_repeated", R"({"ATKY":"SECRET-KEY"})", "",
                "ATKY must be at most 32 letters or digits, without \"0x\""}),
    ByName{});

TEST(LoadSettings, TextListTakesOnlyWindows1252) {
    Form read;
    fill24(read);
    Json file = settingsJson(read.core);
    file["ATCH"] = "\xE2\x82\xAC";  // the euro sign has a Windows-1252 byte
    Form written;
    ASSERT_EQ(loadSettings(file, written.form.fields, 24).error(), "");
    EXPECT_EQ(written.form.list("ComboBox1").text(), "\x80");

    file["ATCH"] = "\xE4\xB8\xAD";  // a CJK character has none
    EXPECT_EQ(loadSettings(file, written.form.fields, 24).error(),
              "ATCH must be a string of Windows-1252 characters");
}

TEST(LoadSettings, RefusesATextThatAWriteWouldRefuseToSend) {
    struct Case {
        const char* name;
        std::string channel;  // UTF-8, as the file holds it
        std::string error;    // empty: loaded
    };
    const Case cases[] = {
        {"carriage return", "1\r", "ATCH must hold no control character"},
        {"other control", "C\x01", "ATCH must hold no control character"},
        {"delete", "\x7F", "ATCH must hold no control character"},
        {"undefined Windows-1252 byte", "\xC2\x81",
         "ATCH must be a string of Windows-1252 characters"},
        {"empty", "", "ATCH cannot be sent: Channel number is empty!"},
        {"longest that fits", std::string(94, 'C'), ""},
        {"one too long", std::string(95, 'C'),
         "ATCH cannot be sent: Channel number is too long: at most 94 characters can be sent!"},
    };
    Form read;
    fill24(read);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = settingsJson(read.core);
        file["ATCH"] = c.channel;
        Form written;
        EXPECT_EQ(loadSettings(file, written.form.fields, 24).error(), c.error);
    }
}

TEST(FileFamily, MustBeOneOfTheThree) {
    const Result<std::int32_t> family = fileFamily(Json::parse(R"({"family":920})"));
    ASSERT_TRUE(family.ok());
    EXPECT_EQ(*family, 920);
    EXPECT_EQ(family.error(), "");
    for (const char* text : {R"({"family":433})", R"({"family":"868"})", R"({})", "[868]"}) {
        const Result<std::int32_t> none = fileFamily(Json::parse(text));
        EXPECT_FALSE(none.ok()) << text;
        EXPECT_FALSE(none.error().empty()) << text;
    }
}

TEST(ConsoleText, EscapesControlsAndConvertsToUtf8) {
    EXPECT_EQ(consoleText("ATPL4\r"), "ATPL4\\r");
    EXPECT_EQ(consoleText("a\nb\tc"), "a\\nb\\tc");
    EXPECT_EQ(consoleText(std::string("\0\x1b\x7f", 3)), "\\x00\\x1B\\x7F");
    EXPECT_EQ(consoleText("\x81\x9b"), "\\x81\xE2\x80\xBA");  // 0x9B is a quote mark in 1252
    EXPECT_EQ(consoleText("25\xB0"
                          "C \x80"),
              "25\xC2\xB0"
              "C \xE2\x82\xAC");
}

TEST(ConsoleText, KeepsUtf8AndEscapesItsControls) {
    EXPECT_EQ(consoleTextUtf8("m\xC3\xB6"
                              "dem.json"),
              "m\xC3\xB6"
              "dem.json");
    EXPECT_EQ(consoleTextUtf8("a\rb\x1b[0m"), "a\\rb\\x1B[0m");
    EXPECT_EQ(consoleTextUtf8("\xC2\x9B"
                              "2J \xC2\xA0"),
              "\\x9B"
              "2J \xC2\xA0");
}

}  // namespace
}  // namespace vextan::cli
