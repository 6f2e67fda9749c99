#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "by_register.h"
#include "emulated.h"
#include "recovery/recovery.h"
#include "registers/settings_file.h"
#include "registers/tables.h"

// A family that the program does not ship, registered from its record alone: a
// table here and a profile for the modem model. Identification, Read, Write, Verify
// and a settings file then work on it with nothing else told about it.

namespace vextan {
namespace {

using test::controlOf;
using test::Rig;

const std::vector<std::string> kPower433{"MIN", "LOW", "MID", "HIGH", "MAX"};
const std::vector<std::string> kRates433{"1200", "2400", "4800", "9600", "19200"};

// A register that no built-in family has.
const Register kRetries{.key = "ATRR",
                        .kind = ValueKind::Hex,
                        .caption = "Retries",
                        .subject = "Retries",
                        .readProgress = "Reading retries...",
                        .writeProgress = "Writing retries...",
                        .noReplyMessage = "Error writing retries!",
                        .positions = 2};

const Register& builtIn(std::string_view key) { return *findRegister(key); }

const std::array<FieldRow, 7> kRows{{
    {.reg = &builtIn("ATVR"), .control = "T4Firmware", .initial = "Firmware Version"},
    {.reg = &builtIn("ATHV"), .control = "T4Hardware", .initial = "Hardware Version"},
    {.reg = &builtIn("ATSHSL"), .control = "T4Serial", .initial = "Serial Number"},
    {.reg = &builtIn("ATID"),
     .control = "T4Network",
     .factory = factoryText("0x1111"),
     .broadcast = "0xFFFF"},
    {.reg = &kRetries, .control = "T4Retries", .factory = factoryText("0x3")},
    {.reg = &builtIn("ATPL"),
     .control = "T4Power",
     .factory = factoryIndex(0),
     .items = &kPower433,
     .initial = "MIN"},
    {.reg = &builtIn("ATBD"),
     .control = "T4Rate",
     .factory = factoryIndex(3),
     .items = &kRates433,
     .initial = "9600"},
}};
const std::array<const Register*, 6> kReadOrder{&builtIn("ATVR"), &builtIn("ATSHSL"),
                                                &builtIn("ATID"), &kRetries,
                                                &builtIn("ATPL"), &builtIn("ATBD")};
const std::array<const Register*, 4> kWriteOrder{&builtIn("ATID"), &kRetries, &builtIn("ATPL"),
                                                 &builtIn("ATBD")};
const std::array<std::string_view, 1> kCodes{"77"};
const std::array<HardwareType, 1> kTypes{{{.codes = kCodes, .series = 0, .model = "Tessaly"}}};
const std::array<std::string_view, 1> kForce485{"ATIF1\r"};
const std::array<std::string_view, 1> kForce422{"ATIF2\r"};

const Family kFourth{.code = 433,
                     .name = "433 MHz",
                     .option = "433",
                     .hardware = kTypes,
                     .panel = "T4GroupBox",
                     .broadcast = "T4Broadcast",
                     .force = {kForce485, kForce422},
                     .rows = kRows,
                     .readOrder = kReadOrder,
                     .writeOrder = kWriteOrder};

/// The modem model's profile of such a modem.
emulator::ModemConfig fourthModem() {
    using emulator::Kind;
    emulator::ModemConfig config;
    config.identity = emulator::defaultIdentity(emulator::Family::Unknown);
    config.identity.hardwareVersion = "7701";
    config.identity.firmwareVersion = "3001";
    config.registers = {
        {"VR", Kind::Identity, 0, 0, 0, {}},
        {"HV", Kind::Identity, 0, 0, 0, {}},
        {"SH", Kind::Identity, 0, 0, 0, {}},
        {"SL", Kind::Identity, 0, 0, 0, {}},
        {"CN", Kind::Action, 0, 0, 0, {}},
        {"WR", Kind::Action, 0, 0, 0, {}},
        {"ID", Kind::Setting, 0x1111, 0, 0xFFFF, {}},
        {"RR", Kind::Setting, 3, 0, 0xFF, {}},
        {"PL", Kind::Setting, 0, 0, 4, {}},
        {"BD", Kind::Setting, 3, 0, 4, {}},
        {"IF", Kind::Setting, 1, 1, 2, {}},
    };
    return config;
}

/// The family registered before the form is built, and gone after the test.
struct FourthFamilyBench {
    FamilyRegistration registration{kFourth};
    sim::ModemPeer modem{fourthModem()};
    Rig rig{modem};

    void read() {
        ASSERT_TRUE(readSettings(rig.core)) << "Read Settings failed";
        rig.win.lines.clear();
        rig.win.messages.clear();
        rig.pump.port.clearSent();
    }
};

TEST(FourthFamily, IsKnownByEveryQuestionAboutFamilies) {
    FamilyRegistration registration(kFourth);
    EXPECT_EQ(familyCodes(), "24, 868, 920 or 433");
    EXPECT_EQ(familyName(433), "433 MHz");
    EXPECT_TRUE(isFamily(433));
    const auto type = modemTypeOf("7701");
    ASSERT_TRUE(type.has_value());
    EXPECT_EQ(type->family, 433);
    EXPECT_EQ(type->model, "Tessaly");
    ASSERT_EQ(readSequence(433).size(), 6u);
    EXPECT_EQ(readSequence(433)[3]->control, "T4Retries");
    EXPECT_EQ(writeSequence(433).back()->control, "T4Rate");
    const Result<SettingsFile> parsed = parseSettingsFile(R"({"family": 433})");
    ASSERT_TRUE(parsed) << parsed.error();
}

TEST(FourthFamily, IsForgottenWhenItsRegistrationEnds) {
    { FamilyRegistration registration(kFourth); }
    EXPECT_FALSE(isFamily(433));
    EXPECT_EQ(familyCodes(), "24, 868 or 920");
    EXPECT_FALSE(modemTypeOf("7701").has_value());
}

TEST(FourthFamily, ReadIdentifiesTheModemAndFillsItsPanel) {
    FourthFamilyBench bench;
    ASSERT_TRUE(bench.modem.modem().preset("ID", "BEEF"));
    ASSERT_TRUE(bench.modem.modem().preset("RR", "7"));
    ASSERT_TRUE(bench.modem.modem().preset("PL", "2"));
    Rig& rig = bench.rig;

    ASSERT_TRUE(readSettings(rig.core));
    EXPECT_EQ(rig.core.ModemFamily, 433);
    EXPECT_EQ(rig.pump.port.sentText(),
              "+++ATHV\rATVR\rATSH\rATSL\rATID\rATRR\rATPL\rATBD\rATCN\r");
    EXPECT_EQ(rig.form.label("Label37").text(), "Tessaly");
    EXPECT_TRUE(rig.form.control("T4GroupBox").isVisible());
    EXPECT_FALSE(rig.form.control("GroupBox2").isVisible());
    EXPECT_EQ(rig.form.label(controlOf(433, "ATHV")).text(), "7701");
    EXPECT_EQ(rig.form.label(controlOf(433, "ATVR")).text(), "3001");
    EXPECT_EQ(rig.form.hex(controlOf(433, "ATID")).text(), "0xBEEF");
    // A masked field keeps the unfilled positions as blanks.
    EXPECT_EQ(rig.form.hex(controlOf(433, "ATRR")).text(), "0x7 ");
    EXPECT_EQ(rig.form.list(controlOf(433, "ATPL")).text(), "MID");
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
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATID1234\rATRRA \rATPL4\rATBD3\rATWR\rATCN\r");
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
    EXPECT_EQ(differs.differences, std::vector<std::string>{"Retries: panel 0x9, modem 0x3"});
    // The panel is what was checked: it keeps the value the operator typed.
    EXPECT_EQ(rig.form.hex(controlOf(433, "ATRR")).text(), "0x9 ");
}

TEST(FourthFamily, SettingsFileRoundTrips) {
    FourthFamilyBench bench;
    bench.read();
    Rig& rig = bench.rig;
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
    Rig fresh(other, false);
    const Result<void> adopted = adoptSettingsFile(*file, fresh.core);
    ASSERT_TRUE(adopted) << adopted.error();
    EXPECT_EQ(fresh.core.ModemFamily, 433);
    EXPECT_TRUE(fresh.form.control("T4GroupBox").isVisible());
    EXPECT_EQ(fresh.form.hex(controlOf(433, "ATID")).text(), "0xCAFE");
    EXPECT_EQ(fresh.form.hex(controlOf(433, "ATRR")).text(), "0x3 ");
    EXPECT_EQ(fresh.form.list(controlOf(433, "ATPL")).text(), "HIGH");
    EXPECT_EQ(fresh.form.label("Label37").text(), "Tessaly");

    // A field's width is its register's: three digits do not fit the retries.
    nlohmann::json wide = file->json;
    wide["ATRR"] = "123";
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
    EXPECT_EQ(bench.rig.form.hex(controlOf(433, "ATID")).text(), "0xFFFF");
}

TEST(FourthFamily, ForceModeSendsItsOwnCommands) {
    FourthFamilyBench bench;
    ASSERT_TRUE(forceInterfaceMode(bench.rig.core, InterfaceMode::RS422, 433));
    EXPECT_EQ(bench.rig.pump.port.sentText(), "+++ATIF2\rATWR\rATCN\r");
    EXPECT_EQ(bench.modem.modem().savedValue("IF"), "2");
}

}  // namespace
}  // namespace vextan
