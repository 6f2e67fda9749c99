/*
 * Exercises ModemSettings with no form, core or port. Values are set by register key through the
 * setter for their kind, read back through the matching getter, and turned into a JSON object and
 * back by settingsObject and takeSettingsObject. The family given at construction decides which
 * keys exist, and the series which channel list applies. On the JSON side the tests hold two
 * rules: an object is taken whole or not at all, and the key is left out when writing although it
 * is accepted when taking.
 */
#include "registers/modem_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registers/panel_items.h"
#include "registers/tables.h"

// A modem's settings as a value: what each register holds as the window starts, the
// rules of its fields, the lists of a series, the checks of a settings file's values
// and the file object, all from the family record and without any field.

namespace vextan {
namespace {

using Json = nlohmann::json;

TEST(ModemSettings, HoldsEachRegisterOfTheFamilyAsThePanelStarts) {
    const ModemSettings bellith(868);
    EXPECT_EQ(bellith.family(), 868);
    EXPECT_EQ(bellith.model(), "MODEM");
    // Hex values are held at full width, with a blank for each position not filled in: 4 for the
    // network ID, 32 for the key.
    EXPECT_EQ(bellith.hexPositions("ATID"), "    ");
    EXPECT_EQ(bellith.hexPositions("ATKY"), std::string(32, ' '));
    EXPECT_EQ(bellith.list("ATPL"), (ListValue{0, "LOWEST (1mW:0dBm)"}));
    // Not every list starts at its first item: encryption starts as item 1.
    EXPECT_EQ(bellith.list("ATEE"), (ListValue{1, "ON"}));
    // A reported value starts as the caption of its label, not as an empty text, so an empty check
    // does not tell whether it has been read.
    EXPECT_EQ(bellith.reported("ATVR"), "Firmware Version");
    EXPECT_EQ(bellith.items("ATBD"), items::kDataRate);
    // Another family's register, and one that is only written with a fixed value.
    EXPECT_FALSE(bellith.holds("ATCH"));
    EXPECT_FALSE(ModemSettings(920).holds("ATRP"));
    // The other tests use ATID in all three families, so its absence shows that neither an unknown
    // family number nor a default object has any record behind it.
    EXPECT_FALSE(ModemSettings(4711).holds("ATID"));
    EXPECT_FALSE(ModemSettings().holds("ATID"));
}

struct HexCase {
    std::string typed;
    std::string positions;  ///< of the 4-position network ID
    // The positions without their trailing blanks; a blank between digits stays.
    std::string digits;
};

class HexLayout : public testing::TestWithParam<HexCase> {};

TEST_P(HexLayout, LaysATypedTextOverThePositionsAsTheFieldDoes) {
    ModemSettings settings(24);
    settings.setHex("ATID", GetParam().typed);
    EXPECT_EQ(settings.hexPositions("ATID"), GetParam().positions);
    EXPECT_EQ(settings.hexDigits("ATID"), GetParam().digits);
}

// A "0x" in front is dropped, so "0x12" and "12" give the same result. Digits beyond the fourth
// position are lost: "0x123456" becomes "1234". A character that is no hex digit still uses up its
// position, so "0x1-2" is held as "1 2 " and its digits are "1 2".
INSTANTIATE_TEST_SUITE_P(Cases, HexLayout,
                         testing::Values(HexCase{"0x12", "12  ", "12"}, HexCase{"12", "12  ", "12"},
                                         HexCase{"0x3332", "3332", "3332"},
                                         HexCase{"0x123456", "1234", "1234"},
                                         HexCase{"0x1-2", "1 2 ", "1 2"}, HexCase{"", "    ", ""}));

TEST(ModemSettings, ChoosesListItemsByNumberOrByTheirText) {
    ModemSettings settings(24);
    settings.setIndex("ATPL", 3);
    EXPECT_EQ(settings.list("ATPL"), (ListValue{3, "HIGH"}));
    // A number outside the list leaves no item and no text, as the list does.
    settings.setIndex("ATPL", 5);
    EXPECT_EQ(settings.list("ATPL"), (ListValue{-1, ""}));
    // A text that is an item selects it: in the list C, D, E, F, 10 and so on, "10" has index 4.
    settings.setListText("ATCH", "10");
    EXPECT_EQ(settings.list("ATCH"), (ListValue{4, "10"}));
    // A typed text that is no item is held as typed: the write sends it.
    settings.setListText("ATCH", "1A");
    // Index -1 stands for two states, an empty list field and a typed text outside the list; only
    // the text tells them apart.
    EXPECT_EQ(settings.list("ATCH"), (ListValue{-1, "1A"}));
}

TEST(ModemSettings, ASeriesBringsItsOwnListsAndKeepsWhatTheyShow) {
    ModemSettings settings(24);
    settings.setListText("ATCH", "C");
    EXPECT_EQ(settings.list("ATCH").index, 0);
    // The text is kept and the index is looked up again: "C" goes from 0 to 1 because the series 3
    // list starts with "B". An index remembered across setSeries would point at another channel.
    settings.setSeries(3);
    EXPECT_EQ(settings.series(), 3);
    EXPECT_EQ(settings.items("ATCH"), items::kChannelSeries3);
    EXPECT_EQ(settings.list("ATCH"), (ListValue{1, "C"}));
    settings.setListText("ATCH", "19");
    EXPECT_EQ(settings.list("ATCH").index, 14);
}

TEST(ModemSettings, ReportedValuesAreSetOnlyAsReadAndKindsDoNotMix) {
    ModemSettings settings(868);
    // A setter for another kind of value leaves the register as it was and reports nothing, so a
    // caller that picks the wrong one gets no sign of it.
    settings.setHex("ATVR", "0x12");
    settings.setListText("ATVR", "12");
    EXPECT_EQ(settings.reported("ATVR"), "Firmware Version");
    settings.setReported("ATVR", "1.7");
    EXPECT_EQ(settings.reported("ATVR"), "1.7");
    settings.setReported("ATID", "x");
    settings.setIndex("ATID", 1);
    EXPECT_EQ(settings.hexPositions("ATID"), "    ");
}

struct FileValueCase {
    std::int32_t family;
    std::string key;
    Json value;
    std::string error;  ///< empty: taken
};

// The value is printed as JSON so that the number 4 and the string "4", which ATPL treats
// differently, can be told apart in a failure.
void PrintTo(const FileValueCase& c, std::ostream* out) {
    *out << c.family << " " << c.key << " " << c.value.dump();
}

class FileValue : public testing::TestWithParam<FileValueCase> {};

TEST_P(FileValue, IsCheckedAgainstTheRuleOfItsRegister) {
    const FileValueCase& c = GetParam();
    // Series 3 makes the ATCH cases run against the list that ends at "19"; the other families
    // have no series and take 0.
    const ModemSettings settings(c.family, c.family == 24 ? 3 : 0);
    const FieldRow* row = findRow(c.family, c.key);
    // An assertion, not an expectation, because the row is dereferenced on the next line.
    ASSERT_NE(row, nullptr);
    const Result<void> checked = checkFileValue(*row, settings.items(c.key), c.value);
    // The error text is empty for an accepted value, so the same string decides what ok() must
    // return.
    EXPECT_EQ(checked.error(), c.error);
    EXPECT_EQ(checked.ok(), c.error.empty());
}

// A file is held to stricter rules than a typed text: setHex drops "0x" and extra digits and
// setListText keeps "1A", but here all three are errors. ATPL and ATD6D7 are given by item number,
// ATCH and ATHP by the item's text. The check for control characters comes before the one for hex
// digits, so "1\r" gets the more exact message.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileValue,
    testing::Values(FileValueCase{868, "ATID", "7FFF", ""}, FileValueCase{868, "ATID", "f", ""},
                    FileValueCase{868, "ATID", "12345",
                                  "ATID must be 1 to 4 hex digits, without \"0x\", not \"12345\""},
                    FileValueCase{868, "ATID", "0x12",
                                  "ATID must be 1 to 4 hex digits, without \"0x\", not \"0x12\""},
                    FileValueCase{868, "ATID", "",
                                  "ATID must be 1 to 4 hex digits, without \"0x\", not \"\""},
                    FileValueCase{868, "ATID", 12, "ATID must be a string of hex digits"},
                    FileValueCase{868, "ATID", "1\r", "ATID holds a control character: \"1\\r\""},
                    FileValueCase{868, "ATDL", "13A20040", ""},
                    FileValueCase{868, "ATKY", std::string(32, 'a'), ""},
                    // The key's value is never repeated in a message.
                    FileValueCase{868, "ATKY", "00112233", "ATKY must be exactly 32 hex digits"},
                    FileValueCase{868, "ATKY", std::string(31, 'a') + "g",
                                  "ATKY must be exactly 32 hex digits"},
                    FileValueCase{868, "ATPL", 4, ""}, FileValueCase{868, "ATPL", nullptr, ""},
                    FileValueCase{868, "ATPL", 5,
                                  "ATPL must be an item number from 0 to 4, or null for no item"},
                    FileValueCase{868, "ATPL", -1,
                                  "ATPL must be an item number from 0 to 4, or null for no item"},
                    FileValueCase{868, "ATPL", "4",
                                  "ATPL must be an item number from 0 to 4, or null for no item"},
                    FileValueCase{868, "ATD6D7", 5, ""}, FileValueCase{868, "ATVR", "1.7", ""},
                    FileValueCase{868, "ATVR", 17, "ATVR must be a string"},
                    // Series 3 has the channel 19 that series 1 and 2 lack.
                    FileValueCase{24, "ATCH", "19", ""},
                    FileValueCase{24, "ATCH", "1A",
                                  "ATCH must be an item of its list (\"B\" to \"19\"), not \"1A\""},
                    FileValueCase{24, "ATCH", 12, "ATCH must be a string"},
                    FileValueCase{920, "ATHP", "6", ""},
                    FileValueCase{920, "ATHP", "7",
                                  "ATHP must be an item of its list (\"0\" to \"6\"), not \"7\""}));

/// A 2.4 GHz modem of series 3 as a read leaves it.
ModemSettings corvane() {
    // Series 3 is given at construction because the channel "19" set below is an item of its list
    // alone.
    ModemSettings settings(24, 3);
    settings.setModel("Corvane - Series 3");
    settings.setReported("ATVR", "10A5");
    settings.setReported("ATHV", "424C");
    settings.setReported("ATSHSL", "13A20040A1B2C3");
    settings.setListText("ATCH", "19");
    settings.setHex("ATID", "0x3332");
    settings.setHex("ATDH", "0x13A200");
    settings.setHex("ATDL", "0x0");
    settings.setHex("ATMY", "0xbeef");
    settings.setIndex("ATPL", 2);
    settings.setIndex("ATBD", 7);
    settings.setIndex("ATNB", 9);  // a reply outside the list: no item
    settings.setIndex("ATD6D7", 3);
    settings.setIndex("ATEE", 1);
    // Set so that the tests can show that the key does not get into the file object.
    settings.setHex("ATKY", "0x00112233445566778899AABBCCDDEEFF");
    return settings;
}

TEST(ModemSettings, ItsFileObjectHoldsEveryFieldButTheKeyInPanelOrder) {
    // An ordered_json keeps the order of insertion, which the comparison with panel order needs; a
    // plain nlohmann::json would sort the keys.
    const nlohmann::ordered_json object = settingsObject(corvane());
    // Hex values are written as digits without prefix or padding and in the case they were typed
    // ("beef"). ATNB has no item and becomes null.
    EXPECT_EQ(object.dump(),
              R"({"format":1,"family":24,"series":3,"model":"Corvane - Series 3","ATVR":"10A5",)"
              R"("ATHV":"424C","ATSHSL":"13A20040A1B2C3","ATCH":"19","ATID":"3332",)"
              R"("ATDH":"13A200","ATDL":"0","ATMY":"beef","ATPL":2,"ATBD":7,"ATNB":null,)"
              R"("ATD6D7":3,"ATEE":1})");
    EXPECT_EQ(object.dump().find("00112233"), std::string::npos);
}

TEST(ModemSettings, TakesAFileObjectBackWithoutItsReportedValuesOrTheKey) {
    const ModemSettings read = corvane();
    ModemSettings taken(24, 3);
    // The trip through text turns the ordered object into a plain Json with sorted keys, so taking
    // it cannot depend on panel order.
    ASSERT_TRUE(takeSettingsObject(Json::parse(settingsObject(read).dump()), taken));
    read.forEach([&](const FieldRow& row, const RegisterValue& value) {
        const std::string_view key = row.reg->key;
        // Labels and the key are compared with a fresh object of the same family and series:
        // values reported by a modem are not taken from a file, and the object holds no key to
        // take.
        if (row.reg->kind == ValueKind::Label || row.reg->kind == ValueKind::WriteOnlyKey) {
            EXPECT_EQ(*taken.value(key), *ModemSettings(24, 3).value(key)) << key;
        } else {
            EXPECT_EQ(*taken.value(key), value) << key;
        }
    });
}

TEST(ModemSettings, ARefusedFileObjectChangesNothing) {
    const ModemSettings before = corvane();
    ModemSettings settings = before;
    // The good values come first in panel order; the bad one is last.
    const Json object = Json::parse(R"({"family":24,"ATID":"1","ATPL":0,"ATEE":2})");
    EXPECT_EQ(takeSettingsObject(object, settings).error(),
              "ATEE must be an item number from 0 to 1, or null for no item");
    // The values have to be checked before the first one is stored. Otherwise ATID "1" and ATPL 0
    // would already be in place when ATEE 2, outside 0 to 1, is refused.
    EXPECT_EQ(settings, before);
    // ATDT is a register of the 920 family. A key the family lacks is an error, not something to
    // skip.
    EXPECT_EQ(checkSettingsObject(Json::parse(R"({"family":24,"ATDT":"1"})"), settings).error(),
              "ATDT is no field of the 2.4 GHz family");
    EXPECT_EQ(settings, before);
}

TEST(ModemSettings, AFileObjectsNullLeavesTheListWithoutAnItem) {
    ModemSettings settings(868);
    // An item is chosen first so that the null has something to clear.
    settings.setIndex("ATD6D7", 2);
    ASSERT_TRUE(takeSettingsObject(
        Json::parse(R"({"ATD6D7":null,"ATKY":")" + std::string(32, 'F') + "\"}"), settings));
    EXPECT_EQ(settings.list("ATD6D7"), (ListValue{-1, ""}));
    // The object names neither format nor family and is still taken, together with its key.
    EXPECT_EQ(settings.hexPositions("ATKY"), std::string(32, 'F'));
}

}  // namespace
}  // namespace vextan
