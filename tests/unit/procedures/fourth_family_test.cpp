/*
 * Follows a family registered at run time from lookup through the modem procedures to files and
 * pairing. The lookups know family 433 while a FamilyRegistration lives and forget it once that
 * object is destroyed. Tests with a modem share a bench that ties registration, modem model and
 * rig together; several call its read() first, so that the panel holds the modem's values before
 * they edit it. Results are then checked on the form, in the text sent and in the values the modem
 * saved. The pairing test works on JSON settings alone and needs no modem.
 */
#include "fourth_family.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "by_register.h"
#include "emulated.h"
#include "pairing/compare.h"
#include "recovery/recovery.h"
#include "registers/settings_file.h"
#include "registers/tables.h"

// A family that the program does not ship, registered from its record alone
// (tests/support/fourth_family.h) with a profile for the modem model. Identification,
// Read, Write, Verify, a settings file, Compare and pairing then work on it with
// nothing else told about it.

namespace vextan {
namespace {

using test::controlOf;
using test::fourthModem;
using test::Rig;

const Family& kFourth = test::kFourthFamily;

/// The family registered before the form is built, and gone after the test.
struct FourthFamilyBench {
    // Members are built in this order and destroyed in reverse, so the registration must stay
    // first: the form is built while the family is known, and the rig is gone before the
    // registration ends.
    FamilyRegistration registration{kFourth};
    sim::ModemPeer modem{fourthModem()};
    Rig rig{modem};

    // Fills the panel from the modem, then clears the lines, messages and sent text, so that a
    // later sentText() starts with the "+++" of the procedure under test.
    void read() {
        ASSERT_TRUE(readSettings(rig.core)) << "Read Settings failed";
        rig.win.lines.clear();
        rig.win.messages.clear();
        rig.pump.port.clearSent();
    }
};

TEST(FourthFamily, IsKnownByEveryQuestionAboutFamilies) {
    FamilyRegistration registration(kFourth);
    // The list of codes is put together from the registered families: the new one goes last and
    // takes over the "or" that stands before 920 without it.
    EXPECT_EQ(familyCodes(), "24, 868, 920 or 433");
    EXPECT_EQ(familyName(433), "433 MHz");
    EXPECT_TRUE(isFamily(433));
    const auto type = modemTypeOf("7701");
    ASSERT_TRUE(type.has_value());
    EXPECT_EQ(type->family, 433);
    EXPECT_EQ(type->model, "Tessaly");
    ASSERT_EQ(readSequence(433).size(), 7u);
    EXPECT_EQ(readSequence(433)[3]->control, "T4Retries");
    EXPECT_EQ(writeSequence(433).back()->control, "T4Rate");
    // A file that names just its family is enough for the parser, which has to know 433 to accept
    // it; register values are judged later by checkSettingsFile.
    const Result<SettingsFile> parsed = parseSettingsFile(R"({"family": 433})");
    ASSERT_TRUE(parsed) << parsed.error();
}

TEST(FourthFamily, IsForgottenWhenItsRegistrationEnds) {
    { FamilyRegistration registration(kFourth); }
    // The inner block has already run the registration's destructor, so these lookups see the
    // shipped families alone.
    EXPECT_FALSE(isFamily(433));
    EXPECT_EQ(familyCodes(), "24, 868 or 920");
    EXPECT_FALSE(modemTypeOf("7701").has_value());
}

TEST(FourthFamily, ReadIdentifiesTheModemAndFillsItsPanel) {
    FourthFamilyBench bench;
    // These presets differ from the model's own values, for example RR 7 against its usual 3, so
    // the panel checks below can't pass on defaults.
    ASSERT_TRUE(bench.modem.modem().preset("ID", "BEEF"));
    ASSERT_TRUE(bench.modem.modem().preset("RR", "7"));
    ASSERT_TRUE(bench.modem.modem().preset("PL", "2"));
    ASSERT_TRUE(bench.modem.modem().preset("HS", "3"));
    Rig& rig = bench.rig;

    // Calls readSettings directly because bench.read() would clear the sent text and the messages
    // that are checked below.
    ASSERT_TRUE(readSettings(rig.core));
    EXPECT_EQ(rig.core.modemFamily, 433);
    // ATHV goes first since its reply, 7701, decides the family and with it the registers asked
    // for next.
    EXPECT_EQ(rig.pump.port.sentText(),
              "+++ATHV\rATVR\rATSH\rATSL\rATID\rATRR\rATHS\rATPL\rATBD\rATCN\r");
    EXPECT_EQ(rig.form.label("modemModelLabel").text(), "Tessaly");
    EXPECT_TRUE(rig.form.control("T4GroupBox").isVisible());
    EXPECT_FALSE(rig.form.control("panel24").isVisible());
    EXPECT_EQ(rig.form.label(controlOf(433, "ATHV")).text(), "7701");
    EXPECT_EQ(rig.form.label(controlOf(433, "ATVR")).text(), "3001");
    EXPECT_EQ(rig.form.hex(controlOf(433, "ATID")).text(), "0xBEEF");
    // A masked field keeps the unfilled positions as blanks.
    EXPECT_EQ(rig.form.hex(controlOf(433, "ATRR")).text(), "0x7 ");
    EXPECT_EQ(rig.form.list(controlOf(433, "ATPL")).text(), "MID");
    EXPECT_EQ(rig.form.list(controlOf(433, "ATHS")).text(), "D");
    EXPECT_EQ(rig.form.list(controlOf(433, "ATBD")).text(), "9600");
    EXPECT_EQ(rig.win.messages.back(), "Reading modem settings complete!");
}

TEST(FourthFamily, WriteSendsItsWriteOrderAndTheModemHoldsIt) {
    FourthFamilyBench bench;
    bench.read();
    Rig& rig = bench.rig;
    rig.form.hex(controlOf(433, "ATID")).setText("0x1234");
    rig.form.hex(controlOf(433, "ATRR")).setText("0xA");
    rig.form.list(controlOf(433, "ATPL")).setIndex(4);

    ASSERT_TRUE(writeSettings(rig.core));
    // Every setting is sent, edited or not: HS0 and BD3 come unchanged from the read. The
    // two-digit retries field holding "A" sends its blank too, as "ATRRA ", yet the modem saves
    // "A". ATWR must follow the last setting and come before ATCN.
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATID1234\rATRRA \rATHS0\rATPL4\rATBD3\rATWR\rATCN\r");
    emulator::Modem& modem = bench.modem.modem();
    EXPECT_EQ(modem.savedValue("ID"), "1234");
    EXPECT_EQ(modem.savedValue("RR"), "A");
    EXPECT_EQ(modem.savedValue("PL"), "4");
    EXPECT_EQ(rig.win.messages.back(), "Writing modem settings complete!");
}

TEST(FourthFamily, VerifyComparesItsFieldsWithTheModem) {
    FourthFamilyBench bench;
    bench.read();
    Rig& rig = bench.rig;

    const Verification same = verifySettings(rig.core);
    ASSERT_TRUE(same.outcome) << same.outcome.message();
    EXPECT_TRUE(same.differences.empty());

    rig.form.hex(controlOf(433, "ATRR")).setText("0x9");
    const Verification differs = verifySettings(rig.core);
    ASSERT_TRUE(differs.outcome) << differs.outcome.message();
    // Just the edited field is reported, and without its padding: the field's text is "0x9 " but
    // the difference says 0x9.
    EXPECT_EQ(differs.differences, std::vector<std::string>{"Retries: panel 0x9, modem 0x3"});
    // The panel is what was checked: it keeps the value the operator typed.
    EXPECT_EQ(rig.form.hex(controlOf(433, "ATRR")).text(), "0x9 ");
}

TEST(FourthFamily, SettingsFileRoundTrips) {
    FourthFamilyBench bench;
    bench.read();
    Rig& rig = bench.rig;
    // These edits are never written to the modem, so finding them in the file shows that it is
    // made from the panel.
    rig.form.hex(controlOf(433, "ATID")).setText("0xCAFE");
    rig.form.list(controlOf(433, "ATPL")).setIndex(3);

    const Result<std::string> text = settingsFileText(rig.core);
    ASSERT_TRUE(text) << text.error();
    const Result<SettingsFile> file = parseSettingsFile(*text);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->family, 433);
    ASSERT_TRUE(checkSettingsFile(*file));

    // Another window takes the file as if it had read the modem itself.
    sim::ModemPeer other{fourthModem()};
    // This rig is not connected and reads nothing, so the family, the visible panel and the model
    // name can come only from the file. The bench's registration is still alive and serves this
    // form as well.
    Rig fresh(other, false);
    const Result<void> adopted = adoptSettingsFile(*file, fresh.core);
    ASSERT_TRUE(adopted) << adopted.error();
    EXPECT_EQ(fresh.core.modemFamily, 433);
    EXPECT_TRUE(fresh.form.control("T4GroupBox").isVisible());
    EXPECT_EQ(fresh.form.hex(controlOf(433, "ATID")).text(), "0xCAFE");
    EXPECT_EQ(fresh.form.hex(controlOf(433, "ATRR")).text(), "0x3 ");
    EXPECT_EQ(fresh.form.list(controlOf(433, "ATPL")).text(), "HIGH");
    EXPECT_EQ(fresh.form.label("modemModelLabel").text(), "Tessaly");

    // A field's width is its register's: three digits do not fit the retries.
    nlohmann::json wide = file->json;
    wide["ATRR"] = "123";
    // The parser lets the long value through; the refusal comes from checkSettingsFile, so a
    // caller has to run both before adopting a file.
    const Result<SettingsFile> tooWide = parseSettingsFile(wide.dump());
    ASSERT_TRUE(tooWide);
    const Result<void> refused = checkSettingsFile(*tooWide);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "ATRR must be 1 to 2 hex digits, without \"0x\", not \"123\"");
}

TEST(FourthFamily, BroadcastFillsItsAddressField) {
    FourthFamilyBench bench;
    bench.read();
    fillBroadcast(bench.rig.core, 433);
    // This family broadcasts through its ATID field, whereas the 24, 868 and 920 panels leave ATID
    // as it was.
    EXPECT_EQ(bench.rig.form.hex(controlOf(433, "ATID")).text(), "0xFFFF");
}

TEST(FourthFamily, ForceModeSendsItsOwnCommands) {
    FourthFamilyBench bench;
    // No read comes first: the family is passed in, so no ATHV is sent and the mode command
    // follows "+++" directly. ATWR then makes the modem keep IF 2.
    ASSERT_TRUE(forceInterfaceMode(bench.rig.core, InterfaceMode::RS422, 433));
    EXPECT_EQ(bench.rig.pump.port.sentText(), "+++ATIF2\rATWR\rATCN\r");
    EXPECT_EQ(bench.modem.modem().savedValue("IF"), "2");
}

// Its own must-match register keeps two of its modems apart like the network ID:
// Compare flags it, says they cannot talk, and pairing copies it; a register that
// need not match differs without a verdict.
TEST(FourthFamily, CompareAndPairingHoldItsOwnMustMatchRegister) {
    // There is no bench here, so the test holds the registration itself; mustMatch has to know the
    // family to answer for 433.
    FamilyRegistration registration(kFourth);
    const nlohmann::json first = nlohmann::json::parse(
        R"({"format":1,"family":433,"series":0,"model":"Tessaly","ATID":"1111","ATRR":"3",)"
        R"("ATHS":0,"ATPL":0,"ATBD":3})");
    nlohmann::json second = first;
    // One register that must match and one that need not are changed, so that the comparison has
    // to tell them apart.
    second["ATHS"] = 2;
    second["ATRR"] = "5";

    EXPECT_TRUE(pairing::mustMatch(433, "ATHS"));
    EXPECT_TRUE(pairing::mustMatch(433, "ATID"));
    EXPECT_FALSE(pairing::mustMatch(433, "ATRR"));
    EXPECT_FALSE(pairing::mustMatch(24, "ATHS")) << "a register of another family";

    const pairing::Comparison cmp = pairing::compareSettings(first, second);
    // ATRR differs as well, 3 against 5, but is not listed here because it doesn't keep the modems
    // from talking.
    EXPECT_EQ(cmp.mismatched, std::vector<std::string>{"Hop Pattern"});
    EXPECT_FALSE(cmp.canTalk());
    EXPECT_NE(pairing::comparisonVerdict(cmp).find("must match: Hop Pattern differs"),
              std::string::npos);
    // The search begins at the line break, so the mark has to stand at the very start of the row.
    EXPECT_NE(pairing::comparisonTable(cmp, "a", "b").find("\n*! Hop Pattern "), std::string::npos)
        << pairing::comparisonTable(cmp, "a", "b");

    // Argument order matters: the first settings are the source and the second the target. ATHS
    // goes from 2 to the source's 0, while ATRR keeps 5, and the pair can talk although ATRR still
    // differs.
    const nlohmann::json matched = pairing::matchedSettings(first, second);
    EXPECT_EQ(matched["ATHS"], 0);
    EXPECT_EQ(matched["ATRR"], "5") << "what need not match stays the target's";
    EXPECT_TRUE(pairing::compareSettings(first, matched).canTalk());
}

}  // namespace
}  // namespace vextan
