/*
 * Compares two modems' settings, as JSON objects and as ModemSettings values, and copies over the
 * fields both ends must share. compareSettings() yields rows marked as differing or as must-match,
 * from which canTalk(), the table and the verdict follow. matchedSettings() takes the must-match
 * fields from a reference and the rest from the target, and comparing its result with the
 * reference confirms that the two can talk. Most tests start from modem24() and change a few
 * fields, so that each difference found has a known cause.
 */
#include "pairing/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "registers/tables.h"

// Two settings side by side: which fields differ, which of them keep the modems
// from talking, and what the key's line says.

namespace vextan::pairing {
namespace {

using Json = nlohmann::json;

// Each call parses a new object, so a test may change its copy freely. Hex fields and the channel
// are text, while other lists hold the index of the chosen item, such as 4 for ATPL. There is no
// ATKY: the key is added only where a test needs it.
Json modem24() {
    return Json::parse(R"({"format":1,"family":24,"series":1,"model":"Corvane","ATVR":"10CD",
        "ATHV":"1846","ATCH":"C","ATID":"3332","ATDH":"0","ATDL":"0","ATMY":"0","ATPL":4,
        "ATBD":3,"ATNB":0,"ATD6D7":0,"ATEE":0})");
}

// name becomes part of the test's name, so it must be letters and digits only.
struct Change {
    const char* name;
    const char* key;
    Json value;
    bool mustMatch;
};

class OneFieldChanged : public ::testing::TestWithParam<Change> {};

TEST_P(OneFieldChanged, IsMarkedAndJudged) {
    const Change& c = GetParam();
    Json other = modem24();
    other[c.key] = c.value;
    // The unchanged settings are the first side, the changed ones the second.
    const Comparison cmp = compareSettings(modem24(), other);
    const auto row = std::find_if(cmp.rows.begin(), cmp.rows.end(),
                                  [&](const CompareRow& r) { return r.key == c.key; });
    // Stops here if the key has no row, since the lines below read through the iterator.
    ASSERT_NE(row, cmp.rows.end());
    EXPECT_TRUE(row->differs);
    EXPECT_EQ(row->mustMatch, c.mustMatch);
    // One differing must-match field is enough to keep the modems from talking; any number of
    // other differences is not.
    EXPECT_EQ(cmp.canTalk(), !c.mustMatch);
    // Exactly one marked row shows that the change did not spill over into other fields.
    EXPECT_EQ(std::count_if(cmp.rows.begin(), cmp.rows.end(),
                            [](const CompareRow& r) { return r.differs; }),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, OneFieldChanged,
    ::testing::Values(Change{"NetworkId", "ATID", "1234", true},
                      Change{"Channel", "ATCH", "D", true}, Change{"Aes", "ATEE", 1, true},
                      Change{"Power", "ATPL", 2, false}, Change{"Address", "ATDL", "FFFF", false},
                      Change{"DataRate", "ATBD", 5, false},
                      Change{"Firmware", "ATVR", "10CE", false}),
    [](const ::testing::TestParamInfo<Change>& p) { return std::string(p.param.name); });

// The fields each family's record marks as must-match: the network ID, the channel
// (2.4 GHz) or hopping channel (920 MHz), and AES encryption where a family has it.
TEST(Compare, EachFamilysMustMatchFieldsAreThoseOfItsRecord) {
    // The keys are listed in the order in which familyRows() gives them, since comparing vectors
    // also compares order. 868 has no channel field here, and 920 has no AES field.
    const std::pair<std::int32_t, std::vector<std::string>> cases[] = {
        {24, {"ATCH", "ATID", "ATEE"}}, {868, {"ATID", "ATEE"}}, {920, {"ATHP", "ATID"}}};
    for (const auto& [family, expected] : cases) {
        SCOPED_TRACE(family);
        std::vector<std::string> marked;
        for (const FieldRow& row : familyRows(family)) {
            if (mustMatch(family, row.reg->key)) marked.emplace_back(row.reg->key);
        }
        EXPECT_EQ(marked, expected);
        // The family is not among the rows walked above, or it would have been collected too, yet
        // it must match all the same.
        EXPECT_TRUE(mustMatch(family, "family"));
    }
}

TEST(Compare, HexValuesAreNumbersAndTextListsIgnoreCase) {
    Json other = modem24();
    // The leading zero does not change the number, so "03332" equals "3332"; the channel "c" is
    // the list item "C".
    other["ATID"] = "03332";
    other["ATCH"] = "c";
    const Comparison cmp = compareSettings(modem24(), other);
    EXPECT_TRUE(cmp.canTalk());
    for (const CompareRow& row : cmp.rows) EXPECT_FALSE(row.differs) << row.key;
}

TEST(Compare, AnotherFamilyIsTheOneMismatch) {
    const Json other = Json::parse(
        R"({"format":1,"family":868,"model":"Bellith","ATID":"3332","ATEE":0,"ATKY":"x"})");
    const Comparison cmp = compareSettings(modem24(), other);
    // Fields that only one family has, such as ATCH, do not add mismatches of their own. The
    // family row comes first and shows the band as text, not the number 24 or 868.
    EXPECT_EQ(cmp.mismatched, std::vector<std::string>{"Family"});
    EXPECT_EQ(cmp.rows.front().first, "2.4 GHz");
    EXPECT_EQ(cmp.rows.front().second, "868 MHz");
}

TEST(Compare, TheKeyCannotBeComparedAndIsNeverShown) {
    Json withKey = modem24();
    // Only one side holds a key, yet this is not reported as a difference: both cells read "cannot
    // be compared".
    withKey["ATKY"] = "000102030405060708090A0B0C0D0E0F";
    const Comparison cmp = compareSettings(withKey, modem24());
    const std::string table = comparisonTable(cmp, "a.json", "port:COM2");
    const std::string verdict = comparisonVerdict(cmp);
    // Searching for the first digits only also catches a key that was shortened before printing.
    EXPECT_EQ(table.find("000102030405"), std::string::npos);
    EXPECT_NE(table.find("AES Encryption Key"), std::string::npos);
    EXPECT_NE(table.find("cannot be compared  cannot be compared"), std::string::npos);
    EXPECT_NE(verdict.find("AES Encryption Key: cannot be compared"), std::string::npos);
    // An unknown key does not count against the pair, so the answer covers only what can be
    // compared.
    EXPECT_TRUE(cmp.canTalk());
}

TEST(Compare, TheTableMarksDifferencesAndTheFieldsThatMustMatch) {
    Json other = modem24();
    other["ATID"] = "1234";
    other["ATPL"] = 0;
    const Comparison cmp = compareSettings(modem24(), other);
    const std::string table = comparisonTable(cmp, "A", "B");
    // The first three columns belong to the marks: '*' for a difference, '!' for a field that must
    // match, then a blank. Network ID has both, Family only the second and the power level only
    // the first.
    EXPECT_EQ(table.substr(0, table.find('\n')).find("Field"), 3U);
    EXPECT_NE(table.find("\n*! Network ID"), std::string::npos) << table;
    EXPECT_NE(table.find("0x3332"), std::string::npos);
    EXPECT_NE(table.find("0x1234"), std::string::npos);
    EXPECT_NE(table.find("\n ! Family"), std::string::npos) << table;
    // List fields are shown by their item's text, so index 4 reads HIGHEST and 0 reads LOWEST. The
    // blanks between the columns are part of the expected text, so a change of column width fails
    // here.
    EXPECT_NE(table.find("\n*  RF Transmit Power Level   HIGHEST             LOWEST\n"),
              std::string::npos)
        << table;
    // The power level differs as well but is left out of the verdict, which names only must-match
    // fields. The line about the key appears although neither side holds one.
    EXPECT_EQ(comparisonVerdict(cmp),
              "must match: Network ID differs\nThese modems cannot talk.\n"
              "AES Encryption Key: cannot be compared, since a modem never tells its key.\n");
}

TEST(Matched, TakesOnlyTheFieldsThatMustMatch) {
    Json reference = modem24();
    reference["ATID"] = "1234";
    reference["ATCH"] = "F";
    reference["ATEE"] = 1;
    // ATDL and ATPL are changed in the reference to show that they are not carried over: the
    // result keeps the target's "0" and 4.
    reference["ATDL"] = "5";
    reference["ATPL"] = 1;
    Json target = modem24();
    // A value found only in the target must survive the match.
    target["ATMY"] = "7";
    const Json matched = matchedSettings(reference, target);
    EXPECT_EQ(matched["ATID"], "1234");
    EXPECT_EQ(matched["ATCH"], "F");
    EXPECT_EQ(matched["ATEE"], 1);
    EXPECT_EQ(matched["ATDL"], "0");
    EXPECT_EQ(matched["ATMY"], "7");
    EXPECT_EQ(matched["ATPL"], 4);
    EXPECT_TRUE(compareSettings(reference, matched).canTalk());
}

/// A 2.4 GHz modem's settings value as a read of `modem24()` leaves them.
ModemSettings value24(std::uint8_t series) {
    ModemSettings settings(24, series);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(takeSettingsObject(modem24(), settings));
    return settings;
}

TEST(CompareValues, JudgeTwoModemsAsTheirFilesAre) {
    ModemSettings other = value24(1);
    other.setHex("ATID", "0x1234");
    other.setIndex("ATPL", 2);
    const Comparison cmp = compareSettings(value24(1), other);
    EXPECT_EQ(cmp.mismatched, std::vector<std::string>{"Network ID"});
    // Network ID and power level both differ, but only the first is listed as a mismatch.
    EXPECT_EQ(std::count_if(cmp.rows.begin(), cmp.rows.end(),
                            [](const CompareRow& r) { return r.differs; }),
              2);
    // Set although modem24() supplies no key, so it does not mean that a key value is present.
    EXPECT_TRUE(cmp.hasKey);
}

TEST(MatchedValues, TakeOnlyTheFieldsThatMustMatchUnderTheTargetsRules) {
    // Reference and target differ in series on purpose: the values come from the reference, but
    // whether they may be set is judged by the target's series.
    ModemSettings reference = value24(3);
    reference.setHex("ATID", "0x1234");
    reference.setListText("ATCH", "F");
    reference.setIndex("ATEE", 1);
    reference.setHex("ATDL", "0x5");
    reference.setIndex("ATPL", 1);
    ModemSettings target = value24(1);
    target.setHex("ATMY", "0x7");
    const Result<ModemSettings> matched = matchedSettings(reference, target);
    // The result holds either settings or an error, so it must be checked before the value is
    // read.
    ASSERT_TRUE(matched) << matched.error();
    // hexDigits() gives the digits without the "0x" they were set with.
    EXPECT_EQ(matched->hexDigits("ATID"), "1234");
    EXPECT_EQ(matched->list("ATCH").text, "F");
    EXPECT_EQ(matched->list("ATEE").index, 1);
    EXPECT_EQ(matched->hexDigits("ATDL"), "0");
    EXPECT_EQ(matched->hexDigits("ATMY"), "7");
    EXPECT_EQ(matched->list("ATPL").index, 4);
    EXPECT_TRUE(compareSettings(reference, *matched).canTalk());

    // A channel that only series 3 has cannot be written to a modem of series 1.
    reference.setListText("ATCH", "19");
    // The whole match fails with a message naming the field, the range allowed and the value,
    // rather than leaving the channel out and returning settings that could not talk.
    EXPECT_EQ(matchedSettings(reference, target).error(),
              "ATCH must be an item of its list (\"C\" to \"17\"), not \"19\"");
}

}  // namespace
}  // namespace vextan::pairing
