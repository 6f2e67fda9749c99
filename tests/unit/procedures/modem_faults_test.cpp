#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "by_register.h"
#include "emulated.h"
#include "recovery/recovery.h"

// The modem model answers "ERROR" to one command, or nothing at all: no procedure
// then claims what did not happen. A read keeps the field it could not read and ends
// without its completion; a save or an exit from command mode that was not answered
// "OK" is no completion either, and a refused save still sends the modem out of
// command mode.

namespace vextan::test {
namespace {

using vextan::test::hexOf;

using emulator::Family;

/// The read commands of a family, in its order, and the field each one fills.
struct ReadStep {
    const char* command;  ///< without its CR
    const char* field;
};

struct FamilyReads {
    const char* name;
    Family family;
    std::vector<ReadStep> steps;
};

const std::vector<FamilyReads>& familyReads() {
    static const std::vector<FamilyReads> kReads{
        {"Corvane",
         Family::Band24,
         {{"ATVR", "firmware24Label"},
          {"ATSH", "serial24Label"},
          {"ATSL", "serial24Label"},
          {"ATCH", "channel24List"},
          {"ATID", "networkId24Edit"},
          {"ATDH", "destHigh24Edit"},
          {"ATDL", "destLow24Edit"},
          {"ATMY", "sourceAddress24Edit"},
          {"ATPL", "power24List"},
          {"ATBD", "dataRate24List"},
          {"ATNB", "parity24List"},
          {"ATD6", "flow24List"},
          {"ATD7", "flow24List"},
          {"ATEE", "encryption24List"}}},
        {"Bellith",
         Family::Band868,
         {{"ATVR", "firmware868Label"},
          {"ATSH", "serial868Label"},
          {"ATSL", "serial868Label"},
          {"ATDC", "dutyCycleLabel"},
          {"ATTP", "temperatureLabel"},
          {"ATID", "networkId868Edit"},
          {"ATDH", "destHigh868Edit"},
          {"ATDL", "destLow868Edit"},
          {"ATPL", "power868List"},
          {"ATBD", "dataRate868List"},
          {"ATNB", "parity868List"},
          {"ATD6", "flow868List"},
          {"ATD7", "flow868List"},
          {"ATEE", "encryption868List"}}},
        {"Quenta",
         Family::Band920,
         {{"ATVR", "firmware920Label"},
          {"ATSH", "serial920Label"},
          {"ATSL", "serial920Label"},
          {"ATHP", "hoppingChannelList"},
          {"ATID", "networkId920Edit"},
          {"ATDT", "address920Edit"},
          {"ATPL", "power920List"},
          {"ATBD", "dataRate920List"},
          {"ATNB", "parity920List"},
          {"ATCS", "flow920List"},
          {"ATRT", "flow920List"}}},
    };
    return kReads;
}

struct ReadError {
    std::string name;
    Family family;
    std::vector<std::string> commands;  ///< the read commands up to the refused one
    std::string field;
    friend void PrintTo(const ReadError& c, std::ostream* os) { *os << c.name; }
};

std::vector<ReadError> everyReadRegister() {
    std::vector<ReadError> cases;
    for (const FamilyReads& family : familyReads()) {
        std::vector<std::string> commands;
        for (const ReadStep& step : family.steps) {
            commands.emplace_back(step.command);
            cases.push_back({std::string(family.name) + "_" + step.command, family.family, commands,
                             step.field});
        }
    }
    return cases;
}

/// A value that no reply of the model gives, in the field's own kind.
std::string setSentinel(PlainPanels& form, const std::string& field) {
    if (form.fields.kind(field) == ControlKind::Label) {
        form.label(field).setText("before");
        return form.label(field).text();
    }
    if (form.fields.kind(field) == ControlKind::Hex) {
        form.hex(field).setText("0x1");
        return form.hex(field).text();
    }
    form.list(field).setIndex(1);
    return std::to_string(form.list(field).index()) + ":" + form.list(field).text();
}

std::string fieldValue(const PlainPanels& form, const std::string& field) {
    if (form.fields.kind(field) == ControlKind::Label) return form.label(field).text();
    if (form.fields.kind(field) == ControlKind::Hex) return form.hex(field).text();
    return std::to_string(form.list(field).index()) + ":" + form.list(field).text();
}

class ReadErrorTest : public ::testing::TestWithParam<ReadError> {};

TEST_P(ReadErrorTest, FieldKeepsItsValueAndTheReadEndsThere) {
    const ReadError& c = GetParam();
    const std::string refused = c.commands.back();
    sim::ModemPeer peer(modemOf(c.family));
    peer.modem().faults().errorOn = {refused};
    Rig rig(peer);
    const std::string before = setSentinel(rig.form, c.field);

    const Outcome outcome = rig.core.run([&] { return readSettings(rig.core); });

    std::string sent = "+++ATHV\r";
    for (const std::string& command : c.commands) sent += command + "\r";
    if (rig.form.fields.kind(c.field) == ControlKind::Label) {
        // A label that is only shown takes the "ERROR" as it came, and the Read goes on.
        EXPECT_TRUE(outcome.isCompleted());
        EXPECT_EQ(fieldValue(rig.form, c.field), "ERROR");
        EXPECT_TRUE(rig.pump.port.sentText().starts_with(sent));
        EXPECT_TRUE(rig.pump.port.sentText().ends_with("ATCN\r"));
        EXPECT_EQ(rig.win.messages, std::vector<std::string>{"Reading modem settings complete!"});
        return;
    }
    ASSERT_EQ(outcome.kind(), Outcome::Kind::ModemFailed);
    EXPECT_EQ(outcome.command(), refused);
    EXPECT_EQ(outcome.reply(), "ERROR");
    EXPECT_EQ(fieldValue(rig.form, c.field), before);
    // The modem, still listening in command mode, is sent out of it at once.
    EXPECT_EQ(rig.pump.port.sentText(), sent + "ATCN\r");
    const std::vector<std::string> tail{"ERROR", "Exiting command mode...", "OK"};
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), rig.win.lines.rbegin()));
    EXPECT_TRUE(rig.win.messages.empty());
    EXPECT_FALSE(peer.modem().inCommandMode());
}

INSTANTIATE_TEST_SUITE_P(Families, ReadErrorTest, ::testing::ValuesIn(everyReadRegister()),
                         ByName());

// Leaving command mode is the last step of a read; only "OK" completes it.
struct ExitFault {
    const char* name;
    Family family;
    bool silent;
    friend void PrintTo(const ExitFault& c, std::ostream* os) { *os << c.name; }
};

class ReadExitTest : public ::testing::TestWithParam<ExitFault> {};

TEST_P(ReadExitTest, NoCompletionWithoutOkToExit) {
    const ExitFault& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    if (c.silent)
        peer.modem().faults().silentOn = {"ATCN"};
    else
        peer.modem().faults().errorOn = {"ATCN"};
    Rig rig(peer);

    const Outcome outcome = rig.core.run([&] { return readSettings(rig.core); });

    ASSERT_EQ(outcome.kind(), Outcome::Kind::ModemFailed);
    EXPECT_EQ(outcome.command(), "ATCN");
    EXPECT_EQ(outcome.reply(), c.silent ? std::nullopt : std::optional<std::string>("ERROR"));
    const std::string sent = rig.pump.port.sentText();
    EXPECT_EQ(sent.substr(sent.size() - 5), "ATCN\r");
    std::vector<std::string> tail{"Exiting command mode..."};
    if (!c.silent) tail.emplace_back("ERROR");
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), rig.win.lines.rbegin()));
    EXPECT_TRUE(rig.win.messages.empty());
    for (const auto& line : rig.win.lines) EXPECT_NE(line, "Reading modem settings complete!");
}

INSTANTIATE_TEST_SUITE_P(Families, ReadExitTest,
                         ::testing::Values(ExitFault{"CorvaneError", Family::Band24, false},
                                           ExitFault{"BellithError", Family::Band868, false},
                                           ExitFault{"QuentaError", Family::Band920, false},
                                           ExitFault{"BellithSilent", Family::Band868, true}),
                         ByName());

// Save and exit in force, write and restore: every case with what is sent after the
// last setting and what the communication window then shows.
enum class Procedure { Write, Restore, Force };

struct SaveExitFault {
    std::string name;
    Procedure procedure;
    Family family;
    std::string command;  ///< "ATWR" or "ATCN"
    bool silent;          ///< no answer at all, else "ERROR"
    std::string sentTail;
    std::vector<std::string> linesFromSave;  ///< from "Saving settings to EEPROM..." on
    bool leftCommandMode;
    unsigned saves;
    friend void PrintTo(const SaveExitFault& c, std::ostream* os) { *os << c.name; }
};

constexpr const char* kNotConfirmed =
    "Forcing RS485 Mode not confirmed: the modem did not answer OK to every command.";

std::vector<SaveExitFault> saveExitFaults() {
    std::vector<SaveExitFault> cases;
    const struct {
        const char* name;
        Procedure procedure;
        Family family;
    } procedures[] = {{"Write", Procedure::Write, Family::Band868},
                      {"Restore", Procedure::Restore, Family::Band24},
                      {"Force", Procedure::Force, Family::Band868}};
    for (const auto& p : procedures) {
        const bool force = p.procedure == Procedure::Force;
        const std::string name = p.name;
        // A refused save: the modem is still sent out of command mode.
        std::vector<std::string> lines{"Saving settings to EEPROM...", "ERROR",
                                       "Exiting command mode...", "OK"};
        if (force) lines.emplace_back(kNotConfirmed);
        cases.push_back({name + "SaveRefused", p.procedure, p.family, "ATWR", false, "ATWR\rATCN\r",
                         lines, true, 0});
        // A silent save: nothing more is asked of a modem that says nothing, except by
        // force mode, which sends every command whatever came back.
        lines = {"Saving settings to EEPROM..."};
        if (force) {
            lines.insert(lines.end(), {"Exiting command mode...", "OK", kNotConfirmed});
        }
        cases.push_back({name + "SaveSilent", p.procedure, p.family, "ATWR", true,
                         force ? "ATWR\rATCN\r" : "ATWR\r", lines, force, 0});
        lines = {"Saving settings to EEPROM...", "OK", "Exiting command mode...", "ERROR"};
        if (force) lines.emplace_back(kNotConfirmed);
        cases.push_back({name + "ExitRefused", p.procedure, p.family, "ATCN", false, "ATWR\rATCN\r",
                         lines, false, 1});
        lines = {"Saving settings to EEPROM...", "OK", "Exiting command mode..."};
        if (force) lines.emplace_back(kNotConfirmed);
        cases.push_back({name + "ExitSilent", p.procedure, p.family, "ATCN", true, "ATWR\rATCN\r",
                         lines, false, 1});
    }
    return cases;
}

class SaveExitFaultTest : public ::testing::TestWithParam<SaveExitFault> {};

TEST_P(SaveExitFaultTest, WhatIsSentAndShownAndNoCompletion) {
    const SaveExitFault& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    Rig rig(peer);
    if (c.procedure != Procedure::Force) readFirst(rig);
    auto& faults = peer.modem().faults();
    (c.silent ? faults.silentOn : faults.errorOn) = {c.command};
    const unsigned savesBefore = peer.modem().saveCount();

    const Outcome outcome = rig.core.run([&] {
        switch (c.procedure) {
            case Procedure::Write:
                return writeSettings(rig.core);
            case Procedure::Restore:
                return restoreFactorySettings(rig.core);
            case Procedure::Force:
                break;
        }
        return forceInterfaceMode(rig.core, InterfaceMode::RS485, 24);
    });

    ASSERT_EQ(outcome.kind(), Outcome::Kind::ModemFailed);
    EXPECT_EQ(outcome.command(), c.command);
    EXPECT_EQ(outcome.reply(), c.silent ? std::nullopt : std::optional<std::string>("ERROR"));
    const std::string sent = rig.pump.port.sentText();
    ASSERT_GE(sent.size(), c.sentTail.size());
    EXPECT_EQ(sent.substr(sent.size() - c.sentTail.size()), c.sentTail);
    const auto save =
        std::find(rig.win.lines.begin(), rig.win.lines.end(), "Saving settings to EEPROM...");
    ASSERT_NE(save, rig.win.lines.end());
    const std::vector<std::string> fromSave(
        save, save + std::min<std::ptrdiff_t>(rig.win.lines.end() - save,
                                              static_cast<std::ptrdiff_t>(c.linesFromSave.size())));
    EXPECT_EQ(fromSave, c.linesFromSave);
    if (c.procedure == Procedure::Force) {
        EXPECT_EQ(rig.win.lines.back(), kNotConfirmed);
        EXPECT_EQ(rig.win.messages, std::vector<std::string>{kNotConfirmed});
    } else {
        // Restore's reconnection follows; nothing claims completion.
        EXPECT_TRUE(rig.win.messages.empty());
        for (const auto& line : rig.win.lines) {
            EXPECT_NE(line, "Writing modem settings complete!");
            EXPECT_NE(line, "Restore factory settings complete!");
        }
    }
    EXPECT_EQ(peer.modem().inCommandMode(), !c.leftCommandMode);
    EXPECT_EQ(peer.modem().saveCount() - savesBefore, c.saves);
}

INSTANTIATE_TEST_SUITE_P(Procedures, SaveExitFaultTest, ::testing::ValuesIn(saveExitFaults()),
                         ByName());

// A modem that echoes its commands sends the key back: the window shows the echo
// masked like the command, and the outcome holds the key nowhere.
TEST(KeyEcho, TheEchoedKeyIsMaskedInTheWindowAndTheOutcome) {
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    sim::ModemPeer peer(modemOf(Family::Band24));
    Rig rig(peer);
    readFirst(rig);
    peer.modem().faults().echoOn = {"ATKY"};
    hexOf(rig.form, 24, "ATKY").setText("0x" + key);

    const Outcome outcome = rig.core.run([&] { return writeSettings(rig.core); });

    const std::string masked = "ATKY" + std::string(32, '*');
    ASSERT_EQ(outcome.kind(), Outcome::Kind::ModemFailed);
    EXPECT_EQ(outcome.command(), masked);
    EXPECT_EQ(outcome.reply(), masked);
    EXPECT_NE(rig.pump.port.sentText().find("ATKY" + key + "\r"), std::string::npos);
    // The modem still listens: it is sent out of command mode.
    const std::vector<std::string> tail{"Writing AES encryption key...", masked + "\r", masked,
                                        "Exiting command mode...", "OK"};
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), rig.win.lines.rbegin()));
    for (const auto& line : rig.win.lines) EXPECT_EQ(line.find("00112233"), std::string::npos);
}

}  // namespace
}  // namespace vextan::test
